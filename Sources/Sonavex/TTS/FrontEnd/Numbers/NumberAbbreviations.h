#pragma once

#include <array>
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
    // The bytes the abbreviations end with (endingBytes): before most numbers none of them
    // stands, and the abbreviations are then not gone through.
    std::array<bool, 256> endings{};
};

// Which bytes end one of the words, none of which is empty.
constexpr std::array<bool, 256> endingBytes(std::span<const std::string_view> words) {
    std::array<bool, 256> endings{};
    for (const std::string_view word : words) {
        endings[static_cast<unsigned char>(word.back())] = true;
    }
    return endings;
}

extern const NumberAbbreviations englishNumberAbbreviations;
extern const NumberAbbreviations spanishNumberAbbreviations;
extern const NumberAbbreviations frenchNumberAbbreviations;

// The form of the number alone, past the abbreviation before it, where the form is an amount
// written after one; none for any other form. A speller says its word, then reads this form.
std::optional<NumberForm> formPastNumberAbbreviation(const NumberForm& form);

}  // namespace sonavex::Numbers
