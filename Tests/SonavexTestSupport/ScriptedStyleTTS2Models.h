#pragma once

// Programmatic stand-ins for the StyleTTS2 stage models, written as a models folder
// (<root>/styletts2 with the eight default bundles and the six bucket bundles) that the model
// store loads without the network. Each honours its model's names, element types and shapes, the
// token and frame axes accepting ranges, and answers in values a test can trace:
//   text_encoder:      "tokens" int32 [1, n], "input_lengths" int32 [1], "text_mask" [1, n]
//                      → "t_en" [1, textChannels, n], every channel echoing the ids
//   bert (T = 57, 64, 128, 256): "tokens", "attention_mask" int32 [1, T]
//                      → "bert_dur" [1, T, bertChannels] (position t: tokens[t] + channel / 10)
//                        "d_en" [1, encodingChannels, T] (channel c, position t: tokens[t] (c + 1))
//   ref_encoder:       "mel" [1, 1, 80, frames] → "ref_s" [1, 256]: 100 + i + the first mel value
//   fused_diffusion_sampler (per T): "noise_init" [1, 1, 256], "noise" [4, 1, 1, 256],
//                      "embedding" [1, T, bertChannels], "features" [1, 256]
//                      → "s_pred" [1, 256] = noise_init + features
//   duration_predictor: "d_en" [1, encodingChannels, n], "s" [1, 128], "text_mask" [1, n]
//                      → "d" [1, n, durationChannels] (token i, channel c: d_en[0][i] + c / 100)
//                        "duration" [1, n, maxDuration] (the script's logits; 2 frames a token)
//   fused_f0n_har_source: "en" [1, durationChannels, F], "s" [1, 128]
//                      → "F0_pred" [1, 2F] (en[0] per half frame), "N_pred" [1, 2F] (en[1]),
//                        "har_source" [1, 1, 2F] (s[0])
//   decoder_pre:       "asr" [1, textChannels, F], "f0_pred", "n_pred" [1, count], "ref" [1, 128]
//                      → "x_pre" [1, 512, 2F]: channel 0 asr[0] per half frame, the rest 0
//   decoder_upsample:  "x_pre" [1, 512, X], "ref" [1, 128], "har_source" [1, 1, count]
//                      → "waveform" [1, 1, X samplesPerXPreFrame]: sample k of frame j is
//                        1000 x_pre[0][j] + k
// So the waveform spells the ids, each over its duration's frames, shifted one frame later.
// Inputs are float32 unless marked int32; every input arrives in the record, written one
// prediction at a time, so that overlapping syntheses may share the stand-ins.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/ML/MLMultiArrayDataType.h"
#include "TestSupport/PredictionGate.h"

namespace testsupport::styletts2 {

inline constexpr std::int64_t textChannels = 4;
inline constexpr std::int64_t bertChannels = 3;
inline constexpr std::int64_t encodingChannels = 5;
inline constexpr std::int64_t durationChannels = 6;
inline constexpr std::int64_t maxDuration = 8;
inline constexpr std::int64_t samplesPerXPreFrame = 150;

// What the stand-ins were given: "stage.input" → values in logical order (the last call's), and
// the models that ran, by file name less ".mlmodelc", in order.
struct StageRecord {
    std::map<std::string, std::vector<float>> inputs;
    // The values of the inputs named in StandInOptions::keptInputs, one entry per call.
    std::map<std::string, std::vector<std::vector<float>>> history;
    std::vector<std::string> modelsRun;
};

struct StandInOptions {
    // n x maxDuration logits for n tokens; none: two frames a token.
    std::function<std::vector<float>(std::int64_t tokens)> durationLogits{};
    // A stage's output names in the order of their meaning, in place of the ones above.
    std::map<std::string, std::vector<std::string>> outputNames{};
    // The element type every output of a stage answers in (float32 otherwise).
    std::map<std::string, platform::ml::MLMultiArrayDataType> outputTypes{};
    // Stages that declare and answer one output more ("extra").
    std::set<std::string> extraOutput{};
    // Stages whose last output is answered as a number rather than a multi-array.
    std::set<std::string> scalarOutput{};
    // Added to the BERT encoding's last dimension.
    std::int64_t encodingLengthOffset = 0;
    // Stages whose prediction throws std::runtime_error("stand-in failure").
    std::set<std::string> failing{};
    // While it holds true, every stage's prediction throws std::runtime_error("stand-in
    // failure"): a model that fails for a while.
    std::shared_ptr<std::atomic<bool>> failNow = std::make_shared<std::atomic<bool>>(false);
    // Values the reference encoder (resp. the sampler) answers with, in place of 256.
    std::int64_t styleValues = 256;
    // Stages whose first output loses this many trailing values (answered flat).
    std::map<std::string, std::int64_t> droppedValues{};
    // The upsampler's sample count in place of X samplesPerXPreFrame (the same formula).
    std::optional<std::int64_t> waveformLength{};
    // "stage.input" keys whose values every call adds to StageRecord::history.
    std::set<std::string> keptInputs{};
    // Stages whose every prediction, once recorded, passes the gate before it answers.
    std::map<std::string, std::shared_ptr<testsupport::PredictionGate>> gates{};
};

// Logits of maxDuration values per token that give exactly these durations (1 to maxDuration).
std::vector<float> logitsForDurations(const std::vector<int>& durations);

class ScriptedStyleTTS2Models {
  public:
    ScriptedStyleTTS2Models(const std::filesystem::path& root, StandInOptions options = {});
    ~ScriptedStyleTTS2Models();
    ScriptedStyleTTS2Models(const ScriptedStyleTTS2Models&) = delete;
    ScriptedStyleTTS2Models& operator=(const ScriptedStyleTTS2Models&) = delete;

    const StageRecord& record() const { return *record_; }
    void clearRecord() { *record_ = {}; }

  private:
    std::shared_ptr<StageRecord> record_;
    std::vector<std::string> registered_;
};

}  // namespace testsupport::styletts2
