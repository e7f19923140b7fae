#pragma once

#include <span>
#include <string_view>

#include "Sonavex/ModelNames/EnumCases.h"

namespace sonavex {

// The writing systems of the languages a recognizer can be asked for.
enum class Script { latin, cyrillic, greek };

// The languages a caller may ask the recognizer for; the raw value is the ISO 639-1 code.
enum class Language {
    english,
    spanish,
    french,
    german,
    italian,
    portuguese,
    romanian,
    dutch,
    danish,
    swedish,
    finnish,
    hungarian,
    estonian,
    latvian,
    lithuanian,
    maltese,
    polish,
    czech,
    slovak,
    slovenian,
    croatian,
    bosnian,
    russian,
    ukrainian,
    belarusian,
    bulgarian,
    serbian,
    greek,
};

template <>
std::span<const Language> allCases<Language>();

// The two-letter code, such as "en"; `fromString<Language>` reads it back (case-sensitive).
std::string_view toString(Language language);

Script script(Language language);

}  // namespace sonavex
