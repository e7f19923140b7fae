#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

// What the batch recognizer's model pass feeds its preprocessor and encoder, built from one
// window of 16 kHz mono samples. Pure apart from the shared array cache the window is taken
// from; safe from any thread.
namespace ModelPassInputs {

using FeatureList =
    std::vector<std::pair<std::string, std::shared_ptr<platform::ml::MLMultiArray>>>;

struct FrameAlignedAudio {
    std::vector<float> samples;
    std::int64_t frameAlignedLength = 0;
};

// "audio_signal" [1, n] float32, on loan from the shared array cache (the caller hands it
// back), and "audio_length" [1] int32: the actual length, else n.
std::shared_ptr<platform::ml::MLFeatureProvider> preparePreprocessorInput(
    std::span<const float> samples, std::optional<std::int64_t> actualLength = std::nullopt);

// A provider over the arrays; a later pair of one name replaces an earlier one.
std::shared_ptr<platform::ml::MLFeatureProvider> createFeatureProvider(const FeatureList& features);

// What a split encoder declares as input: the preprocessor's output when it has every input,
// else each input from that output or, failing it, from the preprocessor's own input.
// ASRError processingFailed names an input found in neither.
std::shared_ptr<platform::ml::MLFeatureProvider> prepareEncoderInput(
    const platform::ml::MLModel& encoder,
    const std::shared_ptr<platform::ml::MLFeatureProvider>& preprocessorOutput,
    const platform::ml::MLFeatureProvider& originalInput);

// The encoder input with "mel_length" declaring every frame of "mel" valid; the provider
// itself when it has no such pair of features.
std::shared_ptr<platform::ml::MLFeatureProvider> declaringFullMelLength(
    std::shared_ptr<platform::ml::MLFeatureProvider> encoderInput);

// Pads the samples with zeros to whole encoder frames when allowed and the padded window
// still fits 240,000 samples.
FrameAlignedAudio frameAlignedAudio(std::vector<float> samples, bool allowAlignment);

}  // namespace ModelPassInputs

}  // namespace sonavex
