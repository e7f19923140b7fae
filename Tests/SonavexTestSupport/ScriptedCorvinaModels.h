#pragma once

// Programmatic stand-ins for the Corvina text and acoustic models, with their exact tensors:
//   text:     "input_ids" int32 [1, 1...512] → "duration" float32 [1, N] (the script's
//             durations), "d" float32 [1, 224, N] and "asr_tok" float32 [1, 512, N], whose
//             values are prosodyFeature and textFeature of each token's id
//   acoustic: "en" float32 [1, 224, 1...4000], "asr" float32 [1, 512, 1...4000], "noise" float32
//             [1, 1, 1...2400000] → "audio" float32 [1, 1, 600 F]: sample k of frame f is
//             noise + en[k mod 224][f] + asr[k mod 512][f] (in that order, in float), so a test
//             recomputes the expansion and the noise exactly from the ids and its durations.
// The acoustic model refuses inputs whose frame counts disagree. Both record what they saw.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Platform/ML/MLModel.h"

namespace testsupport::corvina {

inline constexpr std::int64_t prosodyChannels = 224;
inline constexpr std::int64_t textChannels = 512;
inline constexpr std::int64_t samplesPerFrame = 600;

// The "d" and "asr_tok" values of a token: distinct per channel and id.
float prosodyFeature(std::int64_t channel, std::int32_t id);
float textFeature(std::int64_t channel, std::int32_t id);

// The audio the acoustic stand-in makes from the token behind each frame and the noise.
std::vector<float> expectedAudio(const std::vector<std::int32_t>& tokenOfFrame,
                                 const std::vector<float>& noise);

// What the stand-ins were given, in order.
class CorvinaCallLog {
  public:
    void textCalled(std::vector<std::int32_t> ids);
    void acousticCalled(std::int64_t frames);

    std::vector<std::vector<std::int32_t>> textInputs() const;
    std::vector<std::int64_t> acousticFrames() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::vector<std::int32_t>> textInputs_;
    std::vector<std::int64_t> acousticFrames_;
};

struct CorvinaStandInOptions {
    // Durations at speed 1 for the ids; none: 2 frames per token.
    std::function<std::vector<float>(const std::vector<std::int32_t>& ids)> durations;
    // Outputs ("duration", "d", "asr_tok", "audio") answered as float16, with a last dimension
    // one longer than the contract's, or left out (and undeclared).
    std::set<std::string> float16Outputs;
    std::set<std::string> widenedOutputs;
    std::set<std::string> missingOutputs;
    // Every output laid out with padded rows and a step of 2 along its last dimension.
    bool paddedOutputs = false;
    // The acoustic model answers silence without reading its inputs, from one array it keeps
    // for the largest chunk: a model that costs nothing, for measuring the synthesizer alone.
    bool freeAcoustic = false;
    // A prediction that throws std::runtime_error("stand-in failure").
    bool textFails = false;
    bool acousticFails = false;
    // While it holds true, the text model's predictions fail so too: a model that fails for a
    // while.
    std::shared_ptr<std::atomic<bool>> failNow = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<CorvinaCallLog> log = std::make_shared<CorvinaCallLog>();
};

// Writes "CorvinaText.mlmodelc" and "CorvinaAcoustic.mlmodelc" into `folder`, registered under
// names of their own.
void writeCorvinaModels(const std::filesystem::path& folder, CorvinaStandInOptions options = {});

struct CorvinaModelPair {
    std::shared_ptr<platform::ml::MLModel> text;
    std::shared_ptr<platform::ml::MLModel> acoustic;
};

// Writes the two models into `folder` and loads them.
CorvinaModelPair loadCorvinaModels(const std::filesystem::path& folder,
                                   CorvinaStandInOptions options = {});

}  // namespace testsupport::corvina
