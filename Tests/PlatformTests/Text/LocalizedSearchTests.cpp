/*
 * Checks a search that ignores case by the rules of the given locale but keeps accents apart, over
 * a table of texts, searches, locales and expected answers.
 */
#include "Platform/Text/LocalizedSearch.h"

#include <gtest/gtest.h>

namespace {

using platform::text::localizedCaseInsensitiveContains;

TEST(LocalizedSearchTest, IgnoresCaseButNotAccentsFollowingTheLanguage) {
    const struct {
        const char* text;
        const char* search;
        const char* locale;
        bool found;
    } cases[] = {
        {"Meeting with Nadia", "NADIA", "en_US", true},
        {"Meeting with Nadia", "nadia ", "en_US", false},
        {"two words", " ", "en_US", true},
        {"oneword", " ", "en_US", false},
        {"Straße", "STRASSE", "de_DE", true},
        {"café", "CAFE", "fr_FR", false},
        {"café", "CAFÉ", "fr_FR", true},
        {"cafe\u0301", "CAFE\u0301", "fr_FR", true},
        {"İstanbul", "istanbul", "tr_TR", true},
        {"ISPARTA", "ısparta", "tr_TR", true},
        {"ISPARTA", "isparta", "tr_TR", false},
        {"ISPARTA", "isparta", "en_US", true},
        {"anything", "", "en_US", false},
        {"", "a", "en_US", false},
        {"line one\nline two", "ONE\nLINE", "en_US", true},
        {"bad \xFF bytes", "BYTES", "en_US", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(localizedCaseInsensitiveContains(c.text, c.search, c.locale), c.found)
            << '"' << c.text << "\" / \"" << c.search << "\" in " << c.locale;
    }
}

}  // namespace
