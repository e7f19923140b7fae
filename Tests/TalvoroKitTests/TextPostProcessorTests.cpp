/*
 * Puts sample texts through TextPostProcessor and Shield and compares the results with the
 * expected strings. The first tests call process(), which applies the user's replacement rules,
 * changes American to British spelling where the text looks English, and tidies spaces and
 * punctuation; the later tests call single steps directly. The Shield links the steps: a piece
 * that must not change is swapped for a numbered placeholder and put back by restore(). Language
 * answers come from a simulated recognizer, so the results do not depend on a real language model.
 */
#include "TalvoroKit/TextPostProcessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Desktop/LanguageRecognition/SimulatedLanguageRecognizer.h"

namespace talvoro::kit {
namespace {

using platform::language::SimulatedLanguageRecognizer;

// U+E000 and U+E001 in UTF-8. Both lie in Unicode's private use area, which ordinary text does not
// use, so they can mark the two ends of a placeholder.
const std::string kOpen = "\xEE\x80\x80";
const std::string kClose = "\xEE\x80\x81";

// What a Shield leaves in the text for the piece at this index of held(). Index 12 gives the
// opening mark, the digits 12 and the closing mark. The digits are ordinary characters, so a rule
// or phrase made of a number could match them.
std::string placeholder(int index) {
    return kOpen + std::to_string(index) + kClose;
}

// One mark is enough, so half of a broken placeholder is found as well as a whole one.
bool holdsPrivateUse(const std::string& text) {
    return text.find(kOpen) != std::string::npos || text.find(kClose) != std::string::npos;
}

// Keeps the order of the pairs, which matters because the rules run in turn over the same text.
std::vector<Replacement> rules(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    std::vector<Replacement> made;
    for (const auto& [from, to] : pairs) {
        made.emplace_back(from, to);
    }
    return made;
}

// One run of process(). The replacements, protected terms and spelling flag become its options;
// the name is printed when the case fails.
struct ProcessCase {
    const char* name;
    std::string text;
    std::vector<Replacement> replacements;
    std::vector<std::string> protectedTerms;
    bool britishSpelling;
    std::string expected;
};

void expectProcessed(const std::vector<ProcessCase>& cases,
                     const SimulatedLanguageRecognizer& recognizer) {
    for (const ProcessCase& entry : cases) {
        const PostProcessOptions options(entry.britishSpelling, entry.replacements,
                                         entry.protectedTerms);
        const std::string processed = TextPostProcessor::process(entry.text, options, recognizer);
        EXPECT_EQ(processed, entry.expected) << entry.name;
        // A leaked mark gets a failure of its own, because private-use characters are hard to see
        // in the printed text.
        EXPECT_FALSE(holdsPrivateUse(processed)) << entry.name;
    }
}

// The first letter of the match decides the capital: "Gonna" and "GONNA" both give "Going to", so
// the other capitals of "GONNA" are not carried over. Inserted text is out of reach of later
// rules: once "gonna" has become a held "going to", the rule from "going" to "went" finds nothing
// in "gonna go".
TEST(TextPostProcessorTests, ProcessAppliesTheRulesWithTheCapitalCarriedOver) {
    const auto gonna = rules({{"gonna", "going to"}});
    // A replacement with a capital of its own goes in as it is, so "my iphone" gives "my iPhone".
    // "Iphone is great" still ends as "IPhone is great", because the text began with a capital and
    // its first letter is raised again at the end.
    const auto iphone = rules({{"iphone", "iPhone"}});
    expectProcessed(
        {
            {"white space only", " \t\n\r\n ", gonna, {}, false, ""},
            {"a capital carried to lower-case text",
             "Gonna leave",
             gonna,
             {},
             false,
             "Going to leave"},
            {"lower case stays lower case", "we gonna", gonna, {}, false, "we going to"},
            {"every match", "gonna and GONNA", gonna, {}, false, "going to and Going to"},
            {"a replacement with a capital is inserted unchanged",
             "I like my iphone",
             iphone,
             {},
             false,
             "I like my iPhone"},
            {"unchanged at the start of a lower-case part",
             "iphone is great",
             iphone,
             {},
             false,
             "iPhone is great"},
            {"the part's own capital comes back at the start",
             "Iphone is great",
             iphone,
             {},
             false,
             "IPhone is great"},
            {"words apart by spaces and commas",
             "New  York and new, york",
             rules({{"new york", "NYC"}}),
             {},
             false,
             "NYC and NYC"},
            {"never inside a word",
             "newyork and renew york",
             rules({{"new york", "NYC"}}),
             {},
             false,
             "newyork and renew york"},
            {"an empty replacement deletes, and tidying closes the gap",
             "I um think so",
             rules({{"um", ""}}),
             {},
             false,
             "I think so"},
            {"a rule without words does nothing",
             "keep  this",
             rules({{" \t ", "x"}}),
             {},
             false,
             "keep this"},
            {"later rules see placeholders, never earlier output",
             "gonna go",
             rules({{"gonna", "going to"}, {"going", "went"}}),
             {},
             false,
             "going to go"},
        },
        SimulatedLanguageRecognizer());
}

// Phrases, user terms and code-like pieces keep their American spelling while the words around
// them change. Matching ignores case, yet the piece comes back as it was written: the term "Color
// Labs" protects "color labs" and leaves it in lower case. Text put in by a rule is held too, so
// "shade" becomes "color" while the "gray" next to it becomes "grey".
TEST(TextPostProcessorTests, ProcessKeepsPhrasesAndCodeAsWrittenFromBritishSpelling) {
    expectProcessed(
        {
            {"a built-in phrase",
             "The color of the Labor Party logo",
             {},
             {},
             true,
             "The colour of the Labor Party logo"},
            {"built-in phrases in any case, restored as written",
             "the LABOR PARTY color and pearl   harbor",
             {},
             {},
             true,
             "the LABOR PARTY colour and pearl harbor"},
            {"the user's terms",
             "ask color labs about the color",
             {},
             {"Color Labs"},
             true,
             "ask color labs about the colour"},
            {"an e-mail address",
             "mail color@colorful.com about color",
             {},
             {},
             true,
             "mail color@colorful.com about colour"},
            {"a web address",
             "see https://example.com/color?gray=1 for color",
             {},
             {},
             true,
             "see https://example.com/color?gray=1 for colour"},
            {"a file name, a version and a time",
             "open color.txt from v1.2 at 10:30, gray",
             {},
             {},
             true,
             "open color.txt from v1.2 at 10:30, grey"},
            {"replaced text is never converted",
             "the shade is gray",
             rules({{"shade", "color"}}),
             {},
             true,
             "the color is grey"},
            {"British spelling off",
             "The color of the theater",
             {},
             {},
             false,
             "The color of the theater"},
        },
        SimulatedLanguageRecognizer());
}

// The recognizer says French at 0.7 for both texts. "the color red" has three words, too few for
// asking, and is converted; "le color de la maison" has five, so the answer counts and "color"
// stays.
TEST(TextPostProcessorTests, ProcessConvertsOnlyTextThatLooksEnglish) {
    SimulatedLanguageRecognizer french;
    french.setDominantLanguage("fr");
    french.setHypotheses({{"fr", 0.7}});
    expectProcessed(
        {
            {"three words are always English", "the color red", {}, {}, true, "the colour red"},
            {"a long text recognised as French",
             "le color de la maison",
             {},
             {},
             true,
             "le color de la maison"},
        },
        french);
    // The recognizer sees the text with its held pieces in place.
    SimulatedLanguageRecognizer asked;
    // "a shade of the color" has five words, enough for the recognizer to be asked. It gets "tint"
    // instead of a placeholder, and "color" still in American spelling, so the question comes
    // before the conversion.
    const PostProcessOptions options(true, rules({{"shade", "tint"}}), {});
    TextPostProcessor::process("a shade of the color", options, asked);
    // Stops the test here if nothing was asked, since front() on an empty vector is undefined.
    ASSERT_FALSE(asked.askedTexts().empty());
    EXPECT_EQ(asked.askedTexts().front(), "a tint of the color");
}

// Deleting "um" from "Um, hello there" leaves ", hello there". Tidying drops the comma and the
// space, and "hello" gets the capital that the text had at its start. "um, hello there" began in
// lower case, so it gets none.
TEST(TextPostProcessorTests, ProcessCapitalisesOnlyAPartThatBeganWithACapital) {
    const auto um = rules({{"um", ""}});
    expectProcessed(
        {
            {"capital kept after leading punctuation went",
             "Um, hello there",
             um,
             {},
             false,
             "Hello there"},
            {"lower case start stays", "um, hello there", um, {}, false, "hello there"},
            {"tidy", "Hello , world ,, again ,.", {}, {}, false, "Hello, world, again."},
        },
        SimulatedLanguageRecognizer());
}

// In the second case "gonna" is held as number 0 and "zero" as number 1, so when the rule from "1"
// runs, the text has a 1 inside a placeholder as well as the spoken one. The last case puts a
// protected "0" beside a rule, and neither may damage the other's placeholder.
TEST(TextPostProcessorTests, ARuleFromANumberLeavesEarlierPlaceholdersWhole) {
    // Without the guard, "0" matched the digit inside the placeholder of "going to", broke it,
    // and left private-use characters in the text with "going to" lost.
    const auto numberRules = rules({{"gonna", "going to"}, {"0", "zero"}, {"1", "one"}});
    expectProcessed(
        {
            {"a number rule after a text rule",
             "gonna do 0 things",
             numberRules,
             {},
             false,
             "going to do zero things"},
            {"a second placeholder, numbered 1",
             "gonna see 0 or 1",
             numberRules,
             {},
             false,
             "going to see zero or one"},
            {"a protected number",
             "gonna pay 0 now",
             rules({{"gonna", "going to"}}),
             {"0"},
             false,
             "going to pay 0 now"},
        },
        SimulatedLanguageRecognizer());
}

// 0xC3 opens a two-byte sequence that the following space does not complete, and 0xFF occurs
// nowhere in UTF-8. Each becomes one U+FFFD, and the words around them are still replaced and
// converted as usual.
TEST(TextPostProcessorTests, BadInputNeverLosesAWord) {
    const PostProcessOptions options(true, rules({{"gonna", "going to"}}), {"Zo\xC3\xAB"});
    const SimulatedLanguageRecognizer recognizer;
    EXPECT_EQ(TextPostProcessor::process("caf\xC3 gonna \xFF color", options, recognizer),
              "caf\uFFFD going to \uFFFD colour");
    EXPECT_EQ(TextPostProcessor::process("", options, recognizer), "");
    // A long run without spaces, with an at sign and dots, stays whole.
    std::string longRun(20000, 'a');
    // Gives the run the shape of an e-mail address: 5000 letters, the at sign, 3999 letters, the
    // dot and 10999 letters. The patterns that look for code have to cope with it at full length.
    longRun[5000] = '@';
    longRun[9000] = '.';
    EXPECT_EQ(TextPostProcessor::process(longRun, options, recognizer), longRun);
}

// A phrase without words gives no expression, so callers must test the result before they use it.
// For other phrases the outer white space goes, each inner gap becomes one or more spaces or
// commas, and the lookarounds refuse a match that touches a letter or number.
TEST(TextPostProcessorTests, PhraseRegexFindsWholeWordsAcrossSpacesAndCommas) {
    for (const char* phrase : {"", "   ", "\t\n"}) {
        EXPECT_FALSE(TextPostProcessor::phraseRegex(phrase)) << '"' << phrase << '"';
    }
    const auto newYork = TextPostProcessor::phraseRegex(" new \t york ");
    ASSERT_TRUE(newYork);
    EXPECT_EQ(newYork->pattern(), R"((?<![\p{L}\p{N}])new[\s,]+york(?![\p{L}\p{N}]))");

    // The gaps " ", "," and " ,\n " all join "new york", but a hyphen does not. The dot and plus
    // signs of a phrase are literal, so "a.b" passes over "axb". In "2 22 a2 2b 2." the first and
    // last 2 count, as the others touch a letter or digit.
    const struct {
        const char* phrase;
        const char* text;
        std::size_t matches;
    } cases[] = {
        {"new york", "NEW YORK, New,York, new ,\n york", 3},
        {"new york", "newyork renew york new yorker new-york", 0},
        {"a.b", "a.b axb", 1},
        {"c++", "c++ and C++ but not c", 2},
        {"zo\xC3\xAB", "ZO\xC3\x8B zo\xC3\xABs", 1},
        {"2", "2 22 a2 2b 2.", 2},
    };
    for (const auto& entry : cases) {
        const auto expression = TextPostProcessor::phraseRegex(entry.phrase);
        ASSERT_TRUE(expression) << entry.phrase;
        EXPECT_EQ(expression->matches(entry.text).size(), entry.matches) << entry.phrase;
    }
}

// Three matches are replaced but two pieces are held: deleting "um" needs no placeholder, and the
// rule with an empty source does nothing. The stray ", ," stays, because closing gaps is left to
// tidy().
TEST(TextPostProcessorTests, ApplyReplacementsHoldsWhatItInserts) {
    Shield shield;
    const std::string text = TextPostProcessor::applyReplacements(
        "Gonna go, um, gonna stay", rules({{"gonna", "going to"}, {"um", ""}, {"", "x"}}), shield);
    // Matches are visited from the last, so the later one is held first.
    EXPECT_EQ(text, placeholder(1) + " go, , " + placeholder(0) + " stay");
    // Visiting matches from the end leaves the positions of the earlier ones valid. It also
    // explains the order here: the last "gonna" is number 0, the first "Gonna" number 1.
    EXPECT_EQ(shield.held(), (std::vector<std::string>{"going to", "Going to"}));
    EXPECT_EQ(shield.restore(text), "Going to go, , going to stay");
}

// The answer is no only when the dominant language is not English and its own hypothesis reaches
// 0.7. A 0.9 for German says nothing about a dominant French, so that case stays English.
TEST(TextPostProcessorTests, IsProbablyEnglishUnlessAnotherLanguageIsLikelyEnough) {
    // Four words, the smallest number for which the recognizer is asked.
    const char* longText = "one two three four";
    const struct {
        const char* name;
        std::optional<std::string> dominant;
        std::vector<platform::language::LanguageHypothesis> hypotheses;
        bool expected;
    } cases[] = {
        {"no dominant language", std::nullopt, {{"fr", 0.9}}, true},
        {"English", "en", {{"en", 1.0}}, true},
        {"French at 0.7", "fr", {{"fr", 0.7}}, false},
        {"French at 0.9", "fr", {{"fr", 0.9}}, false},
        {"French below 0.7", "fr", {{"fr", 0.69}}, true},
        {"the dominant language not among the hypotheses", "fr", {{"de", 0.9}}, true},
        {"no hypotheses", "fr", {}, true},
    };
    for (const auto& entry : cases) {
        SimulatedLanguageRecognizer recognizer;
        recognizer.setDominantLanguage(entry.dominant);
        recognizer.setHypotheses(entry.hypotheses);
        EXPECT_EQ(TextPostProcessor::isProbablyEnglish(longText, recognizer), entry.expected)
            << entry.name;
    }

    // Certain French, so a yes below can come only from the word count. "le chat\n noir" has three
    // words, as the line break and space make one gap; "dort" is the fourth and turns the answer
    // to no.
    SimulatedLanguageRecognizer french;
    french.setDominantLanguage("fr");
    french.setHypotheses({{"fr", 1.0}});
    EXPECT_TRUE(TextPostProcessor::isProbablyEnglish("le chat\n noir", french));
    EXPECT_TRUE(TextPostProcessor::isProbablyEnglish("", french));
    EXPECT_TRUE(french.askedTexts().empty()) << "fewer than four words need no recognizer";
    EXPECT_FALSE(TextPostProcessor::isProbablyEnglish("le chat noir dort", french));
}

// In "Hello , world ,, again ,." the double comma becomes one, the comma before the full stop
// goes, and the spaces before the marks close. In "a .b" the space stays, because a letter follows
// the dot and it closes no word. "1st place" stays as it is when a capital is asked for: the
// search does not go on to the "s".
TEST(TextPostProcessorTests, TidyAppliesEachStepInTurn) {
    const struct {
        const char* name;
        const char* text;
        bool capitaliseStart;
        const char* expected;
    } cases[] = {
        {"runs of spaces and tabs", "a  b\t\tc \t d", false, "a b c d"},
        {"a single space or a line break stays", "a b\n\nc", false, "a b\n\nc"},
        {"repeated commas", "a,,b, ,c", false, "a,b,c"},
        {"a comma before a sentence end", "wait,. really,? yes, !", false, "wait. really? yes!"},
        {"spaces before closing punctuation", "Hello , world ; what ?", false,
         "Hello, world; what?"},
        {"punctuation not closing a word keeps its space", "a .b and x :y", false, "a .b and x :y"},
        {"white space and clause marks at the start", " \n, ; : hello", false, "hello"},
        {"the ends are trimmed", "  hi \n", false, "hi"},
        {"the whole example", "Hello , world ,, again ,.", false, "Hello, world, again."},
        {"capitalised", "hello", true, "Hello"},
        {"capitalised beyond ASCII", "\xC3\xA9lan", true, "\xC3\x89lan"},
        {"not asked to capitalise", "hello", false, "hello"},
        {"a digit first", "1st place", true, "1st place"},
        {"empty", "", true, ""},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(TextPostProcessor::tidy(entry.text, entry.capitaliseStart), entry.expected)
            << entry.name;
    }
}

// Numbers follow the order of holding, not the place in the text. "piece" takes 0, "Labor Party"
// 1, "Labor Gym" 2 and "Labor Day" 3, so number 3 stands before number 2 in the result. "Labor"
// itself comes last and finds nothing left.
TEST(ShieldTests, HoldsLongerPhrasesFirstAndNeverInsideAHeldPiece) {
    Shield shield;
    EXPECT_EQ(shield.hold("piece"), placeholder(0));
    // Longest first: "Labor" alone would take the words of both longer phrases. "Labor Day"
    // and "Labor Gym" are as long and keep their order.
    const std::string text = shield.protectPhrases(
        {"Labor", "Labor Gym", "Labor Day", "Labor Party"}, "labor party on labor day, Labor gym");
    EXPECT_EQ(text, placeholder(1) + " on " + placeholder(3) + ", " + placeholder(2));
    EXPECT_EQ(shield.held(),
              (std::vector<std::string>{"piece", "labor party", "Labor gym", "labor day"}));
    // restore() goes by number, so a placeholder may be moved or added after the holding, as
    // number 0 is here.
    EXPECT_EQ(shield.restore(text + " " + placeholder(0)),
              "labor party on labor day, Labor gym piece");

    Shield code;
    EXPECT_EQ(code.restore(code.protectCode("mail a@b.co or see http://x.org/a, then a.txt")),
              "mail a@b.co or see http://x.org/a, then a.txt");
    // The web address runs up to the next white space and takes the comma with it. The text still
    // comes back whole, because the comma is restored with the address.
    EXPECT_EQ(code.held(), (std::vector<std::string>{"a@b.co", "http://x.org/a,", "a.txt"}));
}

}  // namespace
}  // namespace talvoro::kit
