/*
 * Checks the language list: its order, the code and script of its entries, and the lookup from a
 * code back to a language.
 */
#include "Sonavex/Shared/Language.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using sonavex::Language;
using sonavex::Script;

TEST(LanguageTest, AllCasesInOrderWithCodesAndScripts) {
    const auto languages = sonavex::allCases<Language>();
    ASSERT_EQ(languages.size(), 28u);
    EXPECT_EQ(languages.front(), Language::english);
    EXPECT_EQ(languages[22], Language::russian);
    EXPECT_EQ(languages.back(), Language::greek);

    std::string codes;
    std::set<std::string_view> distinct;
    int cyrillic = 0;
    for (const Language language : languages) {
        codes += std::string(toString(language)) + " ";
        distinct.insert(toString(language));
        // The comparison adds 1 for a match; the five are ru, uk, be, bg and sr.
        cyrillic += script(language) == Script::cyrillic;
    }
    EXPECT_EQ(
        codes,
        "en es fr de it pt ro nl da sv fi hu et lv lt mt pl cs sk sl hr bs ru uk be bg sr el ");
    // The set drops repeats, so 28 entries mean that no code is used twice.
    EXPECT_EQ(distinct.size(), 28u);
    EXPECT_EQ(cyrillic, 5);
    EXPECT_EQ(script(Language::serbian), Script::cyrillic);
    EXPECT_EQ(script(Language::bosnian), Script::latin);
    EXPECT_EQ(script(Language::greek), Script::greek);
}

TEST(LanguageTest, FromStringMatchesTheCodeExactly) {
    EXPECT_EQ(sonavex::fromString<Language>("el"), Language::greek);
    EXPECT_EQ(sonavex::fromString<Language>("mt"), Language::maltese);
    // The lookup wants the exact lower-case code: Greek is el, so neither its name nor gr finds
    // it.
    for (const char* notACode : {"EN", "En", "english", "greek", "", " en", "gr"}) {
        EXPECT_EQ(sonavex::fromString<Language>(notACode), std::nullopt) << notACode;
    }
}
