/*
 * Computes a chunk's log-mel features with the settings of frontEnd, then transposes them into a
 * newly made array for each call.
 */
#include "Sonavex/ASR/Parakeet/Streaming/NemotronMelExtractor.h"

#include "Platform/DSP/Transpose.h"

namespace sonavex {

AudioMelSpectrogram::Configuration NemotronMelExtractor::frontEnd(std::int64_t nMels) {
    return {
        .sampleRate = 16000,
        .nMels = nMels,
        .nFFT = 512,
        .hopLength = hopLength,
        .winLength = 400,
        .preemph = 0.97f,
        .padTo = 1,
        .logFloor = 5.9604645e-8f,
        .logFloorMode = AudioMelSpectrogram::LogFloorMode::additive,
        .windowPeriodic = false,
    };
}

// The settings come from the parameter, not from nMels_, because mel_ is declared first and so is
// initialised before nMels_ has a value.
NemotronMelExtractor::NemotronMelExtractor(int nMels) : mel_(frontEnd(nMels)), nMels_(nMels) {}

std::shared_ptr<platform::ml::MLMultiArray> NemotronMelExtractor::melSpectrogram(
    std::span<const float> samples) {
    const auto features =
        mel_.computeFlatTransposed(samples, 0.0f, AudioMelSpectrogram::PaddingMode::center);
    // The frame count comes from the result: 17,920 samples give floor(18,032 / 160) + 1 = 113,
    // one more than their 112 hops.
    const std::int64_t frames = features.numFrames;
    auto array = platform::ml::MLMultiArray::make({1, nMels_, frames},
                                                  platform::ml::MLMultiArrayDataType::float32);
    // Frame-major rows of nMels values become band-major rows of `frames` values.
    const auto rows = static_cast<std::size_t>(frames);
    const auto bands = static_cast<std::size_t>(nMels_);
    // With 128 bands and 113 frames, band 3 of frame 2 moves from index 2 × 128 + 3 = 259 to 3 ×
    // 113 + 2 = 341.
    platform::dsp::transpose(features.mel, rows, bands, bands,
                             std::span<float>(array->data<float>(), rows * bands), rows);
    return array;
}

}  // namespace sonavex
