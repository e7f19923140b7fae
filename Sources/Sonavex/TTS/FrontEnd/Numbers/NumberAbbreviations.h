#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// The abbreviations a writing writes the word "number" with before a number ("No. 41", «n.º 5»,
// «nº 5», «n° 3»), and the word each is said as, one table per language as data. NumberScanner.h
// says where the scanner takes one into an amount's form (Amount::numberAbbreviation). Pure; any
// thread.
namespace sonavex::Numbers {

struct NumberAbbreviations {
    // The abbreviations as written, in their letter case ("No.", not "no.", which a sentence
    // ends with as often).
    std::span<const std::string_view> written;
    // The word said for any of them: "number", «número», «numéro».
    std::string_view word;
};

extern const NumberAbbreviations englishNumberAbbreviations;
extern const NumberAbbreviations spanishNumberAbbreviations;
extern const NumberAbbreviations frenchNumberAbbreviations;

// The form of the number alone, past the abbreviation before it, where the form is an amount
// written after one; none for any other form. A speller says its word, then reads this form.
std::optional<NumberForm> formPastNumberAbbreviation(const NumberForm& form);

}  // namespace sonavex::Numbers
