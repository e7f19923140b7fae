/*
 * Exercises a regular expression class with ICU syntax whose matches are given as byte offsets and
 * lengths in the searched UTF-8 text. A pattern is compiled once by the constructor, which throws
 * if it is malformed, and the const object is then searched, also by several threads together. The
 * tests go from plain matching to ranges, capture groups, empty matches, escaping and template
 * replacement, and end with megabyte inputs. Many of them use accented letters or broken UTF-8,
 * since there a count of characters or UTF-16 units differs from a count of bytes.
 */
#include "Platform/Text/RegularExpression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using platform::text::RegularExpression;
using platform::text::UTF8Range;

namespace {

// The texts of every match, cut from the searched text by its byte ranges.
std::vector<std::string> matchedTexts(const RegularExpression& expression,
                                      const std::string& text) {
    std::vector<std::string> texts;
    for (const auto& match : expression.matches(text)) {
        texts.push_back(text.substr(match.range.offset, match.range.length));
    }
    return texts;
}

TEST(RegularExpressionTest, FindsWhatTheICUSyntaxDescribes) {
    struct Case {
        const char* name;
        const char* pattern;
        bool caseInsensitive;
        std::string text;
        std::vector<std::string> expected;
    };
    // In the look-around case "1cat" drops out because the look-behind bars digits as well as
    // letters, while "cat." stays because a full stop is neither. In the separator case
    // "blueharbour" drops out because the class must match at least once. The last case shows that
    // an empty text still holds one empty match.
    const Case cases[] = {
        {"letters of any script",
         R"(\p{L}+)",
         false,
         "Zoë, 東京 & Ωmega 42",
         {"Zoë", "東京", "Ωmega"}},
        {"look-behind and look-ahead",
         R"((?<![\p{L}\p{N}])cat(?![\p{L}\p{N}]))",
         false,
         "cat concat cats cat. 1cat cat",
         {"cat", "cat", "cat"}},
        {"case-insensitive beyond ASCII",
         "élan",
         true,
         "ÉLAN, Élan and élan",
         {"ÉLAN", "Élan", "élan"}},
        {"case-sensitive by default", "élan", false, "ÉLAN, Élan and élan", {"élan"}},
        {"separators between words",
         R"(blue[\s,.-]+harbour)",
         true,
         "Blue Harbour, blue-harbour, blue, harbour, blueharbour",
         {"Blue Harbour", "blue-harbour", "blue, harbour"}},
        {"no match", "xyz", false, "abc", {}},
        {"empty text", "a*", false, "", {""}},
    };
    for (const auto& entry : cases) {
        const RegularExpression expression(entry.pattern,
                                           {.caseInsensitive = entry.caseInsensitive});
        EXPECT_EQ(matchedTexts(expression, entry.text), entry.expected) << entry.name;
    }
}

TEST(RegularExpressionTest, RangesAreBytesOfTheUTF8Text) {
    const std::string text = "naïve café, très café";
    const RegularExpression expression("café");
    const auto matches = expression.matches(text);
    ASSERT_EQ(matches.size(), 2u);
    // The ï takes two bytes, so the first "café" starts at byte 7, not 6, and its é makes it 5
    // bytes long.
    EXPECT_EQ(matches[0].range, (UTF8Range{7, 5}));
    EXPECT_EQ(matches[1].range, (UTF8Range{20, 5}));
    EXPECT_EQ(matches[1].range.end(), text.size());

    // Byte 8 lies inside the first "café", so the search finds the second. Its range still counts
    // from the start of the text, not from byte 8.
    const auto later = expression.firstMatch(text, 8);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->range, (UTF8Range{20, 5}));
    EXPECT_FALSE(expression.firstMatch(text, 21));
    // A start beyond the end of the text yields no match rather than an exception.
    EXPECT_FALSE(expression.firstMatch(text, text.size() + 1));
}

TEST(RegularExpressionTest, ReportsCaptureGroupsAndThoseThatTookNoPart) {
    const RegularExpression expression(R"((\p{Lu})(\p{Ll}+)(\d)?)");
    EXPECT_EQ(expression.captureGroupCount(), 3u);
    const auto matches = expression.matches("Ärger Zed9");
    ASSERT_EQ(matches.size(), 2u);
    // The groups leave out the whole match, so the first entry is group 1. The optional digit is
    // absent after "Ärger"; its entry stays as nullopt, which keeps group numbers and positions in
    // step.
    EXPECT_EQ(matches[0].groups, (std::vector<std::optional<UTF8Range>>{
                                     UTF8Range{0, 2}, UTF8Range{2, 4}, std::nullopt}));
    EXPECT_EQ(matches[1].groups, (std::vector<std::optional<UTF8Range>>{
                                     UTF8Range{7, 1}, UTF8Range{8, 2}, UTF8Range{10, 1}}));
}

