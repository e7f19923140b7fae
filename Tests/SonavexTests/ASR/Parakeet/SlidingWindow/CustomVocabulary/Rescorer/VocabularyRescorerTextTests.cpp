#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerText.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

using sonavex::CustomVocabularyContext;
using sonavex::CustomVocabularyTerm;
using Text = sonavex::VocabularyRescorerText;
using Form = Text::NormalizedForm;
using Strings = std::vector<std::string>;

TEST(VocabularyRescorerTextTest, NormalizationKeepsLowerCaseWordsSeparatedBySingleSpaces) {
    struct Case {
        const char* text;
        const char* normalized;
    };
    const Case cases[] = {
        {"Hello,  World!!  It's   well-known", "hello world it's well-known"},
        {"U.S.A. today", "usa today"},
        {"  leading and trailing \n", "leading and trailing"},
        // A no-break space and a carriage return vanish, joining the words; a tab and a line
        // feed separate them.
        {"new\u00A0york", "newyork"},
        {"new\ryork", "newyork"},
        {"new\tyork", "new york"},
        {"new\nyork", "new york"},
        {"?!...", ""},
        {"", ""},
        {"a - b", "a - b"},
        {"C++ & C# fans", "c c fans"},
        {"emoji 😀 here", "emoji here"},
        {"Ünïcode STRASSE Straße", "ünïcode strasse straße"},
        {"x² ⅓ Ⅻ", "x² ⅓ ⅻ"},
        {"e\u0301clair", "e\u0301clair"},  // a combining mark is kept with its letter
        {"İstanbul", "i\u0307stanbul"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::normalizeForSimilarity(c.text), c.normalized) << c.text;
    }
}

TEST(VocabularyRescorerTextTest, LengthsCountUserPerceivedCharactersAndWords) {
    struct Case {
        const char* text;
        std::size_t characters;
    };
    // Plain ASCII is counted by its bytes; the rest, and CR LF, by characters.
    const Case cases[] = {
        {"", 0},     {"kubernetes", 10}, {"a\r\nb", 3}, {"a\rb", 3},
        {"café", 4}, {"cafe\u0301", 4},  {"日本語", 3}, {"👍🏽 ok", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::characterCount(c.text), c.characters) << c.text;
    }
    EXPECT_EQ(Text::wordCount(""), 0);
    EXPECT_EQ(Text::wordCount("kubernetes"), 1);
    EXPECT_EQ(Text::wordCount("new york city"), 3);
    EXPECT_EQ(Text::wordCount(" a  b "), 2);
}

