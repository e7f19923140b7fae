#pragma once

// Programmatic stand-ins for the Tessaro encoder and frame-bucket synthesizers, with their exact
// tensors (C latent channels, bucket B):
//   encoder:          "tokens" int32 [1, 512], "x_mask" float32 [1, 1, 512] → "m_p" and
//                     "logs_p" [1, C, 512], whose value (c, t) is the script's mean and log
//                     standard deviation of channel c and id t for the N masked ids (0 after),
//                     and "logw" [1, 1, 512]: the script's N log durations, then 10 (which would
//                     overflow the buckets if read)
//   synthesizer_f<B>: "z_p" float32 [1, C, B], "y_mask" float32 [1, 1, B] → "audio"
//                     [1, 1, 256 B]: sample k of frame f is y_mask[f] · z_p[k mod C][f], so the
//                     latent's noise, expansion and mask show in the samples.
// The encoder refuses a mask that is not ones then zeros and ids after the mask. Both record
// what they saw.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Platform/ML/MLMultiArrayDataType.h"
#include "TestSupport/PredictionGate.h"

namespace testsupport::tessaro {

inline constexpr std::int64_t tokenLength = 512;
inline constexpr std::int64_t hopLength = 256;
inline constexpr int allBuckets[] = {256, 384, 512, 640, 768, 896, 1024, 2048};

// The default prior of an id: distinct per channel and id, means within (-1, 1).
float meanOf(std::int64_t channel, std::int32_t id);
float logStdOf(std::int64_t channel, std::int32_t id);

// The audio the synthesizer stand-in makes from a latent (C × B, channel-major) and its mask.
std::vector<float> audioOf(const std::vector<float>& latent, const std::vector<float>& mask,
                           std::int64_t channels);

// What the stand-ins were given, in order.
class TessaroCallLog {
  public:
    struct SynthesizerCall {
        std::int64_t bucket = 0;
        std::vector<float> latent;
        std::vector<float> mask;
    };

    void encoderCalled(std::vector<std::int32_t> ids);
    void synthesizerCalled(SynthesizerCall call);

    // The N ids of each encoder call.
    std::vector<std::vector<std::int32_t>> encoderInputs() const;
    std::vector<SynthesizerCall> synthesizerCalls() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::vector<std::int32_t>> encoderInputs_;
    std::vector<SynthesizerCall> synthesizerCalls_;
};

struct TessaroStandInOptions {
    // C: 192 for micro, 128 for nano.
    std::int64_t channels = 192;
    // The log durations of the ids; none: 0.5 each (2 frames at speed 1).
    std::function<std::vector<float>(const std::vector<std::int32_t>& ids)> logw{};
    // The prior of channel c and id; none: meanOf and logStdOf.
    std::function<float(std::int64_t channel, std::int32_t id)> mean{};
    std::function<float(std::int64_t channel, std::int32_t id)> logStd{};
    // Outputs ("m_p", "logs_p", "logw", "audio") answered with this element type instead of
    // float32, cut to their first n values (shape [1, n]), or left out (and undeclared).
    std::map<std::string, platform::ml::MLMultiArrayDataType> outputTypes{};
    std::map<std::string, std::int64_t> outputLengths{};
    std::set<std::string> missingOutputs{};
    // Every output laid out with padded rows and a step of 2 along its last dimension.
    bool paddedOutputs = false;
    // Every encoder call passes it first.
    std::shared_ptr<PredictionGate> encoderGate{};
    // A prediction that throws std::runtime_error("stand-in failure").
    bool encoderFails = false;
    bool synthesizerFails = false;
    std::shared_ptr<TessaroCallLog> log = std::make_shared<TessaroCallLog>();
};

// Writes "encoder.mlmodelc" and "synthesizer_f<B>.mlmodelc" for each of `buckets` into
// `folder`, registered under names of their own.
void writeTessaroModels(const std::filesystem::path& folder, TessaroStandInOptions options = {},
                        const std::vector<int>& buckets = {std::begin(allBuckets),
                                                           std::end(allBuckets)});

}  // namespace testsupport::tessaro