TEST(RegularExpressionTest, EmptyMatchesMoveOnByOneCharacter) {
    const RegularExpression expression("x*");
    std::vector<UTF8Range> ranges;
    for (const auto& match : expression.matches("éxx")) {
        ranges.push_back(match.range);
    }
    // After the empty match at 0 the search steps over both bytes of é to 2, takes "xx", and then
    // finds one more empty match at the end, byte 4. A step of one byte would land inside the é.
    EXPECT_EQ(ranges, (std::vector<UTF8Range>{{0, 0}, {2, 2}, {4, 0}}));
}

TEST(RegularExpressionTest, AnEscapedLiteralMatchesOnlyItself) {
    for (const std::string literal : {"a.b", "C++", "(x)", "[y]", "{2}", "$5^", "a|b",
                                      "back\\slash", "50%-off", "#tag", "won't", "Zoë"}) {
        // The angle brackets around the literal show that the match takes exactly the literal and
        // nothing beside it.
        const RegularExpression expression(RegularExpression::escapedPattern(literal));
        EXPECT_EQ(matchedTexts(expression, "<" + literal + ">"), std::vector<std::string>{literal})
            << literal;
    }
    // Unescaped, the dot would match the x.
    EXPECT_TRUE(RegularExpression(RegularExpression::escapedPattern("a.b")).matches("axb").empty());
}

TEST(RegularExpressionTest, APatternThatDoesNotCompileIsRefusedWithItsReason) {
    for (const char* pattern : {"(unclosed", "[z-a]", "*", R"(\p{NoSuchProperty})"}) {
        try {
            RegularExpression expression(pattern);
            // Reached when the constructor did not throw. The failure is not fatal, so the
            // remaining patterns are still tried.
            ADD_FAILURE() << "compiled " << pattern;
        } catch (const std::invalid_argument& error) {
            // The message must carry both the pattern and the name of ICU's error code, so a
            // caller can tell which pattern failed and why.
            EXPECT_NE(std::string(error.what()).find(pattern), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("U_REGEX"), std::string::npos) << error.what();
        }
    }
}

TEST(RegularExpressionTest, IllFormedBytesKeepTheirPlaceInTheRanges) {
    // The byte FF never occurs in UTF-8. The literal is split because b is a hex digit and would
    // be drawn into the escape.
    const std::string text =
        "a\xFF"
        "b cat";
    const auto match = RegularExpression("cat").firstMatch(text);
    ASSERT_TRUE(match);
    // The bad byte counts as one: a, FF, b and the space fill 0 to 3. Counted as the three-byte
    // replacement character U+FFFD, it would push the match to 6.
    EXPECT_EQ(match->range, (UTF8Range{4, 3}));
}

TEST(RegularExpressionTest, AnchorsMatchEveryLineOnlyWhenAsked) {
    const std::string text = "ii. one\niii. two";
    EXPECT_EQ(RegularExpression(R"(^i+)").matches(text).size(), 1u);
    const auto lines = RegularExpression(R"(^i+)", {.anchorsMatchLines = true}).matches(text);
    ASSERT_EQ(lines.size(), 2u);
    // The first line fills bytes 0 to 6 and the newline is byte 7, so the second line begins at 8.
    EXPECT_EQ(lines[1].range, (UTF8Range{8, 3}));
}

