#pragma once

// Programmatic stand-ins for the Canary recognizer's four models, honouring their tensors:
// - preprocessor: "audio_signal" float32 [1, 240000] and "audio_length" int32 [1] to
//   "processed" [1, 128, 1501], holding the audio length and the window's first sample, and
//   "processed_length" [1] (1501);
// - encoder: "features" and "features_length" int32 [1] to "encoder" [1, 1024, T] (T 188),
//   hidden value 0 of every frame the window's first sample, value 1 the frame index, and an
//   optional "encoder_length" [1]; laid out hidden-first or, transposed, frame-first;
// - decoder: "input_ids" int32 [1, L] (declared with its L, or undeclared), "decoder_mask"
//   [1, L], "encoder_embeddings" [1, 188, 1024] and "encoder_mask" [1, 188] to "decoder"
//   [1, L, 1024], row i holding its id, i, the sums of both masks and the first context
//   value (the window's first sample);
// - projection: "hidden" [1, 1024] to "logits" [V], 1 for the token the script picks from the
//   window's first sample, the step (0 for the first token after the prompt) and the previous
//   token, 0 for the rest.
// Each variation of the contract is an option; a log keeps what the models received.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/ProgrammaticModels.h"

namespace testsupport::canary {

using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using platform::ml::ProgrammaticModel;

struct CanaryLog {
    void add(const char* what, std::vector<double> values);
    std::vector<std::vector<double>> of(const char* what) const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::vector<double>>> entries_;
};

struct CanaryScript {
    MLMultiArrayDataType outputType = MLMultiArrayDataType::float32;
    // Which output each model leaves out.
    bool processed = true;
    bool encoder = true;
    bool decoder = true;
    bool logits = true;
    std::optional<double> processedLength = 1501;
    // "encoder_length", when given.
    std::optional<double> encoderLength{};
    bool transposedEncoder = false;
    std::optional<MLShape> encoderShape{};
    std::optional<MLShape> decoderShape{};
    std::optional<MLShape> logitsShape{};
    // The decoder's declared sequence length; none declares "input_ids" without a shape.
    std::optional<std::int64_t> sequenceLength = 128;
    std::int64_t vocabularySize = 64;
    // The token of a step from the window's first sample, the step and the previous token.
    std::function<int(float window, std::int64_t step, std::int64_t previous)> token{};
    // Scores that are not numbers, for every step.
    bool nanLogits = false;
    std::shared_ptr<CanaryLog> log{};
};

ProgrammaticModel scriptedCanaryPreprocessor(const CanaryScript& script);
ProgrammaticModel scriptedCanaryEncoder(const CanaryScript& script);
ProgrammaticModel scriptedCanaryDecoder(const CanaryScript& script);
// `promptLength` tells the projection where the steps start.
ProgrammaticModel scriptedCanaryProjection(const CanaryScript& script, std::int64_t promptLength);

}  // namespace testsupport::canary
