#include "Platform/Text/ASCIICharacters.h"

#include <gtest/gtest.h>

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/UnicodeProperties.h"

using namespace platform::text;

// Fast paths use these classes in place of the Unicode properties, so on every ASCII byte they
// must answer exactly as the properties do.
TEST(ASCIICharactersTest, AgreeWithTheUnicodePropertiesOnEveryASCIIByte) {
    for (char32_t scalar = 0; scalar < 0x80; ++scalar) {
        const char byte = static_cast<char>(scalar);
        EXPECT_EQ(isASCIILetter(byte), isLetter(scalar)) << int(scalar);
        EXPECT_EQ(isASCIILetter(byte), isAlphabetic(scalar)) << int(scalar);
        EXPECT_EQ(isASCIIDigit(byte), hasNumericType(scalar)) << int(scalar);
        EXPECT_EQ(isASCIIDigit(byte), generalCategory(scalar) == GeneralCategory::decimalNumber)
            << int(scalar);
        EXPECT_EQ(isASCIIWhiteSpace(byte), isWhiteSpace(scalar)) << int(scalar);
    }
}

TEST(ASCIICharactersTest, RejectEveryByteAboveASCII) {
    for (int value = 0x80; value < 0x100; ++value) {
        const char byte = static_cast<char>(value);
        EXPECT_FALSE(isASCIILetter(byte) || isASCIIDigit(byte) || isASCIIWhiteSpace(byte)) << value;
    }
}