TEST(RegularExpressionTest, OneCompiledExpressionServesSeveralThreads) {
    const RegularExpression expression(R"(\p{L}+)", {.caseInsensitive = true});
    std::vector<std::thread> threads;
    std::vector<std::size_t> counts(4);
    for (std::size_t index = 0; index < counts.size(); ++index) {
        threads.emplace_back([&, index] {
            for (int round = 0; round < 200; ++round) {
                // Each thread adds to its own element, so what is shared is the expression and the
                // constant input. With three words a round, 200 rounds give 600.
                counts[index] += expression.matches("one two three").size();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counts, std::vector<std::size_t>(4, 600));
}

TEST(RegularExpressionTest, MatchesFromLastVisitsTheSameMatchesBackwards) {
    const RegularExpression expression(R"(\d+)");
    const std::string text = "a1 b22 c333";
    std::vector<RegularExpression::Match> backwards = expression.matches(text);
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(expression.matchesFromLast(text), backwards);
    EXPECT_EQ(expression.matchesFromLast(text).front().range, (UTF8Range{8, 3}));
    EXPECT_TRUE(expression.matchesFromLast("none").empty());

    // Replacing from the last match keeps the earlier ranges valid.
    std::string replaced = text;
    // Going forwards, turning "22" into "#" would shorten the text by one and leave the range of
    // "333", at byte 8, pointing one byte too far.
    for (const auto& match : expression.matchesFromLast(text)) {
        replaced.replace(match.range.offset, match.range.length, "#");
    }
    EXPECT_EQ(replaced, "a# b# c#");
}

TEST(RegularExpressionTest, ReplacingMatchesExpandsTheTemplate) {
    struct Case {
        const char* name;
        const char* pattern;
        std::string text;
        const char* replacement;
        std::string expected;
    };
    // The template takes $0 as the whole match and $n as a group. A group that took no part
    // expands to nothing, so "y" becomes "[]". Digits are read only as far as they name an
    // existing group: with one group, "$10" is group 1 followed by a literal 0.
    const Case cases[] = {
        {"a group", R"(,\s*([.!?]))", "wait, . now,? yes", "$1", "wait. now? yes"},
        {"the whole match", R"(\d+)", "a1 b22", "<$0>", "a<1> b<22>"},
        {"an empty replacement", R"(^[\s,;:]+)", " ,; hello", "", "hello"},
        {"a group that took no part", R"((x)|y)", "xy", "[$1]", "[x][]"},
        {"an escaped dollar and backslash", "a", "a", R"(\$1\\)", R"($1\)"},
        {"a lone dollar is itself", "a", "ab", "$", "$b"},
        {"as many digits as name a group", "(a)", "a", "$10", "a0"},
        {"no match", "z", "abc", "$0$0", "abc"},
        {"look-ahead at the end", R"( +([,.;:!?]+)(?=\s|$))", "a , b .", "$1", "a, b."},
        {"ill-formed bytes are kept", "b",
         "a\xFF"
         "b\xC3",
         "c",
         "a\xFF"
         "c\xC3"},
        {"beyond ASCII", R"(\p{L}+)", "Zo\xC3\xAB, 42", "<$0>", "<Zo\xC3\xAB>, 42"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(RegularExpression(entry.pattern).replacingMatches(entry.text, entry.replacement),
                  entry.expected)
            << entry.name;
    }
    // A template that names a group the pattern lacks is an error, unlike a group that exists but
    // took no part.
    EXPECT_THROW((void)RegularExpression("a").replacingMatches("a", "$1"), std::invalid_argument);
}

TEST(RegularExpressionTest, TextInRangeRefusesRangesThatCutACharacter) {
    const std::string text =
        "a\xC3\xA9"
        "b";  // "aéb", é of two bytes
    EXPECT_EQ(platform::text::textInRange(text, {0, 1}), "a");
    EXPECT_EQ(platform::text::textInRange(text, {1, 2}), "\xC3\xA9");
    // An empty range at the very end, offset 4 of 4 bytes, is valid; offset 5 below is not.
    EXPECT_EQ(platform::text::textInRange(text, {4, 0}), "");
    // Starts on the second byte of é. The next range ends between its two bytes, and the one after
    // runs past the end of the text.
    EXPECT_EQ(platform::text::textInRange(text, {2, 1}), std::nullopt);
    EXPECT_EQ(platform::text::textInRange(text, {0, 2}), std::nullopt);
    EXPECT_EQ(platform::text::textInRange(text, {3, 2}), std::nullopt);
    EXPECT_EQ(platform::text::textInRange(text, {5, 0}), std::nullopt);
    // A stray continuation byte is a character of its own, and so is a lead byte without its
    // continuation.
    const std::string illFormed =
        "a\x80"
        "b\xC3";
    EXPECT_EQ(platform::text::textInRange(illFormed, {1, 1}), "\x80");
    EXPECT_EQ(platform::text::textInRange(illFormed, {3, 1}), "\xC3");
}

TEST(RegularExpressionTest, SearchesAMegabyteRunWithoutRunningOutOfStack) {
    const std::string digits(1 << 20, '7');
    // The digits take the whole run and the pattern then wants a dot that never comes, so the
    // engine has to give back digits before it can report no match.
    const auto found = RegularExpression(R"(^([0-9]+)\.([0-9]+)$)").firstMatch(digits);
    EXPECT_FALSE(found);
    // The look-arounds allow a match only where the run begins and ends, so the result is one
    // match, not several pieces.
    const auto run = RegularExpression(R"((?<![0-9])([0-9]+)(?![0-9]))").matches(digits);
    ASSERT_EQ(run.size(), 1u);
    EXPECT_EQ(run[0].range.length, digits.size());

    // Loops that keep a backtracking frame per pass, which ICU's default limit of 8 MB fails
    // within a megabyte.
    std::string thousands = "1";
    // Adds about 262,000 groups of a comma and three digits, each one a pass of the repeated group
    // in the pattern below.
    while (thousands.size() < (1u << 20)) {
        thousands += ",000";
    }
    thousands += ".5";
    std::string commas;
    while (commas.size() < (1u << 20)) {
        commas += ", ";
    }
    // The closing comma lets the last pass of (\s*,)+ finish, so the match can reach the end of
    // the text.
    commas += ",";
    struct Case {
        const char* name;
        const char* pattern;
        std::string text;
    };
    const Case cases[] = {
        {"counted repeat", R"([ \t]{2,})", std::string(1 << 20, ' ')},
        {"repeated group", R"(^([0-9]{1,3}(?:,[0-9]{3})++)\.([0-9]++)$)", thousands},
        {"repeated group with a loop inside", R"(,(\s*,)+)", commas},
    };
    for (const auto& entry : cases) {
        const auto matches = RegularExpression(entry.pattern).matches(entry.text);
        // Stops the test here if there is no match, since the next line reads element 0.
        ASSERT_EQ(matches.size(), 1u) << entry.name;
        // The one match must cover the whole text; a search cut short by a limit could not give
        // this range.
        EXPECT_EQ(matches[0].range, (UTF8Range{0, entry.text.size()})) << entry.name;
    }
}

}  // namespace
