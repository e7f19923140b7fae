#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3Config.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3StreamingState.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// A loaded Nemotron 3 network with its side weights (the learned silence embedding and, for a
// split graph, the 1024 × 512 pre-encode projection), its input arrays and output buffers, made
// once and overwritten by every run, and the two ways of running one chunk.
//
// Monolithic graph: "chunk" float32 [1, chunkMelFrames, 128], "spkcache" and "fifo" float32
// [1, rows, 512] and their int32 [1] lengths ("chunk_lengths", "spkcache_lengths",
// "fifo_lengths") in; "speaker_preds" [1, packedFrames, 8], "speaker_preds_10ms"
// [1, packedFrames × 8, 8] and "chunk_pre_encode_embs" [1, chunkEncFrames, 512] out.
// Split graph: "packed" float32 [1, packedFrames, 512] (cache, FIFO and chunk rows without
// gaps, zeros after), "attn_bias" [1, 1, 1, packedFrames] (0 for valid rows, −30000 after) and
// "output_mask" [1, packedFrames, 1] (1, then 0) in; the two probability outputs out.
//
// Outputs are written into buffers of the type each output declares (float16 when none); when
// the model refuses them, the bundle logs one warning and runs without buffers from then on.
// Copies share the model and the arrays, so one run at a time.
class Nemotron3Models {
  public:
    struct Output {
        // numSpeakers a packed row: the cache's rows, the FIFO's, then the chunk's frames.
        std::vector<float> predictions;
        // The same at 10 ms, upsampleFactor rows per packed row.
        std::vector<float> highResPredictions;
        // preEncoderDims a frame, from the chunk's left context on.
        std::vector<float> chunkEmbeddings;
        // The chunk's encoder frames: its mel length ÷ 8, rounded up.
        std::int64_t chunkLength = 0;
        double inputPrepSeconds = 0;
        double predictSeconds = 0;
        double readbackSeconds = 0;
    };

    // Fetches what the configuration needs into the cache (see Nemotron3ModelCache) and loads
    // it as `load` does, with the repository folder holding the side weights, under the model
    // hub's one recovery from a damaged cache (the folder deleted, fetched and loaded again).
    static Nemotron3Models loadFromHuggingFace(
        const Nemotron3Config& config,
        const std::optional<std::filesystem::path>& cacheDirectory = std::nullopt,
        platform::ml::MLComputeUnits computeUnits = platform::ml::MLComputeUnits::all,
        const DownloadProgressHandler& progressHandler = {});

    // Loads modelFileName from `directory` (its ".mlpackage" compiled for this load alone when
    // there is no compiled model) with the side weights beside it. Nemotron3Error::
    // modelLoadFailed for a missing model, an unreadable or short silence embedding, or a split
    // graph without a projection of exactly 2,097,152 bytes; the model runtime's errors pass
    // through.
    static Nemotron3Models load(
        const Nemotron3Config& config, const std::filesystem::path& directory,
        platform::ml::MLComputeUnits computeUnits = platform::ml::MLComputeUnits::all);

    // Makes the arrays and buffers around a loaded model. Nemotron3Error::invalidState for a
    // configuration out of range or side weights of the wrong size;
    // DiarizerError::memoryAllocationFailed when an aligned array cannot be allocated.
    Nemotron3Models(const Nemotron3Config& config, std::shared_ptr<platform::ml::MLModel> model,
                    std::vector<float> silenceEmbedding,
                    std::optional<std::vector<float>> preEncodeProjection,
                    double compilationDuration);

    const Nemotron3Config& config() const { return config_; }
    const std::shared_ptr<platform::ml::MLModel>& model() const { return model_; }
    const std::vector<float>& silenceEmbedding() const { return *silenceEmbedding_; }
    const std::optional<std::vector<float>>& preEncodeProjection() const {
        return *preEncodeProjection_;
    }
    double compilationDuration() const { return compilationDuration_; }

    // Both runs answer with the bundle's own output record, whose storage every run reuses:
    // it is valid until the next run.

    // One chunk through the monolithic graph: `chunk` holds frame-major mel frames (values
    // beyond the "chunk" array cut, missing ones zero), `chunkLength` of them valid.
    // Nemotron3Error::invalidState for a negative length or a state that does not fit the
    // configuration; inferenceFailed "Missing <name> output" for an output the prediction did
    // not give; the model runtime's errors pass through.
    const Output& run(std::span<const float> chunk, std::int64_t chunkLength,
                      const Nemotron3StreamingState& state) const;

    // One chunk through the split graph: the first chunkEncFrames × 1024 values of `chunk`
    // (eight mel frames a row) times the projection, packed after the state's rows. Fails as
    // `run` does, and with invalidState on a bundle that is not a split graph, for a chunk of
    // fewer values, or for more valid frames than the chunk has.
    const Output& runSplit(std::span<const float> chunk, std::int64_t chunkLength,
                           const Nemotron3StreamingState& state) const;

  private:
    struct Arrays;

    std::shared_ptr<platform::ml::MLFeatureProvider> predict(
        const platform::ml::MLFeatureProvider& input, bool& backed) const;
    // Predicts and reads the outputs back into the output record, with the run's timings.
    void predictAndReadBack(const platform::ml::MLFeatureProvider& input,
                            std::int64_t chunkLength) const;
    static void readOutput(const platform::ml::MLFeatureProvider& outputs, bool backed,
                           const std::string& name,
                           const std::shared_ptr<platform::ml::MLMultiArray>& backing,
                           std::vector<float>& values);

    Nemotron3Config config_;
    std::shared_ptr<platform::ml::MLModel> model_;
    std::shared_ptr<const std::vector<float>> silenceEmbedding_;
    std::shared_ptr<const std::optional<std::vector<float>>> preEncodeProjection_;
    double compilationDuration_ = 0;
    std::shared_ptr<Arrays> arrays_;
};

}  // namespace sonavex
