#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/Diarizer/Sortformer/SortformerConfig.h"
#include "Sonavex/Shared/ANEMemoryOptimizer.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// The streaming Sortformer's main model and the six input arrays it is fed through: "chunk"
// (float32 [1, chunk mel frames, 128]), "fifo" and "spkcache" (float32 [1, frames, 512]) and their
// int32 [1] lengths, made once, zero-filled and aligned, and overwritten by every run. One run
// returns the speaker probabilities, the chunk's pre-encoder embeddings and its valid length;
// the streaming state is the caller's. Copies share the model and the arrays, so the caller
// serialises runs; reading the model, its load time or its embedded geometry touches no array.
class SortformerModels {
  public:
    // The streaming geometry the model was exported with.
    struct EmbeddedConfig {
        std::int64_t chunkLen = 0;
        std::int64_t chunkLeftContext = 0;
        std::int64_t chunkRightContext = 0;
        std::int64_t fifoLen = 0;
        std::int64_t spkcacheLen = 0;

        bool operator==(const EmbeddedConfig&) const = default;
    };

    struct MainModelOutput {
        // Frame-major, numSpeakers a frame: the cache's frames, the FIFO's, then the chunk's.
        std::vector<float> predictions;
        // Frame-major, preEncoderDims a frame.
        std::vector<float> chunkEmbeddings;
        // The chunk's valid pre-encoded frames.
        std::int64_t chunkLength = 0;
    };

    // Compiles the model source at `mainModelPath` (whatever its kind), loads it on the given
    // compute units (the recommendation when none) and removes the compiled copy. The runtime's
    // errors and DiarizerError::memoryAllocationFailed pass through.
    static SortformerModels load(const SortformerConfig& config,
                                 const std::filesystem::path& mainModelPath,
                                 std::optional<platform::ml::MLComputeUnits> computeUnits = {});

    // Fetches the configuration's model through the model hub into `cacheDirectory` (the models
    // root when none) and loads it. SortformerError::modelLoadFailed, before any request, for a
    // configuration without a model variant, and when the hub hands back no such model; the
    // hub's errors pass through.
    static SortformerModels loadFromHuggingFace(
        const SortformerConfig& config,
        const std::optional<std::filesystem::path>& cacheDirectory = std::nullopt,
        std::optional<platform::ml::MLComputeUnits> computeUnits = std::nullopt,
        const DownloadProgressHandler& progressHandler = {});

    // Makes the input arrays for a loaded model; DiarizerError::memoryAllocationFailed when one
    // cannot be allocated.
    SortformerModels(const SortformerConfig& config, std::shared_ptr<platform::ml::MLModel> main,
                     double compilationDuration);

    // All compute units, but the CPU alone for the fp16 high-context models on a machine with
    // less than 8 GiB of memory, whose Neural Engine compile can hang for minutes (logged).
    static platform::ml::MLComputeUnits recommendedComputeUnits(const SortformerConfig& config);

    // Low-precision accumulation on the GPU allowed; the CPU and the Neural Engine when a
    // variable "CI" is in the environment, else all compute units.
    static platform::ml::MLModelConfiguration defaultConfiguration();

    const std::shared_ptr<platform::ml::MLModel>& mainModel() const { return mainModel_; }
    double compilationDuration() const { return compilationDuration_; }

    // The geometry in the model's creator-defined metadata ("chunk_len", "chunk_left_context",
    // "chunk_right_context", "fifo_len", "spkcache_len", each a decimal integer); none when a key
    // is missing or does not read.
    std::optional<EmbeddedConfig> embeddedConfig() const;

    // Packs the chunk's mel frames, the cache and the FIFO into the inputs (values beyond an
    // array cut, the rest zero) with their valid lengths and runs the model. The configuration
    // does not change the run. SortformerError::inferenceFailed for a missing output; the
    // runtime's prediction errors pass through; std::invalid_argument for a length outside 32
    // bits.
    MainModelOutput runMainModel(std::span<const float> chunk, std::int64_t chunkLength,
                                 std::span<const float> spkcache, std::int64_t spkcacheLength,
                                 std::span<const float> fifo, std::int64_t fifoLength,
                                 const SortformerConfig& config) const;

  private:
    std::shared_ptr<platform::ml::MLModel> mainModel_;
    double compilationDuration_ = 0;
    std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;
    std::shared_ptr<platform::ml::MLMultiArray> chunkArray_;
    std::shared_ptr<platform::ml::MLMultiArray> chunkLengthArray_;
    std::shared_ptr<platform::ml::MLMultiArray> fifoArray_;
    std::shared_ptr<platform::ml::MLMultiArray> fifoLengthArray_;
    std::shared_ptr<platform::ml::MLMultiArray> spkcacheArray_;
    std::shared_ptr<platform::ml::MLMultiArray> spkcacheLengthArray_;
};

}  // namespace sonavex
