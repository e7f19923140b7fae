/*
 * Checks the general category given for single scalars and the yes-or-no questions that group
 * categories into classes. The first test compares exact categories from a table, and the others
 * take members and near misses of each class, so that a category put in the wrong group shows.
 */
#include "Platform/Text/GeneralCategory.h"

#include <gtest/gtest.h>

#include <cstdint>

using platform::text::GeneralCategory;
using platform::text::generalCategory;

TEST(GeneralCategoryTest, NamesTheCategoryOfScalarsFromSeveralScripts) {
    // The last two entries are unassigned for different reasons: U+0378 lies within Unicode's
    // range but names no character, while 0x110000 is one past the last code point, U+10FFFF, and
    // must still get an answer.
    const std::pair<char32_t, GeneralCategory> cases[] = {
        {U'A', GeneralCategory::uppercaseLetter},
        {U'\u0436', GeneralCategory::lowercaseLetter},  // Cyrillic zhe
        {U'\u01C5', GeneralCategory::titlecaseLetter},
        {U'\u4E2D', GeneralCategory::otherLetter},
        {U'\u0301', GeneralCategory::nonspacingMark},
        {U'7', GeneralCategory::decimalNumber},
        {U'-', GeneralCategory::dashPunctuation},
        {U'(', GeneralCategory::openPunctuation},
        {U'\u3002', GeneralCategory::otherPunctuation},
        {U'+', GeneralCategory::mathSymbol},
        {U'\u20AC', GeneralCategory::currencySymbol},
        {U'\U0001F600', GeneralCategory::otherSymbol},
        {U' ', GeneralCategory::spaceSeparator},
        {U'\n', GeneralCategory::control},
        {U'\u200D', GeneralCategory::format},
        {U'\uE000', GeneralCategory::privateUse},
        {U'\u0378', GeneralCategory::unassigned},
        {char32_t{0x110000}, GeneralCategory::unassigned},
    };
    for (const auto& [scalar, category] : cases) {
        // The cast lets the stream print the scalar as a number, which it would not do for a
        // char32_t.
        EXPECT_EQ(generalCategory(scalar), category)
            << "U+" << std::hex << static_cast<std::uint32_t>(scalar);
    }
}

TEST(GeneralCategoryTest, GroupsTheCategoriesIntoTheirMajorClasses) {
    using platform::text::isLetter;
    using platform::text::isPunctuation;
    using platform::text::isSeparator;
    using platform::text::isSymbol;
    // A connector, an opening quotation mark and an ideographic full stop: three punctuation
    // categories, one class.
    EXPECT_TRUE(isPunctuation(U'_') && isPunctuation(U'\u00AB') && isPunctuation(U'\u3002'));
    EXPECT_FALSE(isPunctuation(U'+') || isPunctuation(U'a'));
    // One scalar from each of the four symbol categories: mathematical, currency, modifier and
    // other.
    EXPECT_TRUE(isSymbol(U'+') && isSymbol(U'\u20AC') && isSymbol(U'^') && isSymbol(U'\U0001F600'));
    EXPECT_FALSE(isSymbol(U'.') || isSymbol(U'7'));
    // Lower-case, title-case and modifier letters all count as letters; a combining mark, below,
    // does not.
    EXPECT_TRUE(isLetter(U'\u0436') && isLetter(U'\u01C5') && isLetter(U'\u02B0'));
    EXPECT_FALSE(isLetter(U'\u0301') || isLetter(U'7'));
    // Letters, marks and numbers of every kind; the word-start mark and punctuation are none.
    EXPECT_TRUE(platform::text::isAlphanumeric(U'a') && platform::text::isAlphanumeric(U'\u0301') &&
                platform::text::isAlphanumeric(U'\u0663') &&
                platform::text::isAlphanumeric(U'\u2162') &&
                platform::text::isAlphanumeric(U'\u00BD'));
    EXPECT_FALSE(platform::text::isAlphanumeric(U'\u2581') ||
                 platform::text::isAlphanumeric(U',') || platform::text::isAlphanumeric(U' '));
    EXPECT_TRUE(isSeparator(U' ') && isSeparator(U'\u2028') && isSeparator(U'\u2029'));
    // Tab and line feed are white space, yet their category is control, so a caller looking for
    // blanks cannot rely on separators alone.
    EXPECT_FALSE(isSeparator(U'\t') || isSeparator(U'\n'));
}

TEST(GeneralCategoryTest, TakesTheTabButNoLineBreakAsSpaceOrTab) {
    using platform::text::isSpaceOrTab;
    // The ideographic space, U+3000, counts because it is a space separator like the plain one.
    // The line separator U+2028 has a category of its own, and the zero-width space U+200B is a
    // format character, so both are refused.
    EXPECT_TRUE(isSpaceOrTab(U'\t') && isSpaceOrTab(U' ') && isSpaceOrTab(U'\u3000'));
    EXPECT_FALSE(isSpaceOrTab(U'\n') || isSpaceOrTab(U'\u2028') || isSpaceOrTab(U'\u200B'));
}
