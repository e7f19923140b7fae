#pragma once

// Programmatic stand-ins for the Cohere encoder and cache-external decoder, honouring their
// tensors:
// - encoder: "input_features" float32 [1, 128, 3500] and "feature_length" int32 [1] to
//   "hidden_states" [1, S, 1280], whose first value is the feature length;
// - decoder: "input_id" and "position_id" int32 [1, 1], "encoder_hidden_states",
//   "cross_attention_mask", "attention_mask" (static [1, 1, 1, 108] or flexible) and the 16
//   caches "k_cache_i", "v_cache_i" [1, 8, 108, 128] in the declared cache type (float16,
//   float32, or undeclared) to "logits" [V] and "k_cache_i_out", "v_cache_i_out": copies of the
//   caches with the fed token written at its position, so the decoder reads the history back
//   from the caches it is given. The scores come from the script given the step and that
//   history.
// Each variation of the contract is an option; a log keeps what the decoder received.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "TestSupport/CallLog.h"

namespace testsupport::cohere {

using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using platform::ml::ProgrammaticModel;

struct EncoderOptions {
    std::int64_t sequenceLength = 438;
    bool output = true;
    std::optional<MLShape> shape{};
    // Runs at every pass before the encoder answers.
    std::function<void()> onEncode{};
};

// What the decoder saw at one step.
struct DecoderStep {
    std::int64_t token = 0;
    std::int64_t position = 0;
    // The ids read back from key cache 0 at positions 0 … position, this step's token last.
    std::vector<int> history;
    MLShape selfMaskShape;
    // How many self-attention and cross-attention positions are masked (−10000).
    std::int64_t selfMasked = 0;
    std::int64_t crossMasked = 0;
    MLMultiArrayDataType cacheType = MLMultiArrayDataType::float16;
    // The encoder output's first value.
    float hiddenFirst = 0;
};

using DecoderLog = CallLog<DecoderStep>;

struct DecoderOptions {
    // The declared type of the caches and masks; none declares them without a type.
    std::optional<MLMultiArrayDataType> cacheType = MLMultiArrayDataType::float16;
    bool staticMask = true;
    std::int64_t vocabularySize = 64;
    // The scores of a step from its position and the history it read back; by default 1 for
    // id 20 + position and 0 elsewhere.
    std::function<std::vector<float>(std::int64_t position, std::span<const int> history)> scores{};
    bool logits = true;
    // A layer whose updated key cache is missing, or given another shape.
    std::optional<int> missingCacheLayer{};
    std::optional<MLShape> cacheOutputShape{};
    std::shared_ptr<DecoderLog> log{};
    // Runs at every step before the decoder answers (a test may block here).
    std::function<void(std::int64_t position)> onStep{};
};

ProgrammaticModel scriptedCohereEncoder(EncoderOptions options = {});
ProgrammaticModel scriptedCohereDecoder(DecoderOptions options = {});

}  // namespace testsupport::cohere
