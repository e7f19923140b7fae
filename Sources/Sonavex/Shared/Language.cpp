/*
 * Keeps one constant table of language, code and script and answers the lookups from it. The
 * enumeration's value is the row index, a compile-time check holds the two in step, and the list
 * of cases is built from the same rows.
 */
#include "Sonavex/Shared/Language.h"

#include <array>
#include <iterator>

namespace sonavex {

namespace {

struct LanguageInfo {
    Language language;
    // The raw value: toString returns it and fromString compares against it.
    std::string_view code;
    Script script;
};

// In the order of the enumeration.
constexpr LanguageInfo languages[] = {
    {Language::english, "en", Script::latin},       {Language::spanish, "es", Script::latin},
    {Language::french, "fr", Script::latin},        {Language::german, "de", Script::latin},
    {Language::italian, "it", Script::latin},       {Language::portuguese, "pt", Script::latin},
    {Language::romanian, "ro", Script::latin},      {Language::dutch, "nl", Script::latin},
    {Language::danish, "da", Script::latin},        {Language::swedish, "sv", Script::latin},
    {Language::finnish, "fi", Script::latin},       {Language::hungarian, "hu", Script::latin},
    {Language::estonian, "et", Script::latin},      {Language::latvian, "lv", Script::latin},
    {Language::lithuanian, "lt", Script::latin},    {Language::maltese, "mt", Script::latin},
    {Language::polish, "pl", Script::latin},        {Language::czech, "cs", Script::latin},
    {Language::slovak, "sk", Script::latin},        {Language::slovenian, "sl", Script::latin},
    {Language::croatian, "hr", Script::latin},      {Language::bosnian, "bs", Script::latin},
    {Language::russian, "ru", Script::cyrillic},    {Language::ukrainian, "uk", Script::cyrillic},
    {Language::belarusian, "be", Script::cyrillic}, {Language::bulgarian, "bg", Script::cyrillic},
    {Language::serbian, "sr", Script::cyrillic},    {Language::greek, "el", Script::greek},
};

// Built at compile time with static storage, so the span that allCases returns stays valid for the
// whole program.
constexpr auto allLanguages = [] {
    std::array<Language, std::size(languages)> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        cases[i] = languages[i].language;
    }
    return cases;
}();

// `info` looks a language up by its position in the table.
static_assert([] {
    // Stops the build when a row is out of place: with the spanish and french rows swapped, row 1
    // would hold value 2. The check covers the rows that exist, so a language added at the end of
    // the enumeration needs its row added too.
    for (std::size_t i = 0; i < std::size(languages); ++i) {
        if (static_cast<std::size_t>(languages[i].language) != i) {
            return false;
        }
    }
    return true;
}());

// There is no range check; the value must be a declared enumerator.
const LanguageInfo& info(Language language) {
    return languages[static_cast<std::size_t>(language)];
}

}  // namespace

template <>
std::span<const Language> allCases<Language>() {
    return allLanguages;
}

std::string_view toString(Language language) {
    return info(language).code;
}

Script script(Language language) {
    return info(language).script;
}

}  // namespace sonavex
