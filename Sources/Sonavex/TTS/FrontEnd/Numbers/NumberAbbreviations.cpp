/*
 * Keeps each language's abbreviations of "number" with the word said for them, and takes such an
 * abbreviation off an amount's form so that the number can be read alone. The second step uses no
 * table, as the form carries the abbreviation it was written with.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/NumberAbbreviations.h"

#include <array>

namespace sonavex::Numbers {

namespace number_abbreviations {
namespace {

// The ordinal indicator (º), the degree sign that is often typed for it (°), and a point before
// either or none.
constexpr auto english = std::to_array<std::string_view>({"No.", "NO.", "Nº", "N°"});
constexpr auto spanish = std::to_array<std::string_view>(
    {"n.º", "N.º", "nº", "Nº", "n.°", "N.°", "n°", "N°", "núm.", "Núm."});
constexpr auto french = std::to_array<std::string_view>({"n°", "N°", "nº", "Nº", "n.º", "N.º"});

}  // namespace
}  // namespace number_abbreviations

// The first and last members must come from the same array, or an abbreviation could end with a
// byte that is not marked.
const NumberAbbreviations englishNumberAbbreviations{number_abbreviations::english, "number",
                                                     endingBytes(number_abbreviations::english)};
const NumberAbbreviations spanishNumberAbbreviations{number_abbreviations::spanish, "número",
                                                     endingBytes(number_abbreviations::spanish)};
const NumberAbbreviations frenchNumberAbbreviations{number_abbreviations::french, "numéro",
                                                    endingBytes(number_abbreviations::french)};

std::optional<NumberForm> formPastNumberAbbreviation(const NumberForm& form) {
    const auto* amount = std::get_if<Amount>(&form.value);
    if (amount == nullptr || amount->numberAbbreviation.empty()) {
        return std::nullopt;
    }
    NumberForm number = form;
    // The size counts bytes: "nº" moves the start by 3, as º takes two in UTF-8.
    number.start += amount->numberAbbreviation.size();
    // Emptied so that this form, passed in again, gives none.
    std::get<Amount>(number.value).numberAbbreviation = {};
    return number;
}

}  // namespace sonavex::Numbers
