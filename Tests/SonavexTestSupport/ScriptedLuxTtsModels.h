#pragma once

// Programmatic stand-ins for the LuxTTS models, with the tensors a pass feeds them:
//   TextEncoder  "tokens" int32 [1, 256], "padding_mask" float32 [1, 256] → "token_embeds"
//                [1, rows, 100]: slot s, band c = tokens[s] / 100 + c / 10000 where the mask
//                is 0, −0.5 + c / 10000 where it is 1 (the pad rows)
//   FmDecoder    "t" [1], "x", "text_condition", "speech_condition" [1, 1024, 100],
//                "guidance_scale" [1], "padding_mask" [1, 1024] → "v" [1, rows, 100] =
//                (text_condition + speech_condition − x) / (1 − t), so that the anchored Euler
//                steps end on text_condition + speech_condition whatever the noise
//   Vocoder<B>   "mel" [1, 100, B] → "audio" [1, B × 512]: sample s = mel(band 0, column
//                s / 512) + (s % 512) / 1,000,000
// So the generated mel column j is 10 × the embedding of the token owning frame P + j, band 0
// of it is 0.1 × that token's id, and every sample shows its column.
// Each model logs copies of what it was given.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/MLMultiArrayDataType.h"

namespace testsupport::luxtts {

// What the models were given, row-major.
struct LuxTtsModelInputs {
    std::vector<std::int32_t> tokens;
    std::vector<float> tokenMask;
    // "t" of each decoder call, in order.
    std::vector<float> times;
    // The first value of "x" at t = 0 of every pass, in order: which noise each pass drew.
    std::vector<float> noiseHeads;
    // Of the first step (t = 0) of the last pass: "x" (the initial noise) and the conditions.
    std::vector<float> firstState;
    std::vector<float> textCondition;
    std::vector<float> speechCondition;
    std::vector<float> frameMask;
    float guidanceScale = 0.0f;
    // "mel" of the last vocoder call and its bucket.
    std::vector<float> mel;
    std::int64_t melBucket = 0;
    int encoderCalls = 0;
    int decoderCalls = 0;
    int vocoderCalls = 0;
};

// How an output is laid out, to reach the pass's layout checks.
struct LuxTtsOutputLayout {
    platform::ml::MLMultiArrayDataType type = platform::ml::MLMultiArrayDataType::float32;
    // Unused elements after each innermost row.
    std::int64_t rowPadding = 0;
    // Elements between neighbours of the last dimension.
    std::int64_t lastStride = 1;
};

struct ScriptedLuxTtsOptions {
    LuxTtsOutputLayout embeds;
    LuxTtsOutputLayout velocity;
    LuxTtsOutputLayout audio;
    // Rows of "token_embeds" (256) and of "v" (1024).
    std::int64_t embedRows = 256;
    std::int64_t velocityRows = 1024;
    // Names the outputs are declared and given under.
    std::string embedsName = "token_embeds";
    std::string velocityName = "v";
    std::string audioName = "audio";
    // "audio" as [B × 512] instead of [1, B × 512].
    bool audioOfRankOne = false;
    // Samples of "audio" (B × 512 by default).
    std::optional<std::int64_t> audioLength;
    // The decoder call (0 to 3) that fails, if any.
    std::optional<int> failingDecoderCall;
    // Called with the number of each vocoder call (from 0, across passes) and its audio, which
    // it may rewrite: scripted speech and silences, or a step of a test between passes.
    std::function<void(int call, std::vector<float>& audio)> onVocoderCall;
};

// The four models registered under names starting with `prefix`; unregistered when it ends.
class ScriptedLuxTtsModels {
  public:
    explicit ScriptedLuxTtsModels(std::string prefix, ScriptedLuxTtsOptions options = {});
    ~ScriptedLuxTtsModels();
    ScriptedLuxTtsModels(const ScriptedLuxTtsModels&) = delete;
    ScriptedLuxTtsModels& operator=(const ScriptedLuxTtsModels&) = delete;

    // A repository folder: "<variant>/TextEncoder.mlmodelc" and "<variant>/FmDecoder.mlmodelc"
    // of each variant, both vocoders, "config.json" and "tokens.txt" with the given text.
    void writeRepository(const std::filesystem::path& folder,
                         const std::vector<std::string>& variants,
                         const std::string& tokensText) const;

    LuxTtsModelInputs lastInputs() const;

  private:
    std::string prefix_;
    std::shared_ptr<std::mutex> mutex_;
    std::shared_ptr<LuxTtsModelInputs> inputs_;
};

// A "tokens.txt" of "_" → 0, " " → 1 and the letters a … z → 2 … 27, with "," → 28 and
// "." → 29.
std::string luxTtsTokensText();

}  // namespace testsupport::luxtts
