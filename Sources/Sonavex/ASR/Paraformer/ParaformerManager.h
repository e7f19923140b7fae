#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/ASR/Paraformer/ParaformerModels.h"
#include "Sonavex/ASR/Paraformer/TimestampedSegment.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// The non-autoregressive Mandarin recognizer: 16 kHz mono samples become frames of 560
// features, the encoder (fed one of five fixed lengths, zeros beyond the valid frames) turns
// them into rows of 512 values, the CIF alphas model weighs each row, integrate-and-fire sums
// the weighted rows into one embedding per token (at most 128), and the decoder scores every
// token in one pass. At most 512 frames (with a warning for more) are recognized per call.
//
// An actor: each call runs serialised on it, and nothing survives from one call to the next.
// Model and file errors pass through; a model output that is missing or outside its contract
// (another rank, too few or too narrow rows, weights that are not finite or negative, scores
// that are not float32 or float16) is ASRError::processingFailed naming the model and output.
class ParaformerManager {
  public:
    explicit ParaformerManager(ParaformerModels models);

    ParaformerManager(const ParaformerManager&) = delete;
    ParaformerManager& operator=(const ParaformerManager&) = delete;

    // ParaformerModels::downloadAndLoad, and a manager around the models.
    static std::unique_ptr<ParaformerManager> load(
        ParaformerPrecision precision, const DownloadProgressHandler& progressHandler = {});

    // The text of the samples; empty audio gives the empty text without running a model.
    std::string transcribe(std::span<const float> audio);
    // An audio file, read and converted to 16 kHz mono first; the converter's errors pass on.
    std::string transcribe(const std::filesystem::path& audioURL);

    // The transcription as timed segments (paraformerTimestampedSegments), the loudness taken
    // from every sample given; empty audio gives no segments without running a model.
    std::vector<TimestampedSegment> transcribeWithTimestamps(std::span<const float> audio);
    std::vector<TimestampedSegment> transcribeWithTimestamps(const std::filesystem::path& audioURL);

  private:
    // The decoder's token ids and the alphas of the frames recognized; none when
    // integrate-and-fire gave no token.
    struct Recognition {
        std::vector<int> tokenIds;
        std::vector<float> alphas;
    };

    std::optional<Recognition> recognize(std::span<const float> audio);
    std::shared_ptr<platform::ml::MLMultiArray> runEncoder(
        const platform::ml::MLMultiArray& features, std::int64_t validFrames,
        std::int64_t bucket) const;
    std::vector<float> runCifAlphas(
        const std::shared_ptr<platform::ml::MLMultiArray>& encoderOutput,
        std::int64_t validFrames) const;
    std::vector<int> runDecoder(std::span<const float> encoderRows, std::int64_t validFrames,
                                std::span<const float> embeddings, std::int64_t tokenCount) const;

    platform::concurrency::ActorExecutor executor_;
    const ParaformerModels models_;
};

}  // namespace sonavex
