#pragma once

// Programmatic stand-ins for a Chatterbox flow and vocoder pair, with the tensors the stage
// feeds them, for buckets of T tokens and F mel frames:
//   flow     "tokens" int32 [1, T], "token_len" and "prompt_len" int32 [1], "prompt_feat"
//            float32 [1, F, 80], "embedding" float32 [1, 192], "z" float32 [1, 80, F]
//            → "mel" [1, 80, F], (c, f) = z(c, f) + (tokens[f / 2] + 10000 c) in float
//   vocoder  "mel" float32 [1, 80, F], "phase_vec" float32 [1, 9, 1], "noise" float32
//            [1, 9, F × 480] → "audio" [1, F × 480], sample s = (mel(0, s / 480) +
//            phase_vec[1 + s % 8]) + noise[s] in float
// so tests see which frames reach the vocoder, the draws in order, trimming and the fade.
// Both log copies of the inputs they saw last.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArrayDataType.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxFlowVocoder.h"

namespace testsupport::chatterbox {

// The inputs of the last flow and vocoder calls, row-major.
struct FlowVocoderInputs {
    std::vector<std::int32_t> tokens;
    std::int32_t tokenLen = 0;
    std::int32_t promptLen = 0;
    std::vector<float> promptFeat;
    std::vector<float> embedding;
    std::vector<float> z;
    std::vector<float> vocoderMel;
    std::vector<float> phaseVec;
    std::vector<float> noise;
    int flowCalls = 0;
    int vocoderCalls = 0;
};

struct ScriptedFlowVocoderOptions {
    sonavex::ChatterboxFlowBuckets buckets{10, 20};
    // Type of both outputs.
    platform::ml::MLMultiArrayDataType outputType = platform::ml::MLMultiArrayDataType::float32;
    // Unused elements after each innermost row of both outputs.
    std::int64_t rowPadding = 0;
    // Names the outputs are given (and declared) under.
    std::string melName = "mel";
    std::string audioName = "audio";
    // Frames of the "mel" output (F by default).
    std::optional<std::int64_t> melOutputFrames;
    // Samples of the "audio" output (F × 480 by default).
    std::optional<std::int64_t> audioLength;
};

struct ScriptedFlowVocoder {
    std::shared_ptr<platform::ml::MLModel> flow;
    std::shared_ptr<platform::ml::MLModel> vocoder;
    std::shared_ptr<std::mutex> mutex;
    std::shared_ptr<FlowVocoderInputs> inputs;

    FlowVocoderInputs lastInputs() const;
};

// Registers both models under names starting with `prefix` and loads them from `folder`.
ScriptedFlowVocoder loadScriptedFlowVocoder(const std::filesystem::path& folder,
                                            const std::string& prefix,
                                            ScriptedFlowVocoderOptions options = {});

}  // namespace testsupport::chatterbox
