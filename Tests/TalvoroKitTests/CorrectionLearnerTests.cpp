/*
 * Checks how an edit of pasted text is turned into pairs of a heard term and its correction. The
 * first tests hand two whole texts to corrections and look at the pairs that come out. The later
 * ones take the steps one at a time: cutting text into tokens, finding the stretches that were
 * replaced, picking the best pair of words within a stretch and judging whether that pair is worth
 * learning. The spell checker is passed in as a function, so the results rest on the short word
 * lists written here and not on a dictionary of the machine.
 */
#include "TalvoroKit/CorrectionLearner.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace talvoro::kit {
namespace {

using Hunk = CorrectionLearner::Hunk;

// The spell checker of these tests: a fixed list of ordinary words.
bool isKnown(std::string_view word) {
    // The transparent comparator std::less<> lets contains take the string_view as it is, without
    // building a std::string. The match is exact and the entries are lower case. A word added here
    // becomes ordinary for the tests that go through corrections below, which can turn a learned
    // pair into a rejected one.
    static const std::set<std::string, std::less<>> known = {
        "we",  "run",   "here",   "accept", "except", "walk",   "walking", "city", "cities",
        "two", "color", "colour", "paris",  "call",   "said",   "ask",     "or",   "and",
        "now", "at",    "home",   "every",  "day",    "please", "tell",    "the",  "about"};
    return known.contains(word);
}

// Runs the whole path with the fixed word list. A test that needs another checker calls
// CorrectionLearner::corrections directly.
std::vector<LearnedCorrection> corrections(std::string_view original, std::string_view edited) {
    return CorrectionLearner::corrections(original, edited, &isKnown);
}

// Builds filler of exactly count words, cycling through the 50 words from "w0x" to "w49x". The
// space after the last word lets a caller append more words without merging two of them, so the
// total is count plus the words appended.
std::string repeatedWords(std::size_t count) {
    std::string text;
    for (std::size_t index = 0; index < count; ++index) {
        text += "w" + std::to_string(index % 50) + "x ";
    }
    return text;
}

TEST(CorrectionLearnerTests, LearnsAMisheardTermFromAnEdit) {
    EXPECT_EQ(corrections("we run Kubernetis here.", "we run Kubernetes here."),
              (std::vector<LearnedCorrection>{{"Kubernetis", "Kubernetes"}}));
    // Known to the spell checker, it is an ordinary word and not learned.
    EXPECT_TRUE(CorrectionLearner::corrections("we run Kubernetis here.", "we run Kubernetes here.",
                                               [](std::string_view) { return true; })
                    .empty());
    // Punctuation around the words is not part of them.
    EXPECT_EQ(corrections("\u201CKubernetis,\u201D we run", "(Kubernetes!) we run"),
              (std::vector<LearnedCorrection>{{"Kubernetis", "Kubernetes"}}));
}

// Each edit here must teach nothing, for the reason in its name. In "three stretches" one word is
// swapped for one word three times in a text of seven, which gives a size of 3 and stays within
// the size limit, so it is the number of stretches that rules it out. In "a very common word"
// neither "zorday" nor "today" is in the list of isKnown, so that list cannot be the reason.
TEST(CorrectionLearnerTests, RejectsEditsThatAreNoMisheardTerm) {
    const struct {
        const char* name;
        const char* original;
        const char* edited;
    } cases[] = {
        {"British spelling", "the colour red", "the color red"},
        {"a grammatical form", "we walk home", "we walking home"},
        {"a plural", "the city now", "the cities now"},
        {"letter case", "in Paris now", "in paris now"},
        {"a number", "the two of us", "the 2 of us"},
        {"known words", "we except it", "we accept it"},
        {"a very common word", "see you zorday", "see you today"},
        {"a very common word over anything", "ok flimwort", "ok thanks"},
        {"a pure insertion", "we run here", "we run Kubernetes here"},
        {"a pure deletion", "we run Kubernetis here", "we run here"},
        {"no change", "we run here", "we run here"},
        {"three stretches", "aa zorba bb quixa cc flumo dd", "aa Zorbu bb Quixo cc Flumi dd"},
        {"a stretch across a full stop", "call Anna. Belle said", "call Annabelle said"},
        {"a stretch across a comma on the edited side", "call Annabelle said",
         "call Anna, Belle said"},
        {"an empty original", "", "Kubernetes"},
        {"an empty edit", "Kubernetis", "  "},
        {"punctuation only", "...", "!!!"},
    };
    for (const auto& entry : cases) {
        EXPECT_TRUE(corrections(entry.original, entry.edited).empty()) << entry.name;
    }
    // Without the full stop the same stretch is learned.
    EXPECT_EQ(corrections("call Anna Belle said", "call Annabelle said"),
              (std::vector<LearnedCorrection>{{"Anna Belle", "Annabelle"}}));
}

// The limit is 0.34 times the number of pasted words, rounded down, but not less than 3: ten words
// give 3.4 and so 3, twelve give 4.08 and so 4. Two heard words replaced by one count as 2. The
// longer text adds only "every day" at the end, so the same two stretches change from rejected to
// learned. The second pair also shows that "dash", which the edit removed along with the misheard
// name, is trimmed from what was heard.
TEST(CorrectionLearnerTests, TheSizeLimitIsAThirdOfThePastedWordsAndAtLeastThree) {
    // Ten words, one stretch of four replaced by four others: size 4, limit 3.
    EXPECT_TRUE(corrections("aa bb quix flum zorb wemb cc dd ee ff",
                            "aa bb Quax Flam Zarb Wamb cc dd ee ff")
                    .empty());
    // Two stretches of size 2 each: 4 is over the limit of 3 for ten words...
    EXPECT_TRUE(corrections("we run cooper netties and grafanna dash now at home",
                            "we run Kubernetes and Grafana now at home")
                    .empty());
    // ...and within the limit of 4 (floor of 4.08) for twelve.
    EXPECT_EQ(corrections("we run cooper netties and grafanna dash now at home every day",
                          "we run Kubernetes and Grafana now at home every day"),
              (std::vector<LearnedCorrection>{{"cooper netties", "Kubernetes"},
                                              {"grafanna", "Grafana"}}));
}

// The limit applies to each side by itself, and exactly 400 words are still compared. The filler
// is the same on both sides, so the one misheard word is the only difference and the length alone
// decides.
TEST(CorrectionLearnerTests, TextsOfMoreThanFourHundredWordsAreNotCompared) {
    // 398 filler words and the two appended below make 400.
    const std::string at400 = repeatedWords(398);
    EXPECT_EQ(corrections(at400 + "Kubernetis here", at400 + "Kubernetes here").size(), 1U);
    // One filler word more makes 401, the first length that is refused.
    const std::string at401 = repeatedWords(399);
    EXPECT_TRUE(corrections(at401 + "Kubernetis here", at401 + "Kubernetes here").empty());
    // The original has only two words here, so it is the length of the edited text that stops the
    // comparison.
    EXPECT_TRUE(corrections("Kubernetis here", at401 + "Kubernetes here").empty());
}

// A byte that is not valid UTF-8 must neither stop the comparison nor vanish: it comes out as
// U+FFFD. Within a word it stays part of the learned text, as it is not trimmed from the end like
// punctuation.
TEST(CorrectionLearnerTests, IllFormedBytesReadAsReplacementCharacters) {
    // The lone \xC3 at the end is the same on both sides, so it forms no stretch of its own.
    EXPECT_EQ(corrections("we run Kubernetis\xFF here \xC3", "we run Kubernetes\xFF here \xC3"),
              (std::vector<LearnedCorrection>{{"Kubernetis\uFFFD", "Kubernetes\uFFFD"}}));
    // Both sides differ but hold no letters, so there is no term to learn.
    EXPECT_TRUE(corrections("\xFF\xFE", "\xC3\x28").empty());
    // White space alone gives nothing to compare, and a no-break space counts as white space here.
    EXPECT_TRUE(corrections(" \n\t ", "\u00A0").empty());
}

// Heard texts that differ only in letter case count as the same, and the spelling met first is the
// one kept, here "Kubernetis" with its capital. The unchanged "or" between the words is what makes
// two stretches of them instead of one.
TEST(CorrectionLearnerTests, TheSamePairFromTwoStretchesIsLearnedOnce) {
    EXPECT_EQ(corrections("ask Kubernetis or kubernetis now", "ask Kubernetes or Kubernetes now"),
              (std::vector<LearnedCorrection>{{"Kubernetis", "Kubernetes"}}));
    // A corrected text in other capitals is another pair.
    EXPECT_EQ(
        corrections("ask Kubernetis or kubernetis now", "ask Kubernetes or KUBERNETES now").size(),
        2U);
}

// Text is cut at white space. Each token keeps its text as written, while the key loses the
// punctuation around the word. A piece whose key would be empty, such as the lone dash or "...",
// gives no token. The full stops and commas that end a stretch can be seen only in the text, since
// the key no longer has them.
TEST(CorrectionLearnerTests, TokensKeepTheTextAndTrimTheKey) {
    EXPECT_EQ(CorrectionLearner::tokens(" Hello,  world \u2014 \u201Cquoted\u201D ...\nok "),
              (std::vector<CorrectionLearner::Token>{{"Hello,", "Hello"},
                                                     {"world", "world"},
                                                     {"\u201Cquoted\u201D", "quoted"},
                                                     {"ok", "ok"}}));
    EXPECT_TRUE(CorrectionLearner::tokens("").empty());
}

// A hunk holds the positions in the first list and the positions in the second that replaced them,
// and it needs at least one on each side. In "the tie" either "a" or the first "b" of the edit can
// be skipped with one match left. Skipping the edited word first leaves "a" beside it as a
// replacement. Skipping "a" first would match the two lists at once and leave a deletion and an
// insertion, so no hunk at all.
TEST(CorrectionLearnerTests, ReplaceHunksTakesTheEditedWordFirstOnATie) {
    const struct {
        const char* name;
        std::vector<std::string> a;
        std::vector<std::string> b;
        std::vector<Hunk> expected;
    } cases[] = {
        {"one word replaced", {"x", "a", "y"}, {"x", "b", "y"}, {{{1}, {1}}}},
        // The LCS ties at the start: taking "b" from the edit first pairs it with "a".
        {"the tie", {"a", "b"}, {"b", "b"}, {{{0}, {0}}}},
        {"two words by one", {"x", "a", "b", "y"}, {"x", "c", "y"}, {{{1, 2}, {1}}}},
        {"a replacement at the end", {"x", "a"}, {"x", "b", "c"}, {{{1}, {1, 2}}}},
        {"two stretches", {"a", "x", "b"}, {"c", "x", "d"}, {{{0}, {0}}, {{2}, {2}}}},
        {"an insertion is no hunk", {"x", "y"}, {"x", "z", "y"}, {}},
        {"a deletion is no hunk", {"x", "z", "y"}, {"x", "y"}, {}},
        {"empty lists", {}, {}, {}},
        {"exact comparison", {"A"}, {"a"}, {{{0}, {0}}}},
    };
    // In "a replacement at the end" no common word follows the stretch, so the hunk still open
    // when the lists run out must be reported too.
    for (const auto& entry : cases) {
        EXPECT_EQ(CorrectionLearner::replaceHunks(entry.a, entry.b), entry.expected) << entry.name;
    }
}

// Either side may be cut to a run of its words when that run matches the other side better. The
// whole stretch is the pair to beat, and the margin of 0.02 keeps words from being dropped for a
// gain too small to mean anything. The pair keeps its letter case, and the words of a side are
// joined with one space.
TEST(CorrectionLearnerTests, APairingWindowMustWinByMoreThanTwoHundredths) {
    const struct {
        const char* name;
        std::vector<std::string> heard;
        std::vector<std::string> corrected;
        std::pair<std::string, std::string> expected;
    } cases[] = {
        {"a filler word trimmed", {"the", "zephyrine"}, {"Zephyrine"}, {"zephyrine", "Zephyrine"}},
        {"the corrected side trimmed",
         {"zefrine"},
         {"Zephyrine", "said"},
         {"zefrine", "Zephyrine"}},
        // "ab" scores 0.0167 better than "ab ab" against "aab": not enough.
        {"a gain of 0.017", {"ab", "ab"}, {"aab"}, {"ab ab", "aab"}},
        // "abcde" scores 0.027 better than both words: enough.
        {"a gain of 0.027", {"abcde", "abcdef"}, {"aab"}, {"abcde", "aab"}},
        {"one word each", {"Kubernetis"}, {"Kubernetes"}, {"Kubernetis", "Kubernetes"}},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(CorrectionLearner::bestPairing(entry.heard, entry.corrected), entry.expected)
            << entry.name;
    }
}

TEST(CorrectionLearnerTests, EachTestOfWorthLearningRejectsAloneWhatTheOthersPass) {
    // Words this checker knows: "accept", "except", "color", "colour"; "today" is unknown so
    // that only the very-common test can reject it.
    const struct {
        const char* name;
        const char* heard;
        const char* corrected;
        bool expected;
    } cases[] = {
        {"worth learning", "Kubernetis", "Kubernetes", true},
        {"a mixed-case word, though known", "I phone", "iPhone", true},
        {"1: letter case only", "kubernetes", "Kubernetes", false},
        {"1: nothing heard", "", "Kubernetes", false},
        {"2: fewer than three letters", "Qa", "Qi", false},
        {"3: a digit corrected", "Kubernetis", "Kubernetes2", false},
        {"3: a digit heard", "Kubernet1s", "Kubernetes", false},
        {"3: a numeral of another kind", "Kubernetis\u2163", "Kubernetes", false},
        {"4: an at sign", "Kubernetis", "Kubernetes@", false},
        {"4: an underscore", "Kubernetis", "Kuber_netes", false},
        {"4: a scheme", "Kubernetis", "kube:netes://", false},
        {"5: a grammatical form", "Zorblax", "Zorblaxes", false},
        {"6: British spelling", "colour", "COLOR", false},
        {"7: sounds nothing alike", "Kubernetis", "Zebraflux", false},
        {"8: very common words only", "Todai", "Today", false},
        {"9: ordinary known words", "except", "accept", false},
    };
    // Matches whole words exactly, in lower case. Kubernetes and the invented names are unknown to
    // it, so the rows about digits, signs and sound are not rejected for being ordinary words.
    const auto checker = [](std::string_view word) {
        return word == "accept" || word == "except" || word == "color" || word == "colour" ||
               word == "iphone";
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(CorrectionLearner::isWorthLearning(entry.heard, entry.corrected, checker),
                  entry.expected)
            << entry.name;
    }
}

// The three helpers work on spelling alone and need no spell checker. The rules for word forms are
// mechanical: "daies" passes as a form of "day", because "y" turns into "ies" whatever letter
// stands before it.
TEST(CorrectionLearnerTests, FormVariantsBritishPairsAndVeryCommonWords) {
    const struct {
        const char* first;
        const char* second;
        bool expected;
    } forms[] = {
        {"walk", "walks", true},    {"bus", "buses", true},
        {"walk", "walked", true},   {"bake", "baked", true},
        {"walking", "walk", true},  {"anna", "anna's", true},
        {"walk", "walker", true},   {"walk", "walkers", true},
        {"quick", "quickly", true}, {"city", "cities", true},
        {"carry", "carried", true}, {"bake", "baking", true},
        {"make", "maker", false},   {"city", "citys", true},
        {"day", "daies", true},     {"walk", "talks", false},
        {"abc", "abc", false},      {"zorb", "zorbing", true},
        {"city", "cityies", false}, {"", "s", true},
    };
    // The order of the two words does not matter, as "walking" and "walk" show, but equal words
    // are no variants. An "e" is dropped before "ing" and not before "er", so "baking" passes and
    // "maker" does not. An empty word counts as a stem, which makes "s" a form of it.
    for (const auto& entry : forms) {
        EXPECT_EQ(CorrectionLearner::isFormVariant(entry.first, entry.second), entry.expected)
            << entry.first << " / " << entry.second;
    }

    const struct {
        const char* first;
        const char* second;
        bool expected;
    } pairs[] = {
        {"colour", "color", true},
        {"the colour", "the color", true},
        {"recolored", "recoloured", true},
        {"the colour", "a color", false},
        {"colour red", "color", false},
        {"color", "color", false},
        {"", "", false},
        {"grey  colour", "gray color", true},
        {"color", "colour red", false},
    };
    // Words are compared position by position, so both sides need the same number of them, though
    // extra spaces do not count. A word may be equal on both sides, but at least one must differ,
    // and each that differs must be a spelling pair. That is why "the colour" fails against "a
    // color".
    for (const auto& entry : pairs) {
        EXPECT_EQ(CorrectionLearner::isBritishSpellingPair(entry.first, entry.second),
                  entry.expected)
            << entry.first << " / " << entry.second;
    }

    // Pins the size of the list, so adding or removing a word means changing this number too.
    EXPECT_EQ(CorrectionLearner::veryCommonWords().size(), 189U);
    const struct {
        const char* text;
        bool expected;
    } common[] = {
        {"today", true},     {"Thanks!", true}, {"okay, sure", true}, {"the Kubernetes", false},
        {"we're", false},    {"", false},       {"--", false},        {"i", true},
        {"email2day", true},
    };
    // One word outside the list is enough to fail, as in "the Kubernetes". Letter case and
    // punctuation around a word are ignored. A text with no word in it, empty or only dashes, is
    // not very common, although no word in it speaks against it.
    for (const auto& entry : common) {
        EXPECT_EQ(CorrectionLearner::isVeryCommon(entry.text), entry.expected) << entry.text;
    }
}

}  // namespace
}  // namespace talvoro::kit
