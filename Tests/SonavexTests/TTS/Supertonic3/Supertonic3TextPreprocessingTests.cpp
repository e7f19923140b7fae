// Supertonic-3's text front end: the normalisation of one chunk, its ids and mask, and the
// chunker's paragraphs, sentences, abbreviations and greedy packing in characters.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/Supertonic3/Pipeline/Preprocess/Supertonic3TextChunker.h"
#include "Sonavex/TTS/Supertonic3/Pipeline/Preprocess/Supertonic3UnicodeProcessor.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Error.h"
#include "TestSupport/Failures.h"

namespace sonavex::tests {
namespace supertonic3_text_preprocessing_tests {

using Strings = std::vector<std::string>;

// Ids twice the scalar value for the ASCII range, nothing beyond it.
Supertonic3UnicodeProcessor asciiProcessor() {
    // The table is indexed by scalar value, so 128 entries cover U+0000 to U+007F. Doubling keeps
    // an id apart from the scalar it comes from: "H" is 72 and gets 144, so a processor that
    // returned the scalar itself would fail the id checks.
    std::vector<std::int64_t> indexer(128);
    for (std::size_t value = 0; value < indexer.size(); ++value) {
        indexer[value] = static_cast<std::int64_t>(2 * value);
    }
    return Supertonic3UnicodeProcessor(std::move(indexer));
}

// Rows go through the whole of preprocess, so one result can show several rules at once. A full
// stop is added after a last letter, but not after "!", a closing quote, a closing bracket or an
// ideographic full stop, nor when nothing is left between the tags. In "He said ''hi''" the
// doubled quotes become single ones and the space before the first is dropped, which gives
// "said'hi'".
TEST(Supertonic3PreprocessTest, NormalisesPunctuationSpacingAndTags) {
    struct Case {
        const char* text;
        const char* language;
        const char* processed;
    };
    const Case cases[] = {
        {"Hello  world", "en", "<en>Hello world.</en>"},
        {"\u201CQuoted\u201D", "en", "<en>\"Quoted\"</en>"},
        {"Mail me@home", "en", "<en>Mail me at home.</en>"},
        {"Fruit, e.g., apples", "en", "<en>Fruit, for example, apples.</en>"},
        {"so, i.e., this", "de", "<de>so, that is, this.</de>"},
        {"\U0001F600 \U0001F389", "en", "<en></en>"},
        {"", "en", "<en></en>"},
        {"Wait ! Really ?", "fr", "<fr>Wait! Really?</fr>"},
        {"He said ''hi''", "en", "<en>He said'hi'</en>"},
        {"\"\"\"a\"\"", "en", "<en>\"a\"</en>"},
        {"a_b[c]|d/e#f", "en", "<en>a b c d e f.</en>"},
        {"x \u2014 y \u2013 z", "en", "<en>x - y - z.</en>"},
        {"\u2665Love\u00A9\\", "en", "<en>Love.</en>"},
        {"\uFB01ne", "en", "<en>fine.</en>"},
        {"Caf\u00E9", "es", "<es>Cafe\u0301.</es>"},
        {" Line\n\t break \u3000", "en", "<en>Line break.</en>"},
        {"Ends (so)", "en", "<en>Ends (so)</en>"},
        {"Wait\u2026", "en", "<en>Wait...</en>"},
        {"\u3053\u3093\u3002", "ja", "<ja>\u3053\u3093\u3002</ja>"},
        {"\x01", "en", "<en>\x01.</en>"},
        {"bad \xFF byte", "en", "<en>bad \uFFFD byte.</en>"},
        {"left\u2192right", "en", "<en>left right.</en>"},
        {"it\u2019s `x\u2019", "en", "<en>it's'x'</en>"},
    };
    for (const auto& [text, language, processed] : cases) {
        EXPECT_EQ(Supertonic3UnicodeProcessor::preprocess(text, language), processed) << text;
    }
}

// What counts as a digit decides the space. A full-width one and an Arabic-Indic three get it, but
// a superscript two does not, so "²½" comes out as "21⁄2". The plain slash in "1/2" is no fraction
// slash and turns into a space.
TEST(Supertonic3PreprocessTest, AVulgarFractionAfterADigitIsReadAsAMixedNumber) {
    // The decomposition of "½" is "1⁄2": glued to the digit before it, "1½" would read eleven
    // halves. A space before the fraction keeps the whole and the fraction apart, as in "1 ½".
    const std::pair<const char*, const char*> cases[] = {
        {"Add 1\u00BD cups", "<en>Add 1 1\u20442 cups.</en>"},
        {"Add 1 \u00BD cups", "<en>Add 1 1\u20442 cups.</en>"},
        {"\u00BD cup", "<en>1\u20442 cup.</en>"},
        {"2\u00BE and 10\u2153, 3\u215E", "<en>2 3\u20444 and 10 1\u20443, 3 7\u20448.</en>"},
        {"\uFF11\u00BD, \u0663\u00BC", "<en>1 1\u20442, \u0663 1\u20444.</en>"},
        {"x\u00BD \u00B2\u00BD", "<en>x1\u20442 21\u20442.</en>"},
        {"1\u2189", "<en>1 0\u20443.</en>"},
        {"1/2", "<en>1 2.</en>"},
    };
    for (const auto& [text, processed] : cases) {
        EXPECT_EQ(Supertonic3UnicodeProcessor::preprocess(text, "en"), processed) << text;
    }
}

// The rewrites drop and replace characters in place: what is left must keep its order, its bytes
// and the space and quote rules that look at the characters around it.
TEST(Supertonic3PreprocessTest, RemovalsAndReplacementsLeaveTheRestInOrder) {
    // The first row shows the order of the rules. Two spaces before the comma leave one, because a
    // single space is dropped before punctuation and runs are collapsed afterwards. The acute
    // accent U+00B4 decomposes to a space and U+0301 before quotes are replaced, so it never
    // becomes an apostrophe, while the doubled backtick ends up as one.
    const std::pair<const char*, const char*> cases[] = {
        {"a  ,\u2014\u00B4\u00B4x  \u3000 y @z e.g.,i.e., ``q",
         "<en>a ,- \u0301 \u0301x y at z for example, that is, 'q.</en>"},
        {"\U0001F600\u00E9\u00E9 ''\"\" ! \u2192\u2190#\\\u00A9\u2665|",
         "<en>e\u0301e\u0301'\"!</en>"},
        {"\u1E9B\u0323 \uFB03 \u2460 \u00BD \r\n\t\v\f end\u3002",
         "<en>s\u0323\u0307 ffi 1 1\u20442 end\u3002</en>"},
        {"\xF0\x9F x\xC3 ''' ,", "<en>\uFFFD x\uFFFD',</en>"},
        {" \u2018a\u2019 \u201Cb\u201D `c\u00B4 \u2011 z", "<en>'a' \"b\"'c \u0301 \u2010 z.</en>"},
        {"\u00E9\u0301\u0302 . ;:' \u2026", "<en>e\u0301\u0301\u0302.;:'...</en>"},
    };
    // In the fourth row a sequence cut short gives one U+FFFD, however many of its bytes are
    // there: F0 9F yields one and the lone C3 another. In the fifth the non-breaking hyphen
    // becomes U+2010 by decomposition and is not turned into "-" as the dashes are.
    for (const auto& [text, processed] : cases) {
        EXPECT_EQ(Supertonic3UnicodeProcessor::preprocess(text, "en"), processed) << text;
    }
}

TEST(Supertonic3EncodeTest, IdsComeFromTheTableWithZerosAfterAndMinusOneBeyond) {
    // Texts and languages are parallel lists, and the result has one row of ids and one of mask
    // values for each text.
    const auto encoded = asciiProcessor().encode({"Hi\u00E9"}, {"en"});
    // "<en>Hie\u0301.</en>": the accent lies beyond the table.
    const std::u32string scalars = U"<en>Hie\u0301.</en>";
    // The size checks are assertions because the loop below indexes the first row up to 127.
    ASSERT_EQ(encoded.ids.size(), 1u);
    ASSERT_EQ(encoded.ids[0].size(), 128u);
    for (std::size_t i = 0; i < 128; ++i) {
        // Two separate limits are both 128 here: the length of a row and the size of the table.
        // The text has 14 scalars, so index 4 ("H") expects 144, index 7 (the accent) expects -1,
        // and index 14 onwards expects the padding 0.
        const std::int64_t expected =
            i >= scalars.size() ? 0 : (scalars[i] < 128 ? 2 * std::int64_t(scalars[i]) : -1);
        EXPECT_EQ(encoded.ids[0][i], expected) << i;
        // A scalar without an id still counts as text: index 7 has the id -1 but the mask value 1.
        EXPECT_EQ(encoded.mask[0][i], i < scalars.size() ? 1.0f : 0.0f) << i;
    }
}

TEST(Supertonic3EncodeTest, EmojiOnlyTextEncodesItsTagsAndLongTextStopsAt128) {
    const auto processor = asciiProcessor();
    const auto emoji = processor.encode({"\U0001F600  \U0001F1EB\U0001F1F7"}, {"en"});
    // The emoji and the flag are removed and no full stop is added, so nine scalars remain: four
    // for "<en>" and five for "</en>".
    EXPECT_EQ(std::count(emoji.mask[0].begin(), emoji.mask[0].end(), 1.0f), 9);

    // 57 Korean syllables decompose to 114 jamo, more than the ids hold with the tags.
    std::string korean;
    // The syllable U+D55C decomposes to three jamo, so the loop makes 171 scalars, past the 128
    // positions of a row even before the tags are counted.
    for (int i = 0; i < 57; ++i) {
        korean += "\uD55C";
    }
    const auto encoded = processor.encode({korean, "ok"}, {"ko", "en"});
    ASSERT_EQ(encoded.ids.size(), 2u);
    EXPECT_EQ(std::count(encoded.mask[0].begin(), encoded.mask[0].end(), 1.0f), 128);
    // The row is cut at its end: after the four scalars of "<ko>" the other 124 positions are
    // jamo, so the last id is the -1 of a jamo beyond the table and the closing tag is lost.
    EXPECT_EQ(encoded.ids[0][127], -1);
    // The short text keeps its own length beside the long one: "<en>ok.</en>" has 12 scalars.
    EXPECT_EQ(std::count(encoded.mask[1].begin(), encoded.mask[1].end(), 1.0f), 12);
}

TEST(Supertonic3EncodeTest, UnsupportedCodesAreRefusedByName) {
    const auto processor = asciiProcessor();
    // "EN" is refused although "en" is accepted elsewhere in these tests, so codes are matched
    // with their case.
    for (const char* code : {"EN", "zh", ""}) {
        EXPECT_EQ(
            testsupport::failureOf<Supertonic3Error>([&] { processor.encode({"Hello"}, {code}); }),
            Supertonic3Error::unsupportedLanguage(code));
    }
}

TEST(Supertonic3EncodeTest, MaskRowsHoldOnesBelowTheClampedLength) {
    // The arguments are the lengths and the row width. With a width of 3, the length 5 is clamped
    // to a full row and -1 to an empty one, as 0 is.
    const auto rows = Supertonic3UnicodeProcessor::mask({0, 2, 5, -1}, 3);
    const std::vector<std::vector<float>> expected{{0, 0, 0}, {1, 1, 0}, {1, 1, 1}, {0, 0, 0}};
    EXPECT_EQ(rows, expected);
}

// Sentences are packed while they fit with a space between them. With a maximum of 20, "Hi there."
// (9) and "How are you?" (12) would need 22, so they part, while "How are you? Fine." needs 18. In
// the last row "ee." and "ff" would fit in 8 together, yet stay apart: the tail of a sentence that
// was cut is not packed with the next sentence.
TEST(Supertonic3ChunkerTest, ChunksFollowParagraphsSentencesCommasAndWords) {
    struct Case {
        const char* text;
        // Counted in user-perceived characters: the flag in "\U0001F1EB\U0001F1F7 ab" is one, so
        // that row is exactly 4 long.
        int maxLen;
        Strings chunks;
    };
    // Its row holds just the pointer from c_str(), so the string has to outlive the table. A word
    // above the maximum stays whole, so a chunk can be longer than maxLen.
    const std::string longWord(80, 'w');
    const Case cases[] = {
        {"", 70, {}},
        {" \n \n\t ", 70, {}},
        {"A. B! C?", 70, {"A. B! C?"}},
        {"Ask Dr. Lim to go. Yes ok.", 20, {"Ask Dr. Lim to go.", "Yes ok."}},
        {"Hi there. How are you? Fine.", 20, {"Hi there.", "How are you? Fine."}},
        {"abcd, efgh", 5, {"abcd", "efgh"}},
        {"one two three four", 9, {"one two", "three", "four"}},
        {longWord.c_str(), 70, {longWord}},
        {"One.\n\n   \nTwo.", 70, {"One.", "Two."}},
        {"One.\nStill one.", 70, {"One.\nStill one."}},
        {"\U0001F1EB\U0001F1F7 ab", 4, {"\U0001F1EB\U0001F1F7 ab"}},
        {"aa, bb, cc dd ee. ff", 8, {"aa, bb", "cc dd", "ee.", "ff"}},
    };
    for (const auto& [text, maxLen, chunks] : cases) {
        EXPECT_EQ(Supertonic3TextChunker::chunk(text, maxLen), chunks) << text;
    }
}

TEST(Supertonic3ChunkerTest, ANumberIsNeverCutAtItsGroupCommas) {
    // Sentences over the maximum are cut at their commas, but a comma between two digits (of
    // any script) belongs to the number; a point or colon between digits is never a cut.
    const char* price =
        "The estate was sold for $1,250,000.75, which the family found fair at the time";
    // Parts cut at commas are joined again with ", " while they fit, and those two characters
    // count: "3.5 hours" (9) and "1,000 seats" (11) need 22, over the maximum of 20. The last row
    // shows the joint written anew: "a,1 ,2 1" comes back as "a, 1, 2 1", since a comma with a
    // digit on one side only is a place to cut.
    const struct {
        const char* text;
        int maxLen;
        Strings chunks;
    } cases[] = {
        {price,
         70,
         {"The estate was sold for $1,250,000.75", "which the family found fair at the time"}},
        {price,
         30,
         {"The estate was sold for", "$1,250,000.75", "which the family found fair at",
          "the time"}},
        {"Doors open at 9:00, the talk at 10:05, 3.5 hours, 1,000 seats",
         20,
         {"Doors open at 9:00", "the talk at 10:05", "3.5 hours", "1,000 seats"}},
        {"Sums: 1, 2, 3,4 and \uFF11,\uFF10\uFF10\uFF10 or \u0661,\u0662",
         12,
         {"Sums: 1, 2", "3,4 and", "\uFF11,\uFF10\uFF10\uFF10 or \u0661,\u0662"}},
        {"a,1 ,2 1, 2 end of it all here", 10, {"a, 1, 2 1", "2 end of", "it all", "here"}},
    };
    for (const auto& [text, maxLen, chunks] : cases) {
        // The price text appears under two maxima, so the message needs maxLen to tell the rows
        // apart.
        EXPECT_EQ(Supertonic3TextChunker::chunk(text, maxLen), chunks) << text << " " << maxLen;
    }
}

TEST(Supertonic3ChunkerTest, AParagraphBreakIsALineFeedWhiteSpaceAndALineFeed) {
    const std::pair<const char*, Strings> cases[] = {
        {"a\n \n \nb", {"a", "b"}},
        {"a\n\u00A0\nb", {"a", "b"}},
        {"a\n\u0085\nb", {"a", "b"}},
        {"a\n\v\nb", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "b"}},
        {"a\n b\nc", {"a\n b\nc"}},
        {"a\n\u2028\nb", {"a", "b"}},
        {"\n\nlead\n \n\n trail \n\n", {"lead", "trail"}},
        {"a\n\u3000 \n\u3000b\n\nc", {"a", "b", "c"}},
        {"x\n \t\n \ty\n", {"x", "y"}},
        {"one\n\n\n\ntwo", {"one", "two"}},
        {"a\n\u2029b\n \u2029\nc", {"a\n\u2029b", "c"}},
        {"\u00A0\u2028 one \u3000", {"one"}},
    };
    // The texts are all far shorter than 70, so the cuts come from paragraph breaks alone. U+2029
    // counts as white space between two line feeds but is no break by itself, and a single line
    // feed stays inside its chunk.
    for (const auto& [text, chunks] : cases) {
        EXPECT_EQ(Supertonic3TextChunker::chunk(text, 70), chunks) << text;
    }
}

// The limits are chosen so that a wrong count moves a cut. The Devanagari row fits in 4 just when
// its first conjunct with its vowel sign counts as one: 1, a space and 2 more. A no-break space is
// a place to cut like any other space, but is kept where no cut falls on it.
TEST(Supertonic3ChunkerTest, LengthsCountUserPerceivedCharactersOfAnyScript) {
    const char* prose =
        "Caf\u00E9 na\u00EFve \u201Cquoted\u201D \u2014 words, more words here. Second "
        "\u00E9t\u00E9 sentence!";
    const char* clusters =
        "e\u0301e\u0301e\u0301 e\u0301e\u0301, \U0001F469\u200D\U0001F467 "
        "\U0001F1EB\U0001F1F7 \u4E2D\u6587\u5B57 ab.\r\ncd";
    const char* conjuncts =
        "\u0915\u094D\u0937\u093E \u0915\u093E\u0915 \uAC00\u1100\u1161 x\u00A0y z";
    // FF and FE become one U+FFFD each, while the truncated pair E4 B8 becomes a single one.
    const char* illFormed = "bad \xFF\xFE byte, \xE4\xB8 truncated. More.";
    const struct {
        const char* text;
        int maxLen;
        Strings chunks;
    } cases[] = {
        {prose,
         9,
         {"Caf\u00E9", "na\u00EFve", "\u201Cquoted\u201D", "\u2014 words", "more", "words", "here.",
          "Second", "\u00E9t\u00E9", "sentence!"}},
        {prose,
         20,
         {"Caf\u00E9 na\u00EFve \u201Cquoted\u201D", "\u2014 words", "more words here.",
          "Second \u00E9t\u00E9 sentence!"}},
        {clusters,
         4,
         {"e\u0301e\u0301e\u0301", "e\u0301e\u0301",
          "\U0001F469\u200D\U0001F467 \U0001F1EB\U0001F1F7", "\u4E2D\u6587\u5B57", "ab.", "cd"}},
        {clusters,
         9,
         {"e\u0301e\u0301e\u0301 e\u0301e\u0301",
          "\U0001F469\u200D\U0001F467 \U0001F1EB\U0001F1F7 \u4E2D\u6587\u5B57", "ab.", "cd"}},
        {conjuncts,
         4,
         {"\u0915\u094D\u0937\u093E \u0915\u093E\u0915", "\uAC00\u1100\u1161 x", "y z"}},
        {conjuncts,
         20,
         {"\u0915\u094D\u0937\u093E \u0915\u093E\u0915 \uAC00\u1100\u1161 x\u00A0y z"}},
        {illFormed, 4, {"bad", "\uFFFD\uFFFD", "byte", "\uFFFD", "truncated.", "More."}},
        {illFormed, 20, {"bad \uFFFD\uFFFD byte", "\uFFFD truncated.", "More."}},
    };
    for (const auto& [text, maxLen, chunks] : cases) {
        EXPECT_EQ(Supertonic3TextChunker::chunk(text, maxLen), chunks) << text << " " << maxLen;
    }
}

// The pieces keep their trailing white space, so in these rows they join up to the original text.
// Abbreviations are matched with their case, which is why "dr." ends a sentence and "Dr" does not,
// even with a space before its point.
TEST(Supertonic3ChunkerTest, AbbreviationsAreNoSentenceEnds) {
    const std::pair<const char*, Strings> cases[] = {
        {"Fruit etc. and more. Then stop.", {"Fruit etc. and more. ", "Then stop."}},
        {"Ask Dr .  Li. Go", {"Ask Dr .  Li. ", "Go"}},
        {"See Ph.D. work! Now", {"See Ph.D. work! ", "Now"}},
        {"dr. who. x", {"dr. ", "who. ", "x"}},
        {"No boundary", {"No boundary"}},
        {"Ends here. ", {"Ends here. "}},
    };
    for (const auto& [text, sentences] : cases) {
        EXPECT_EQ(Supertonic3TextChunker::splitSentences(text), sentences) << text;
    }
}

TEST(Supertonic3ChunkerTest, AMegabyteIsCutIntoChunksThatKeepEveryWord) {
    std::string text;
    std::vector<std::string> words;
    const char* pool[] = {"alpha,", "be", "gamma.", "delta", "epsilon!", "\u00E9t\u00E9", "\n\n"};
    for (std::size_t index = 0; text.size() < 1'000'000; ++index) {
        // The division by three shifts the step through the pool, so the order repeats after 21
        // words, not 7. Index 0 picks "alpha,", which the last check relies on.
        const std::string word = pool[(index * 5 + index / 3) % 7];
        text += word + " ";
        // The paragraph break is white space to the chunker and comes back in no chunk, so it is
        // not an expected word.
        if (word != "\n\n") {
            words.push_back(word);
        }
    }
    // The ill-formed byte stands at the very end, after a space, and has to come back as U+FFFD
    // joined to the control character.
    text += "\xFF\x01";
    words.push_back("\uFFFD\x01");
    const auto chunks = Supertonic3TextChunker::chunk(text, 70);
    std::string rejoined;
    for (const auto& chunk : chunks) {
        // The maximum is a hard bound here because the longest word has 8 characters.
        EXPECT_LE(Supertonic3TextChunker::characterCount(chunk), 70);
        rejoined += chunk + " ";
    }
    // Commas dropped at a cut are the only difference.
    std::string expected;
    for (const auto& word : words) {
        expected += word + " ";
    }
    // Commas are erased from both sides, so a comma kept inside a chunk and one dropped at a cut
    // compare equal. What is left to compare is the words and their order.
    const auto withoutCommas = [](std::string value) {
        std::erase(value, ',');
        std::replace(value.begin(), value.end(), '\n', ' ');
        std::string single;
        for (const char c : value) {
            if (!(c == ' ' && !single.empty() && single.back() == ' ')) {
                single += c;
            }
        }
        return single;
    };
    EXPECT_EQ(withoutCommas(rejoined), withoutCommas(expected));
    // The same megabyte also goes through preprocess in one piece, without the chunker.
    EXPECT_TRUE(Supertonic3UnicodeProcessor::preprocess(text, "en").starts_with("<en>alpha, "));
}

}  // namespace supertonic3_text_preprocessing_tests
}  // namespace sonavex::tests
