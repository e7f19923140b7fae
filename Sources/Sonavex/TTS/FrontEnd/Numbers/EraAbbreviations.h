#pragma once

#include <array>
#include <span>
#include <string_view>

// The abbreviations a writing writes after a year to name the era it is counted in («63 a. C.»,
// «14 d. C.», «63 av. J.-C.», «14 apr. J.-C.»), and the words each is said as, one table per
// language as data. NumberScanner.h says where the scanner takes one after an amount
// (Amount::eraAfter). Data only; any thread.
namespace sonavex::Numbers {

struct EraAbbreviation {
    // As written, its letter case and points as the writing sets them.
    std::string_view written;
    // The words said for it: «antes de Cristo», «après Jésus-Christ».
    std::string_view said;
};

struct EraAbbreviations {
    std::span<const EraAbbreviation> abbreviations;
    // The bytes the abbreviations start with: after most numbers none of them stands, and the
    // abbreviations are then not gone through.
    std::array<bool, 256> firstBytes{};
};

extern const EraAbbreviations spanishEraAbbreviations;
extern const EraAbbreviations frenchEraAbbreviations;

}  // namespace sonavex::Numbers
