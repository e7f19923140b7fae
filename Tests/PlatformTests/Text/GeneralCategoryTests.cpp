#include "Platform/Text/GeneralCategory.h"

#include <gtest/gtest.h>

#include <cstdint>

using platform::text::GeneralCategory;
using platform::text::generalCategory;

TEST(GeneralCategoryTest, NamesTheCategoryOfScalarsFromSeveralScripts) {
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
        EXPECT_EQ(generalCategory(scalar), category)
            << "U+" << std::hex << static_cast<std::uint32_t>(scalar);
    }
}
