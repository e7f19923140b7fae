#include "Sonavex/TTS/FrontEnd/Numbers/EraAbbreviations.h"

namespace sonavex::Numbers {

namespace era_abbreviations {
namespace {

// Which bytes start one of the abbreviations.
template <std::size_t count>
constexpr std::array<bool, 256> firstBytesOf(const std::array<EraAbbreviation, count>& eras) {
    std::array<bool, 256> firsts{};
    for (const EraAbbreviation& era : eras) {
        firsts[static_cast<unsigned char>(era.written.front())] = true;
    }
    return firsts;
}

// With a blank between the letters or none, and with «de» («a. de C.»).
constexpr auto spanish = std::to_array<EraAbbreviation>({
    {"a. C.", "antes de Cristo"},
    {"a.C.", "antes de Cristo"},
    {"a. de C.", "antes de Cristo"},
    {"a. de J. C.", "antes de Jesucristo"},
    {"d. C.", "después de Cristo"},
    {"d.C.", "después de Cristo"},
    {"d. de C.", "después de Cristo"},
    {"d. de J. C.", "después de Jesucristo"},
});

// With the hyphen of «J.-C.» or without it.
constexpr auto french = std::to_array<EraAbbreviation>({
    {"av. J.-C.", "avant Jésus-Christ"},
    {"av. J.-C", "avant Jésus-Christ"},
    {"av. J.C.", "avant Jésus-Christ"},
    {"av. J-C", "avant Jésus-Christ"},
    {"apr. J.-C.", "après Jésus-Christ"},
    {"apr. J.-C", "après Jésus-Christ"},
    {"apr. J.C.", "après Jésus-Christ"},
    {"apr. J-C", "après Jésus-Christ"},
    {"ap. J.-C.", "après Jésus-Christ"},
});

}  // namespace
}  // namespace era_abbreviations

const EraAbbreviations spanishEraAbbreviations{
    era_abbreviations::spanish, era_abbreviations::firstBytesOf(era_abbreviations::spanish)};
const EraAbbreviations frenchEraAbbreviations{
    era_abbreviations::french, era_abbreviations::firstBytesOf(era_abbreviations::french)};

}  // namespace sonavex::Numbers
