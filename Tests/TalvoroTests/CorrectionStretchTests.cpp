/*
 * Checks the text functions that find a pasted text in a field and follow it through later edits.
 * `normalize` gives texts a comparable form, `occurrences` and `nearestByEnd` choose among
 * repeated matches, and `locateStretch` records the chosen start with up to 24 units of context on
 * each side. `span` then cuts the stretch out of a later value between those contexts, so a
 * stretch has to be located before it can be cut. Positions are UTF-16 units, while the limit on
 * growth counts characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Text/UTF16.h"
#include "Talvoro/CorrectionStretch.h"

namespace talvoro::correction {
namespace {

using platform::text::utf16;
using platform::text::utf8;

struct NormalizeCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits.
    const char* name;
    std::u16string input;
    std::u16string expected;
};

class NormalizeTest : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeTest, GivesTheComparableForm) {
    // Compared as UTF-8, so that a failure prints readable text.
    EXPECT_EQ(utf8(normalize(GetParam().input)), utf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeTest,
    ::testing::Values(
        NormalizeCase{"plain", u"Hello there", u"Hello there"},
        NormalizeCase{"noBreakSpace", u"Hello\u00A0there", u"Hello there"},
        NormalizeCase{"curlySingleQuotes", u"\u2018it\u2019s\u2019", u"'it's'"},
        NormalizeCase{"curlyDoubleQuotes", u"\u201CHi\u201D", u"\"Hi\""},
        NormalizeCase{"zeroWidthAndByteOrderMarkGo", u"a\u200Bb\uFEFFc", u"abc"},
        NormalizeCase{"runsOfWhiteSpace", u"a \t\n\r b\u2003\u3000c", u"a b c"},
        NormalizeCase{"lineAndParagraphSeparators", u"a\u2028b\u2029c\u0085d", u"a b c d"},
        NormalizeCase{"zeroWidthInsideARunStillOneSpace", u"a \u200B b", u"a b"},
        NormalizeCase{"endsTrimmed", u" \t hello \n", u"hello"},
        NormalizeCase{"onlyWhiteSpace", u" \u00A0\t\n", u""}, NormalizeCase{"empty", u"", u""},
        NormalizeCase{"surrogatePairsKept", u"\U0001F600  \U0001F600", u"\U0001F600 \U0001F600"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(OccurrencesTest, SearchesAfterEachOccurrenceOrOneUnitOn) {
    // `aa` fits into `aaaa` at 0, 1 and 2. Without overlap the search goes on at 2 after the match
    // at 0, so 1 is left out.
    EXPECT_EQ(occurrences(u"aaaa", u"aa", false), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(occurrences(u"aaaa", u"aa", true), (std::vector<std::size_t>{0, 1, 2}));
    // An empty text has no occurrence, rather than one at each position.
    EXPECT_TRUE(occurrences(u"abc", u"", false).empty());
    EXPECT_TRUE(occurrences(u"abc", u"d", true).empty());
}

TEST(NearestByEndTest, TakesTheNearestEndAndTheEarlierOnATie) {
    // Occurrences of length 2 ending at 2, 6 and 10.
    const std::vector<std::size_t> starts{0, 4, 8};
    // The ends 2, 6 and 10 lie 5, 1 and 3 away from 7, so the start 4 wins. Measured by starts, 8
    // would have been nearer.
    EXPECT_EQ(nearestByEnd(starts, 2, 7), 4U);
    EXPECT_EQ(nearestByEnd(starts, 2, 8), 4U);  // ends 6 and 10 are as near: the earlier
    EXPECT_EQ(nearestByEnd(starts, 2, 100), 8U);
    EXPECT_EQ(nearestByEnd(starts, 2, 0), 0U);
}

TEST(LocateStretchTest, TakesTheOccurrenceNearestTheCursorOrElseTheLast) {
    const std::u16string value = u"Send it now. Then more text. Send it now. And the end.";
    const std::u16string original = u"Send it now.";
    // The first sentence ends at 12, exactly at the cursor, while the second ends at 41.
    const auto nearFirst = locateStretch(value, original, 12);
    ASSERT_TRUE(nearFirst);
    EXPECT_EQ(nearFirst->spanStart, 0U);
    EXPECT_EQ(nearFirst->left, u"");
    EXPECT_EQ(nearFirst->right, u" Then more text. Send it");

    // Without a cursor the last occurrence, at 29, is taken. Its left context begins 24 units
    // earlier, at 5, in the middle of the first sentence; the right one has only 13 units because
    // the field ends there.
    const auto last = locateStretch(value, original, std::nullopt);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->spanStart, 29U);
    EXPECT_EQ(last->left, u"it now. Then more text. ");
    EXPECT_EQ(last->right, u" And the end.");

    EXPECT_FALSE(locateStretch(value, u"absent", std::nullopt));
}

TEST(LocateStretchTest, ContextNeverSplitsASurrogatePair) {
    // 23 ASCII units and an emoji before the text: 24 units back falls inside the emoji.
    const std::u16string before = u"\U0001F600" + std::u16string(23, u'x');
    const std::u16string after = std::u16string(23, u'y') + u"\U0001F601";
    const std::u16string value = before + u"hello" + after;
    const auto stretch = locateStretch(value, u"hello", std::nullopt);
    ASSERT_TRUE(stretch);
    // The text starts at 25, so 24 units back is unit 1, the second half of the emoji. The context
    // begins at 2 instead and keeps 23 units; the right side is shortened in the same way.
    EXPECT_EQ(stretch->left, std::u16string(23, u'x'));
    EXPECT_EQ(stretch->right, std::u16string(23, u'y'));
    // With one unit less before the text the emoji fits whole.
    const std::u16string shorter = u"\U0001F600" + std::u16string(22, u'x') + u"hello";
    const auto whole = locateStretch(shorter, u"hello", std::nullopt);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->left, shorter.substr(0, 24));
}

struct SpanCase {
    const char* name;
    std::u16string pasted;  // located in `before`
    std::u16string before;  // the field when the paste was found
    std::u16string after;   // the field later
    // No value means that the stretch can no longer be cut out of `after`.
    std::optional<std::u16string> expected;
};

class SpanTest : public ::testing::TestWithParam<SpanCase> {};

TEST_P(SpanTest, CutsTheStretchBetweenTheContexts) {
    const SpanCase& c = GetParam();
    // Not const, because `span` may move the stretch's start. With no cursor given, the last
    // occurrence of `pasted` is the one followed.
    auto stretch = locateStretch(c.before, c.pasted, std::nullopt);
    ASSERT_TRUE(stretch);
    const std::optional<std::u16string> cut = span(*stretch, c.after);
    // Asserted first, so that `expected` is read below only where both hold a value.
    ASSERT_EQ(cut.has_value(), c.expected.has_value());
    if (cut) {
        EXPECT_EQ(utf8(*cut), utf8(*c.expected));
    }
}

// The rows on growth use 70 and 71 units: three times the ten pasted characters plus 40 is 70, the
// longest stretch still accepted.
const std::u16string longText(std::size_t units, char16_t unit) {
    return std::u16string(units, unit);
}

// The rows cover stretches that are found, contexts that are lost, which gives no value even where
// the pasted text is still there, and both sides of the limit on growth.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpanTest,
    ::testing::Values(SpanCase{"unchanged", u"hello world", u"Say: hello world. Bye",
                               u"Say: hello world. Bye", u"hello world"},
                      SpanCase{"edited", u"hello world", u"Say: hello world. Bye",
                               u"Say: hello, big world. Bye", u"hello, big world"},
                      SpanCase{"wholeField", u"hello world", u"hello world", u"hello there world",
                               u"hello there world"},
                      SpanCase{"trimmedOfSpaces", u"b", u"a b c", u"a   B   c", u"B"},
                      SpanCase{"leftContextGone", u"b", u"aaa b ccc", u"zzz b ccc", std::nullopt},
                      SpanCase{"rightContextGone", u"b", u"aaa b ccc", u"aaa b zzz", std::nullopt},
                      SpanCase{"fieldCleared", u"b", u"aaa b ccc", u"", std::nullopt},
                      SpanCase{"growsTo3TimesPlus40", u"abcdefghij", u"<abcdefghij>",
                               u"<" + longText(70, u'x') + u">", longText(70, u'x')},
                      SpanCase{"growsPast3TimesPlus40", u"abcdefghij", u"<abcdefghij>",
                               u"<" + longText(71, u'x') + u">", std::nullopt},
                      // Characters, not units: 71 emoji are 142 units and still too many, while 70
                      // combined letters of two units each are 70 characters and fit.
                      SpanCase{"limitCountsCharacters", u"abcdefghij", u"<abcdefghij>",
                               u"<" +
                                   [] {
                                       std::u16string text;
                                       for (int i = 0; i < 70; ++i) {
                                           text += u"e\u0301";
                                       }
                                       return text;
                                   }() +
                                   u">",
                               [] {
                                   std::u16string text;
                                   for (int i = 0; i < 70; ++i) {
                                       text += u"e\u0301";
                                   }
                                   return text;
                               }()}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(SpanTest, TakesTheLeftContextNearestTheLastStart) {
    // The left context occurs twice; the stretch follows the one that ends nearest to where
    // it was, and the start moves with it.
    const std::u16string before = u"one two. X one two. target end";
    auto stretch = locateStretch(before, u"target", std::nullopt);
    ASSERT_TRUE(stretch);
    const std::u16string after = u"one two. X one two. target2 end";
    const auto cut = span(*stretch, after);
    ASSERT_TRUE(cut);
    EXPECT_EQ(utf8(*cut), "target2");
    // The edit lies at the end of the stretch, so the start stays at 20, where `target` was in
    // `before`.
    EXPECT_EQ(stretch->spanStart, before.find(u"target"));
}

}  // namespace
}  // namespace talvoro::correction
