#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseEras.h"

#include <array>

namespace sonavex::Numbers {

namespace japanese_eras {
namespace {

// Reiwa counts on: its years are bounded as a two-digit year is.
constexpr auto eras = std::to_array<ImperialEra>({
    {.letter = 'M', .name = "明治", .reading = "めいじ", .lastYear = 45},
    {.letter = 'T', .name = "大正", .reading = "たいしょう", .lastYear = 15},
    {.letter = 'S', .name = "昭和", .reading = "しょうわ", .lastYear = 64},
    {.letter = 'H', .name = "平成", .reading = "へいせい", .lastYear = 31},
    {.letter = 'R', .name = "令和", .reading = "れいわ", .lastYear = 99},
});

}  // namespace
}  // namespace japanese_eras

std::span<const ImperialEra> japaneseEras() {
    return japanese_eras::eras;
}

}  // namespace sonavex::Numbers
