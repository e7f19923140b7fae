/*
 * Builds deterministic test audio in which each known word is a sine at the frequency its mel band
 * weighs most. The word picks a band, the band's filter in a freshly built filterbank gives the
 * hertz, and the tones and gaps are appended in sentence order before noise covers the whole
 * buffer. The word times follow from that fixed layout alone, so they need no audio.
 */
#include "SonavexTestSupport/StandInSpeech.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

#include "Sonavex/Shared/LogMelFeatures.h"

namespace testsupport::standin {

namespace {

// The mel band of each word among the transducer's 128 (the script's WORD_BANDS).
int bandOf(std::string_view word) {
    // These must name the same words as the header's list, because a word missing here throws.
    constexpr std::pair<std::string_view, int> bands[] = {
        {"hello", 24}, {"brave", 44}, {"new", 64}, {"world", 84}};
    for (const auto& [known, band] : bands) {
        if (known == word) {
            return band;
        }
    }
    throw std::invalid_argument("the stand-ins do not know \"" + std::string(word) + "\"");
}

// The frequency at the peak of the band's filter.
double centreHertz(int band) {
    const auto filterbank =
        sonavex::AudioMelSpectrogram::createMelFilterbank(512, 128, 16000, 0, 8000);
    const auto& weights = filterbank[static_cast<std::size_t>(band)];
    const auto peak = std::max_element(weights.begin(), weights.end()) - weights.begin();
    // A bin of the 512-point transform is 16000 / 512 = 31.25 Hz wide, so a peak at bin 20 gives
    // 625 Hz. The result is a frequency in hertz and holds for other output rates too.
    return static_cast<double>(peak) * 16000 / 512;
}

}  // namespace

double wordStart(std::size_t index) {
    return 1.0 + static_cast<double>(index);
}

std::vector<float> say(std::string_view sentence, double sampleRate) {
    const auto second = static_cast<std::size_t>(sampleRate);
    std::vector<float> samples(second, 0.0f);
    std::string_view rest = sentence;
    while (!rest.empty()) {
        // Words are split at single spaces, so a doubled space yields an empty word, which throws.
        const auto space = rest.find(' ');
        const double hertz = centreHertz(bandOf(rest.substr(0, space)));
        for (std::size_t i = 0; i < second / 2; ++i) {
            samples.push_back(
                static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * hertz *
                                                  static_cast<double>(i) / sampleRate)));
        }
        samples.insert(samples.end(), second / 2, 0.0f);
        rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    }
    samples.insert(samples.end(), second / 2, 0.0f);
    // The fixed seed makes repeated calls with the same arguments return identical samples.
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.003f);
    for (auto& sample : samples) {
        sample += noise(random);
    }
    return samples;
}

}  // namespace testsupport::standin
