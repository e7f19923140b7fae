#pragma once

// Programmatic stand-ins for the Core ML models of a Pocket language pack, honouring their
// tensors; none computes speech. Caches, positions and states come back zero-filled (positions
// advanced by the rows fed), so a store or a loader can load, describe and run them.
//
// - Conditioner, discoverable ("cond_prefill"): "cache{i}" float32 [2, 1, 512, 16, 64],
//   "position{i}" [1], "conditioning" [1, 1, 1024] or [1, 256, 1024], optional "valid_len" [1]
//   to the cache outputs "new_cache_{2i+1}" and the position outputs "new_pos_{i}".
// - Flow-LM step, discoverable ("flowlm_step"): the same caches and positions with "sequence"
//   [1, 1, 32] and "bos_emb" [32], adding "var_hidden" [1, 1, 1024] and "var_eos" [1, 1, 1].
// - The Neural Engine variants with fixed names: "k_cache{i}" and "v_cache{i}" [1, 512, 16, 64]
//   to "new_k_cache{i}", "new_v_cache{i}", "new_position{i}", the conditioner taking one row or
//   a batch as the other does, the flow-LM adding "transformer_out" and "is_eos".
// - Fused flow decoder: "transformer_out" [1, 1024] and "latent_init" [1, 32] to "latent_final"
//   [1, 32].
// - Mimi decoder: "latent" [1, 32] and a few canonical streaming states to "audio_frame"
//   [1, 1, 1920] and the next states, named like their inputs or by numbered names.
// - The stateful pair: functions "prefill" ("conditioning" [1, 256, 1024], "valid_len",
//   "position") and "generate" ("sequence", "latent_init", "position" to "latent_final" and
//   "is_eos") sharing float16 states "k_cache{i}" and "v_cache{i}" [1, 512, 16, 64].
// - Mimi encoder: "audio" float32 [1, 1, 240000] to "conditioning" [1, F, D] whose frame f holds
//   the mean of audio samples f·1920 ..< (f + 1)·1920 in every value.

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/ML/MLMultiArrayDataType.h"
#include "Platform/ML/ProgrammaticModels.h"

namespace testsupport::pocket {

using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using platform::ml::ProgrammaticModel;

struct ConditionerOptions {
    std::int64_t layers = 6;
    // Another count of cache outputs than `layers` (the positions stay at `layers`).
    std::optional<std::int64_t> cacheOutputs{};
    // Adds an output of the flow-LM's hidden-state shape [1, 1, 1024].
    bool hiddenStateShapedOutput = false;
};
ProgrammaticModel conditioner(ConditionerOptions options = {});

struct FlowLMOptions {
    std::int64_t layers = 6;
    bool hiddenState = true;
    bool endOfSpeech = true;
};
ProgrammaticModel flowLMStep(FlowLMOptions options = {});

ProgrammaticModel aneConditioner(std::int64_t layers);
ProgrammaticModel aneFlowLMStep(std::int64_t layers);
ProgrammaticModel flowDecoder();

struct MimiDecoderOptions {
    // State outputs named like their inputs, or "var_{n}" in canonical order.
    bool statesNamedLikeInputs = true;
    bool audioOutput = true;
};
ProgrammaticModel mimiDecoder(MimiDecoderOptions options = {});
// The state inputs of mimiDecoder() with their shapes, in canonical order.
std::vector<std::pair<std::string, MLShape>> mimiDecoderStates();

ProgrammaticModel statePrefill(std::int64_t layers);
ProgrammaticModel stateGenerate(std::int64_t layers);

struct EncoderOptions {
    std::int64_t frames = 125;
    std::int64_t width = 1024;
    MLMultiArrayDataType dataType = MLMultiArrayDataType::float16;
    bool padded = false;
    // Another shape for "conditioning" than [1, frames, width], filled with frame means where
    // the rank is 3.
    std::optional<MLShape> shape{};
    // Frame whose first value is NaN.
    std::optional<std::int64_t> nanFrame{};
    // Declares and returns "conditioning".
    bool conditioningOutput = true;
};
ProgrammaticModel mimiEncoder(EncoderOptions options = {});

}  // namespace testsupport::pocket
