#pragma once

// Programmatic stand-ins for the four Supertonic-3 models, with the tensors the synthesizer
// feeds them (N = 128 text ids, C latent channels, L the estimator's latent length, T the
// vocoder's):
//   duration predictor  text_ids int32 [1, N], text_mask float32 [1, 1, N], style_dp float32
//                       [1, 8, 16] → "duration" [1]: the seconds the test scripted, call by
//                       call (the last one repeats)
//   text encoder        text_ids, text_mask, style_ttl float32 [1, 50, 256] → "text_emb"
//                       [1, 256, N], (d, n) = text_ids[n]
//   vector estimator    noisy_latent [1, C, L], text_emb, style_ttl, latent_mask [1, 1, L],
//                       text_mask, current_step [1], total_step [1] → "denoised_latent"
//                       [1, C, L] = noisy_latent + (current_step + 1) × latent_mask
//   vocoder             latent float32 [1, C, T] → "wav" [1, T × samplesPerFrame], sample
//                       t × samplesPerFrame + k = latent(0, t) + k ÷ samplesPerFrame
// The vector estimator stands at every variant path: the flexible ones take any L, the bucket
// ones only their own. Every call is logged.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/ML/MLMultiArrayDataType.h"

namespace testsupport::supertonic3 {

struct ScriptedSupertonic3Options {
    // Samples the vocoder writes per latent frame.
    std::int64_t samplesPerFrame = 3072;
    // The type of every output.
    platform::ml::MLMultiArrayDataType outputType = platform::ml::MLMultiArrayDataType::float32;
    // Values of "denoised_latent" when it is to have the wrong count.
    std::optional<std::int64_t> denoisedCount;
    // Outputs given (and declared) under another name: "duration", "text_emb",
    // "denoised_latent", "wav".
    std::set<std::string> missingOutputs;
    // The "tts.json" the repository holds; none writes no file.
    std::optional<std::string> configJson =
        std::string(R"({"ae": {"sample_rate": 44100, "base_chunk_size": 512}, )"
                    R"("ttl": {"chunk_compress_factor": 6, "latent_dim": 24}})");
};

struct Supertonic3EstimatorCall {
    std::int64_t latentLength = 0;
    float currentStep = 0;
    float totalStep = 0;
    std::vector<float> noisyLatent;
    std::vector<float> latentMask;
    float firstTextEmb = 0;
};

struct Supertonic3Calls {
    int durationCalls = 0;
    int encoderCalls = 0;
    int vocoderCalls = 0;
    std::vector<std::int32_t> textIds;
    std::vector<float> textMask;
    std::vector<float> styleDp;
    std::vector<float> styleTtl;
    std::vector<Supertonic3EstimatorCall> estimatorCalls;
    // The vocoder's input and its shape.
    std::vector<float> vocoderLatent;
    std::vector<std::int64_t> vocoderShape;
};

class ScriptedSupertonic3Models {
  public:
    // Registers the models under names starting with `prefix`.
    explicit ScriptedSupertonic3Models(std::string prefix, ScriptedSupertonic3Options options = {});
    ~ScriptedSupertonic3Models();
    ScriptedSupertonic3Models(const ScriptedSupertonic3Models&) = delete;
    ScriptedSupertonic3Models& operator=(const ScriptedSupertonic3Models&) = delete;

    // Writes every model folder of every variant, the "tts.json" of the options and an
    // "unicode_indexer.json" mapping each scalar up to U+11FF to its own value.
    void writeRepository(const std::filesystem::path& folder) const;

    // The seconds of the next predictions, in order; the last one repeats.
    void setDurations(std::vector<float> seconds);
    // While set, the vocoder's predictions throw std::runtime_error("stand-in failure").
    void setFailing(bool failing);
    Supertonic3Calls calls() const;

    // The models' shared log and script.
    struct State;

  private:
    std::string prefix_;
    std::shared_ptr<State> state_;
};

// The text of a voice file with the dims given and values (i % 13) ÷ 13 − 0.5 in file order,
// as many as the dims call for unless `valueCount` says otherwise.
std::string supertonic3VoiceFile(const std::vector<std::int64_t>& ttlDims = {1, 50, 256},
                                 const std::vector<std::int64_t>& dpDims = {1, 8, 16},
                                 std::optional<std::int64_t> valueCount = std::nullopt);

}  // namespace testsupport::supertonic3
