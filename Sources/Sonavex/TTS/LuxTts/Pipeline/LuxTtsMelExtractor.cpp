/*
 * Computes log-mel features of audio for LuxTTS. The samples are mirrored at both ends into a
 * reused buffer, and a spectrogram set up once with an HTK-style triangular filterbank turns that
 * buffer into a fixed number of frames. That number comes from the unpadded length, so padding
 * never adds frames.
 */
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsMelExtractor.h"

#include <algorithm>
#include <cmath>

#include "Sonavex/TTS/LuxTts/LuxTtsConstants.h"

namespace sonavex {

namespace {

namespace lux = LuxTtsConstants;

constexpr std::int64_t luxTtsEdge = lux::nFFT / 2;

// The HTK mel scale, on which 1000 Hz lies at about 1000 mel; htkHertz is its exact inverse, and
// the two must change together.
double htkMel(double hertz) {
    return 2595.0 * std::log10(1.0 + hertz / 700.0);
}

double htkHertz(double mel) {
    return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0);
}

const std::vector<std::vector<float>>& luxTtsFilterbank() {
    // Built on first use and then shared by each extractor; C++ makes this initialisation happen
    // once even with several threads.
    static const auto filterbank =
        LuxTtsMelExtractor::htkMelFilterbank(lux::nFFT, lux::nMels, lux::melSampleRate);
    return filterbank;
}

AudioMelSpectrogram::Configuration luxTtsSpectrogramConfiguration() {
    AudioMelSpectrogram::Configuration configuration;
    configuration.sampleRate = lux::melSampleRate;
    configuration.nMels = lux::nMels;
    configuration.nFFT = lux::nFFT;
    configuration.hopLength = lux::hopLength;
    configuration.winLength = lux::nFFT;
    configuration.preemph = 0.0f;
    configuration.logFloor = lux::logMelFloor;
    configuration.logFloorMode = AudioMelSpectrogram::LogFloorMode::clamped;
    configuration.windowPeriodic = true;
    // Filters are applied to magnitudes, not to their squares.
    configuration.magnitudePower = 1.0f;
    return configuration;
}

}  // namespace

LuxTtsMelExtractor::LuxTtsMelExtractor()
    : spectrogram_(luxTtsSpectrogramConfiguration(), luxTtsFilterbank()) {}

// Rounds to the nearest hop, halves upward: with a hop of 256, 127 samples give 0 frames, 128 give
// 1 and 768 give 3.
std::int64_t LuxTtsMelExtractor::frameCount(std::int64_t sampleCount) {
    return (sampleCount + lux::hopLength / 2) / lux::hopLength;
}

std::vector<float> LuxTtsMelExtractor::extract(std::span<const float> audio) {
    const auto frames = frameCount(static_cast<std::int64_t>(audio.size()));
    if (frames < 1) {
        return {};
    }
    // The buffer belongs to the object, so calls on one extractor must not overlap.
    mirrorPad(audio, padded_);
    auto features = spectrogram_.computeFlatTransposed(
        padded_, 0.0f, AudioMelSpectrogram::PaddingMode::prePadded, frames);
    // A member of a local is not moved implicitly on return; without the move the features would
    // be copied.
    return std::move(features.mel);
}

// Reflects around the end samples without repeating them. Audio too short to fill an edge repeats
// its far sample: with an edge of 4, a b c becomes c c c b, a b c, b a a a.
void LuxTtsMelExtractor::mirrorPad(std::span<const float> audio, std::vector<float>& padded) {
    const auto n = static_cast<std::int64_t>(audio.size());
    padded.resize(audio.size() + 2 * luxTtsEdge);
    // Without samples the clamped index below would be -1.
    if (n == 0) {
        std::fill(padded.begin(), padded.end(), 0.0f);
        return;
    }
    for (std::int64_t k = 0; k < luxTtsEdge; ++k) {
        padded[static_cast<std::size_t>(k)] =
            audio[static_cast<std::size_t>(std::min(n - 1, luxTtsEdge - k))];
        padded[static_cast<std::size_t>(n + luxTtsEdge + k)] =
            audio[static_cast<std::size_t>(std::max<std::int64_t>(0, n - 2 - k))];
    }
    std::copy(audio.begin(), audio.end(), padded.begin() + luxTtsEdge);
}

std::vector<std::vector<float>> LuxTtsMelExtractor::htkMelFilterbank(int nFFT, int nMels,
                                                                     int sampleRate) {
    const double nyquist = sampleRate / 2.0;
    const double topMel = htkMel(nyquist);
    std::vector<double> edges(static_cast<std::size_t>(nMels + 2));
    for (std::size_t j = 0; j < edges.size(); ++j) {
        // Edges are evenly spaced in mel, not hertz. Two more than the filters are needed, as
        // filter m rises from edge m to m + 1 and falls to m + 2.
        edges[j] = htkHertz(topMel * static_cast<double>(j) / static_cast<double>(nMels + 1));
    }
    const int bins = nFFT / 2 + 1;
    std::vector<std::vector<float>> weights(static_cast<std::size_t>(nMels),
                                            std::vector<float>(static_cast<std::size_t>(bins)));
    for (std::size_t m = 0; m < weights.size(); ++m) {
        for (int k = 0; k < bins; ++k) {
            const double hertz = nyquist * k / (bins - 1);
            const double rising = (hertz - edges[m]) / (edges[m + 1] - edges[m]);
            const double falling = (edges[m + 2] - hertz) / (edges[m + 2] - edges[m + 1]);
            // The lower slope wins and negatives become zero. For edges 100, 200 and 400 Hz, a bin
            // at 150 Hz has slopes 0.5 and 1.25 and gets 0.5; peaks reach 1, with no scaling by
            // filter width.
            const double weight = std::max(0.0, std::min(rising, falling));
            weights[m][static_cast<std::size_t>(k)] =
                std::isnan(weight) ? 0.0f : static_cast<float>(weight);
        }
    }
    return weights;
}

}  // namespace sonavex
