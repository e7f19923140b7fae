#pragma once

// Programmatic stand-ins for the seven stage models of the legacy Kokoro chain, honouring their
// contract (names, element types, ranks) and speaking a known waveform:
//   albert:     "input_ids", "attention_mask" int32 [1, N] → "bert_dur" float32 [1, N, 768]
//   postAlbert: "bert_dur" float16, "input_ids", "attention_mask", "style_s" float16 [1, 128],
//               "speed" float16 [1] → "duration" float32 [1, N] (the script's frames per token
//               divided by the speed), "d" float32 [1, N, 8], "t_en" float32 [1, 8, N]
//   alignment:  "pred_dur" int32 [1, D], "d", "t_en" float16 → "en", "asr" float32 [1, 8, F]
//               (F the frames the durations add up to)
//   prosody:    "en" float16, "style_s" → "F0", "N" float32 [1, 2F] (two values per frame)
//   noise:      "F0_curve" float32, "style_timbre" float32 [1, 128] → "x_source_0",
//               "x_source_1" float32 [1, 1, 2F]
//   vocoder:    "asr", "F0_curve", "N_pred", "x_source_0", "x_source_1", "style_timbre" float16
//               → "x_pre" float32 [1, 1, F], each frame the first value of the timbre half
//   tail:       "x_pre" float32 → "audio" float32 [1, 600 F]: per frame, 600 samples of
//               `knownWave` scaled by that frame's value of "x_pre"
// Every stage records what it was given, so tests can check that style, speed and mask arrived.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArrayDataType.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudStageModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace testsupport::rovizerud {

inline constexpr int samplesPerFrame = 600;

// The width of the stand-ins' hidden features ("d", "t_en", "en", "asr"), in the legacy chain and
// in the v3 release alike.
inline constexpr std::int64_t hidden = 8;

// The element types the stand-ins declare and answer in.
inline constexpr auto f16 = platform::ml::MLMultiArrayDataType::float16;
inline constexpr auto f32 = platform::ml::MLMultiArrayDataType::float32;
inline constexpr auto i32 = platform::ml::MLMultiArrayDataType::int32;

// Sample i of every frame's waveform before scaling: a 400 Hz tone at 24 kHz.
float knownWave(std::int64_t sampleInFrame);

// What the stages were given, element by element, as floats.
struct LegacyStageLog {
    std::map<std::string, std::vector<float>> inputs;  // "stage.input" → values
    std::map<std::string, std::string> inputTypes;     // "stage.input" → "float16", ...
    std::vector<std::string> stagesRun;
};

struct LegacyStageOptions {
    // Frames per token as the duration model predicts them at speed 1; none: 2 per token.
    std::function<std::vector<float>(const std::vector<std::int32_t>& ids)> durations{};
    // Stages the source has no model for.
    std::set<sonavex::RovizeRudStage> missing{};
    // A stage whose prediction throws std::runtime_error("stand-in failure").
    std::optional<sonavex::RovizeRudStage> failing{};
    // Outputs ("stage.output") the stand-ins leave out.
    std::set<std::string> omittedOutputs{};
    // Called when a stage runs, before it computes anything.
    std::function<void(sonavex::RovizeRudStage)> onStage{};
    // Sample indices of the tail's audio set to NaN.
    std::vector<std::int64_t> nanSamples{};
    // When set, the tail answers this many samples of `knownWave` scaled by the first frame's
    // value, whatever the number of frames.
    std::optional<std::int64_t> tailSamples{};
    // Predictions of all the stages run one at a time, so that overlapping syntheses may share
    // the stand-ins (onStage runs inside them: it must not wait for another prediction).
    bool serialized = false;
};

class ScriptedRovizeRudStages : public sonavex::RovizeRudStageModels {
  public:
    explicit ScriptedRovizeRudStages(LegacyStageOptions options = {});
    ~ScriptedRovizeRudStages() override;

    std::shared_ptr<platform::ml::MLModel> model(sonavex::RovizeRudStage stage) override;
    const LegacyStageLog& log() const { return *log_; }
    // The stages asked for, in order.
    const std::vector<sonavex::RovizeRudStage>& requested() const { return requested_; }

  private:
    std::shared_ptr<LegacyStageOptions> options_;
    std::shared_ptr<LegacyStageLog> log_;
    TemporaryDirectory folder_;
    std::string prefix_;
    std::map<sonavex::RovizeRudStage, std::shared_ptr<platform::ml::MLModel>> models_;
    std::vector<sonavex::RovizeRudStage> requested_;
};

}  // namespace testsupport::rovizerud