TEST(VocabularyRescorerTextTest, SimilarityIsOneLessTheEditDistanceOverTheLongerLength) {
    struct Case {
        const char* first;
        const char* second;
        float similarity;
    };
    const Case cases[] = {
        {"", "", 1.0f},
        {"", "abc", 0.0f},
        {"abc", "", 0.0f},
        {"Word", "wORD", 1.0f},
        {"abcdefg", "abcdxyz", 1.0f - 3.0f / 7.0f},
        {"kitten", "sitting", 1.0f - 3.0f / 7.0f},
        {"café", "cafe\u0301", 1.0f},  // the same characters, composed or not
        {"café", "cafe", 0.75f},
        {"日本語", "日本", 1.0f - 1.0f / 3.0f},
        // CR LF is one character, in ASCII too.
        {"a\r\nb", "a\nb", 1.0f - 1.0f / 3.0f},
        {"a\r\nb", "A\r\nB", 1.0f},
        // Not normalised: punctuation counts.
        {"hello", "hello!", 1.0f - 1.0f / 6.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(Text::stringSimilarity(c.first, c.second), c.similarity)
            << c.first << " / " << c.second;
        EXPECT_FLOAT_EQ(Text::stringSimilarity(c.second, c.first), c.similarity);
    }
}

TEST(VocabularyRescorerTextTest, CaseRuleCarriesTheTranscriptsCapitalToALowerCaseTerm) {
    struct Case {
        const char* original;
        const char* replacement;
        const char* result;
    };
    const Case cases[] = {
        {"Hello", "world", "World"},   {"hello", "world", "world"},
        {"hello", "World", "World"},  // a capital is never lowered
        {"Hello", "World", "World"},   {"Hello", "9lives", "9lives"},
        {"Hello", "iPhone", "IPhone"}, {"1st", "term", "term"},
        {"", "term", "term"},          {"Hello", "", ""},
        {"Über", "ßtraße", "SStraße"},  // full mapping: one character becomes two
        {"Éclair", "élan", "Élan"},    {"E\u0301clair", "e\u0301lan", "E\u0301lan"},
        {"ǅemal", "word", "word"},  // a title-case letter is not upper-case
        {"Hello", "東京", "東京"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::preserveCapitalization(c.original, c.replacement), c.result)
            << c.original << " / " << c.replacement;
    }
}

TEST(VocabularyRescorerTextTest, FormsAreDistinctNonEmptyNormalizationsTermFirst) {
    EXPECT_EQ(Text::normalizedForms("New York",
                                    {"new york!", "NYC", "", "?!", "N.Y.C.", "the big apple"}),
              (std::vector<Form>{{"new york", 2, std::nullopt},
                                 {"nyc", 1, "NYC"},
                                 {"the big apple", 3, "the big apple"}}));
    // An alias that normalises like the term gives no form of its own.
    EXPECT_EQ(Text::normalizedForms("Zoë", {"ZOË"}), (std::vector<Form>{{"zoë", 1, std::nullopt}}));
    // A term of punctuation alone has no form, but its aliases do.
    EXPECT_EQ(Text::normalizedForms("!!", {"bang"}), (std::vector<Form>{{"bang", 1, "bang"}}));
    EXPECT_TRUE(Text::normalizedForms("", {}).empty());
}

TEST(VocabularyRescorerTextTest, TermsWrittenAlikeShareTheirAliases) {
    const CustomVocabularyContext vocabulary{
        {CustomVocabularyTerm("Kubernetes", std::nullopt, Strings{"cube"}),
         CustomVocabularyTerm("Other", std::nullopt, Strings{"cube nettys", "?!"}),
         CustomVocabularyTerm("kubernetes", std::nullopt, Strings{"k8s", "Cube"})}};
    const std::vector<Form> expected = {
        {"kubernetes", 1, std::nullopt}, {"cube", 1, "cube"}, {"k8s", 1, "k8s"}};
    EXPECT_EQ(Text::buildNormalizedForms(vocabulary.terms[2], vocabulary), expected);
    EXPECT_EQ(Text::buildNormalizedForms(vocabulary.terms[0], vocabulary), expected);
    // A term not in the vocabulary still has its own forms.
    EXPECT_EQ(Text::buildNormalizedForms(CustomVocabularyTerm("Zed", std::nullopt, Strings{"zet"}),
                                         vocabulary),
              (std::vector<Form>{{"zed", 1, std::nullopt}, {"zet", 1, "zet"}}));

    EXPECT_EQ(
        Text::buildVocabularyNormalizedSet(vocabulary),
        (std::unordered_set<std::string>{"kubernetes", "cube", "other", "cube nettys", "k8s"}));
    EXPECT_TRUE(Text::buildVocabularyNormalizedSet({}).empty());
}

TEST(VocabularyRescorerTextTest, FormsHashOverEveryField) {
    const std::hash<Form> hash;
    const Form plain{"nyc", 1, std::nullopt};
    EXPECT_EQ(hash(plain), hash(Form{"nyc", 1, std::nullopt}));
    EXPECT_NE(plain, (Form{"nyc", 1, "NYC"}));
    const std::unordered_set<Form> forms = {
        plain, {"nyc", 1, "NYC"}, {"nyc", 2, std::nullopt}, plain};
    EXPECT_EQ(forms.size(), 3u);
}

TEST(VocabularyRescorerTextTest, TokenPiecesStartWordsWithTheMarkOrASpace) {
    struct Case {
        const char* piece;
        bool boundary;
        const char* stripped;
    };
    const Case cases[] = {
        {"\u2581the", true, "the"}, {" the", true, "the"}, {"the", false, "the"},
        {"\u2581", true, ""},       {"", false, ""},       {"\u2581\u2581x", true, "\u2581x"},
        {"  x", true, " x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sonavex::isWordBoundary(c.piece), c.boundary) << c.piece;
        EXPECT_EQ(sonavex::stripWordBoundaryPrefix(c.piece), c.stripped) << c.piece;
    }
}
