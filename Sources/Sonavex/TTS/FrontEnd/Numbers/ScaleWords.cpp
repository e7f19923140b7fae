#include "Sonavex/TTS/FrontEnd/Numbers/ScaleWords.h"

#include <array>

namespace sonavex::Numbers {

namespace scale_words {
namespace {

constexpr auto english = std::to_array<ScaleWord>({
    {"thousand", Scale::thousand},
    {"million", Scale::million},
    {"billion", Scale::billion},
    {"trillion", Scale::trillion},
    {"quadrillion", Scale::quadrillion},
    {"quintillion", Scale::quintillion},
});

// A billón is a million millions; a thousand millions is «mil millones» or a «millardo».
constexpr auto spanish = std::to_array<ScaleWord>({
    {"mil", Scale::thousand},
    {"millón", Scale::million},
    {"millones", Scale::million},
    {"mil millones", Scale::billion},
    {"millardo", Scale::billion},
    {"millardos", Scale::billion},
    {"billón", Scale::trillion},
    {"billones", Scale::trillion},
    {"mil billones", Scale::quadrillion},
    {"trillón", Scale::quintillion},
    {"trillones", Scale::quintillion},
});

// A milliard is a thousand millions, a billion a million millions.
constexpr auto french = std::to_array<ScaleWord>({
    {"mille", Scale::thousand},
    {"million", Scale::million},
    {"millions", Scale::million},
    {"milliard", Scale::billion},
    {"milliards", Scale::billion},
    {"billion", Scale::trillion},
    {"billions", Scale::trillion},
    {"billiard", Scale::quadrillion},
    {"billiards", Scale::quadrillion},
    {"trillion", Scale::quintillion},
    {"trillions", Scale::quintillion},
});

// 兆 is left out: a million in the sciences, a million millions in Taiwan.
constexpr auto mandarin = std::to_array<ScaleWord>({
    {"千", Scale::thousand},
    {"万", Scale::tenThousand},
    {"萬", Scale::tenThousand},
    {"百万", Scale::million},
    {"百萬", Scale::million},
    {"千万", Scale::tenMillion},
    {"千萬", Scale::tenMillion},
    {"亿", Scale::hundredMillion},
    {"億", Scale::hundredMillion},
    {"万亿", Scale::trillion},
    {"萬億", Scale::trillion},
});

// The letter Chinese writes informally for 万 right after a number ("粉丝300w", "月薪2w"), and the
// particles after it: 了 ends a phrase, 多 counts past the number, 左右 and 以上 bound it as they
// bound any count ("年薪80w左右", "100w以上").
constexpr auto mandarinLetters = std::to_array<ScaleWord>({
    {"w", Scale::tenThousand},
});
constexpr auto mandarinParticles = std::to_array<std::string_view>({"了", "多", "左右", "以上"});

constexpr auto japanese = std::to_array<ScaleWord>({
    {"千", Scale::thousand},
    {"万", Scale::tenThousand},
    {"百万", Scale::million},
    {"千万", Scale::tenMillion},
    {"億", Scale::hundredMillion},
    {"兆", Scale::trillion},
});

template <std::size_t count>
constexpr ScaleWords tableOf(const std::array<ScaleWord, count>& words,
                             std::span<const ScaleWord> lettersAfterNumber = {},
                             std::span<const std::string_view> particlesAfterLetters = {}) {
    std::uint32_t letters = 0;
    for (const ScaleWord& word : words) {
        if (!word.written.empty() && word.written.front() >= 'a' && word.written.front() <= 'z') {
            letters |= 1U << (word.written.front() - 'a');
        }
    }
    return {words, letters, lettersAfterNumber, particlesAfterLetters};
}

}  // namespace
}  // namespace scale_words

constexpr ScaleWords englishScaleWords = scale_words::tableOf(scale_words::english);
constexpr ScaleWords spanishScaleWords = scale_words::tableOf(scale_words::spanish);
constexpr ScaleWords frenchScaleWords = scale_words::tableOf(scale_words::french);
constexpr ScaleWords mandarinScaleWords = scale_words::tableOf(
    scale_words::mandarin, scale_words::mandarinLetters, scale_words::mandarinParticles);
constexpr ScaleWords japaneseScaleWords = scale_words::tableOf(scale_words::japanese);

}  // namespace sonavex::Numbers
