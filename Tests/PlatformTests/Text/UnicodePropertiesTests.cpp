#include "Platform/Text/UnicodeProperties.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Text/RegularExpression.h"
#include "Platform/Text/UnicodeScalars.h"

using namespace platform::text;

namespace {

struct PropertyCase {
    char32_t scalar;
    bool whiteSpace;
    bool alphabetic;
    bool numeric;
};

}  // namespace

TEST(UnicodePropertiesTest, ReadsWhiteSpaceAlphabeticAndNumericType) {
    const PropertyCase cases[] = {
        {U' ', true, false, false},      {U'\t', true, false, false},
        {U'\n', true, false, false},     {U'\r', true, false, false},
        {0x0085, true, false, false},   // next line
        {0x00A0, true, false, false},   // no-break space
        {0x2028, true, false, false},   // line separator
        {0x3000, true, false, false},   // ideographic space
        {0x200B, false, false, false},  // zero width space is a format character
        {U'a', false, true, false},      {U'Z', false, true, false},
        {0x00E9, false, true, false},   // é
        {0x0345, false, true, false},   // combining ypogegrammeni: a mark, yet alphabetic
        {0x0301, false, false, false},  // combining acute accent
        {0x2160, false, true, true},    // Roman numeral one: a letter number
        {U'7', false, false, true},      {0x0663, false, false, true},  // Arabic-Indic digit three
        {0x00BD, false, false, true},                                   // vulgar fraction one half
        {0x2460, false, false, true},                                   // circled digit one
        {0x4E09, false, true, true},                                    // CJK "three"
        {U'-', false, false, false},     {U'$', false, false, false},
        {0x110000, false, false, false},
    };
    for (const PropertyCase& c : cases) {
        EXPECT_EQ(isWhiteSpace(c.scalar), c.whiteSpace)
            << std::hex << static_cast<std::uint32_t>(c.scalar);
        EXPECT_EQ(isAlphabetic(c.scalar), c.alphabetic)
            << std::hex << static_cast<std::uint32_t>(c.scalar);
        EXPECT_EQ(hasNumericType(c.scalar), c.numeric)
            << std::hex << static_cast<std::uint32_t>(c.scalar);
    }
}

// The regular expressions' "\s" is ICU's White_Space set, read through another road: every
// scalar, not only the usual spaces, must answer alike.
TEST(UnicodePropertiesTest, WhiteSpaceAgreesWithTheRegularExpressionsSpaceClassOnEveryScalar) {
    std::string everyScalar;
    std::vector<char32_t> scalarAt;
    for (char32_t scalar = 0; scalar <= 0x10FFFF; ++scalar) {
        if (scalar >= 0xD800 && scalar <= 0xDFFF) {
            continue;
        }
        const std::string encoded = utf8(scalar);
        scalarAt.resize(everyScalar.size() + 1, 0);
        scalarAt[everyScalar.size()] = scalar;
        everyScalar += encoded;
    }
    std::set<char32_t> matched;
    for (const auto& match : RegularExpression("\\s").matches(everyScalar)) {
        matched.insert(scalarAt[match.range.offset]);
    }
    ASSERT_GE(matched.size(), 20u);
    std::size_t disagreements = 0;
    for (char32_t scalar = 0; scalar <= 0x10FFFF; ++scalar) {
        if (scalar >= 0xD800 && scalar <= 0xDFFF) {
            continue;
        }
        if (isWhiteSpace(scalar) != matched.contains(scalar) && ++disagreements <= 10) {
            ADD_FAILURE() << std::hex << static_cast<std::uint32_t>(scalar);
        }
    }
    EXPECT_EQ(disagreements, 0u);
    EXPECT_FALSE(isWhiteSpace(0x110000));
    EXPECT_FALSE(isWhiteSpace(0xFFFFFFFF));
}

TEST(UnicodePropertiesTest, ReadsTheCaseProperties) {
    EXPECT_TRUE(hasUppercaseProperty(U'A'));
    EXPECT_TRUE(hasUppercaseProperty(0x24B6));   // circled capital A, a symbol
    EXPECT_FALSE(hasUppercaseProperty(0x01C5));  // titlecase ǅ
    EXPECT_TRUE(isCased(0x01C5));
    EXPECT_TRUE(hasLowercaseProperty(U'a'));
    EXPECT_TRUE(hasLowercaseProperty(0x00DF));  // ß
    EXPECT_FALSE(isCased(U'1'));
    EXPECT_FALSE(isCased(0x05D0));  // Hebrew alef has no case
    EXPECT_FALSE(hasUppercaseProperty(0x110000));
}

TEST(UnicodePropertiesTest, ReadsTheEmojiProperties) {
    struct EmojiCase {
        char32_t scalar;
        bool emoji;
        bool presentation;
    };
    const EmojiCase cases[] = {
        {U'#', true, false},    {U'*', true, false},
        {U'7', true, false},    {0x00A9, true, false},  // copyright sign
        {0x1F600, true, true},                          // grinning face
        {0x231A, true, true},                           // watch
        {U'a', false, false},   {U'-', false, false},
        {0x2019, false, false}, {0x110000, false, false},
    };
    for (const EmojiCase& c : cases) {
        EXPECT_EQ(hasEmojiProperty(c.scalar), c.emoji) << std::hex << static_cast<int>(c.scalar);
        EXPECT_EQ(hasEmojiPresentation(c.scalar), c.presentation)
            << std::hex << static_cast<int>(c.scalar);
    }
}

TEST(UnicodePropertiesTest, ReadsTheValueOfADecimalDigitOfAnyScript) {
    struct DigitCase {
        char32_t scalar;
        std::optional<int> value;
    };
    const DigitCase cases[] = {
        {U'0', 0},
        {U'9', 9},
        {0x0667, 7},             // Arabic-Indic seven
        {0x096D, 7},             // Devanagari seven
        {0xFF17, 7},             // full-width seven
        {0x1D7D7, 9},            // mathematical bold nine, outside the first plane
        {0x00B2, std::nullopt},  // superscript two: a digit, not a decimal one
        {0x2460, std::nullopt},  // circled one
        {0x4E94, std::nullopt},  // CJK "five"
        {0x2164, std::nullopt},  // Roman numeral five
        {U'a', std::nullopt},
        {U'.', std::nullopt},
        {0x110000, std::nullopt},
    };
    for (const DigitCase& c : cases) {
        EXPECT_EQ(decimalDigitValue(c.scalar), c.value) << std::hex << static_cast<int>(c.scalar);
    }
}

TEST(UnicodePropertiesTest, ReadsTheDiacriticProperty) {
    struct DiacriticCase {
        char32_t scalar;
        bool diacritic;
    };
    const DiacriticCase cases[] = {
        {0x0301, true},  // combining acute accent
        {0x0303, true},  // combining tilde
        {0x0308, true},  // combining diaeresis
        {0x0327, true},  // combining cedilla
        {0x00B4, true},  // spacing acute accent
        {U'^', true},      {U'`', true},
        {0x034F, false},  // combining grapheme joiner: a nonspacing mark without the property
        {0x00E9, false},  // é is a letter
        {U'a', false},     {U'\'', false},
        {0x110000, false},
    };
    for (const DiacriticCase& c : cases) {
        EXPECT_EQ(isDiacritic(c.scalar), c.diacritic) << std::hex << static_cast<int>(c.scalar);
    }
}
