#include "Platform/Text/CaseMapping.h"

#include <gtest/gtest.h>

using platform::text::lowercased;

TEST(CaseMappingTest, LowercasesEveryScriptWithTheFullMapping) {
    struct Case {
        const char* text;
        const char* lower;
    };
    const Case cases[] = {
        {"The THE the 4G", "the the the 4g"},
        {"", ""},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},                // Été
        {"\xD0\x9C\xD0\xB8\xD1\x80", "\xD0\xBC\xD0\xB8\xD1\x80"},  // Мир
        {"\xC4\xB0", "i\xCC\x87"},                                 // İ: two scalars
        {"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"},                  // ΟΣ: final sigma
        {"\xE2\x96\x81Hello", "\xE2\x96\x81hello"},                // the word mark stays
        {"x\xFF", "x\xEF\xBF\xBD"},                                // ill-formed byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lowercased(c.text), c.lower) << c.text;
    }
}

TEST(CaseMappingTest, LowercasesOnlyTheASCIILettersWhenAskedForASCII) {
    using platform::text::lowercasedASCII;
    EXPECT_EQ(lowercasedASCII("Text/HTML; Charset=UTF-8 [@Z`]"), "text/html; charset=utf-8 [@z`]");
    // Other bytes stay as they are, well-formed or not.
    EXPECT_EQ(lowercasedASCII("\xC3\x89T\xC3\x89 x\xFF"), "\xC3\x89t\xC3\x89 x\xFF");
}

TEST(CaseMappingTest, UppercasesWithTheFullMapping) {
    using platform::text::uppercased;
    struct Case {
        const char* text;
        const char* upper;
    };
    const Case cases[] = {
        {"hello World 4g", "HELLO WORLD 4G"},
        {"", ""},
        {"é", "É"},
        {"ß", "SS"},  // one character becomes two
        {"ŉ", "ʼN"},  // so does this one
        {"ǆ", "Ǆ"},   // the upper-case form, not the title-case ǅ
        {"i", "I"},   // no Turkish dotted capital
        {"мир", "МИР"},
        {"x\xFF", "X\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uppercased(c.text), c.upper) << c.text;
    }
}

TEST(CaseMappingTest, TellsTheCaseOfOneCharacter) {
    using platform::text::isLowercaseCharacter;
    using platform::text::isUppercaseCharacter;
    struct Case {
        const char* character;
        bool upper;
        bool lower;
    };
    const Case cases[] = {
        {"A", true, false},       {"a", false, true},  {"É", true, false},
        {"E\u0301", true, false},                       // a capital with a combining accent
        {"e\u0301", false, true}, {"ǅ", false, false},  // title case is neither
        {"Ⓐ", true, false},                             // a cased symbol
        {"𝐀", true, false},  // mathematical bold capital: no lower-case form
        {"ß", false, true},       {"1", false, false}, {"-", false, false},
        {"東", false, false},     {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isUppercaseCharacter(c.character), c.upper) << c.character;
        EXPECT_EQ(isLowercaseCharacter(c.character), c.lower) << c.character;
    }
}
