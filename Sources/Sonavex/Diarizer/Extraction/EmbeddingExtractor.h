#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Sonavex/Shared/ANEMemoryOptimizer.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// Turns one window of 16 kHz audio and a list of frame masks into one 256-value WeSpeaker
// embedding per mask, exactly as the model gives it (not normalised).
//
// The model takes "waveform" float32 [3, 160000] and "mask" float32 [3, F] (one weight per
// segmentation frame) and gives "embedding" [3, ≥ 256] as float32 or float16; only batch row 0
// carries a mask and only its embedding is read. Not synchronised: one call at a time.
class EmbeddingExtractor {
  public:
    static constexpr std::int64_t windowSamples = 160000;
    static constexpr std::int64_t batchRows = 3;
    static constexpr std::int64_t embeddingSize = 256;

    // Logs "EmbeddingExtractor ready with ANE memory optimizer".
    explicit EmbeddingExtractor(std::shared_ptr<platform::ml::MLModel> embeddingModel);

    EmbeddingExtractor(const EmbeddingExtractor&) = delete;
    EmbeddingExtractor& operator=(const EmbeddingExtractor&) = delete;

    const std::shared_ptr<platform::ml::MLModel>& wespeakerModel() const { return model_; }

    // One embedding per mask, in mask order. The waveform is filled once: the first 480,000
    // samples run on through the three rows, and a clip shorter than a row repeats over row 0.
    // Each mask keeps its first V values (the frames the real audio covers, to the nearest
    // frame) repeated over row 0 of "mask" in step with the audio. A mask whose sum is below
    // `minActivityThreshold` gives 256 zeros without a prediction.
    //
    // Throws DiarizerError: processingFailed, before any prediction, for a mask of another
    // length than the first, and for an "embedding" output that is not of rank 2 with at least
    // one row of at least 256 values (its shape named); embeddingExtractionFailed when the
    // model gives no "embedding"; memoryAllocationFailed when the inputs cannot be had. A
    // prediction error ends the call with that error. No partial list is returned.
    std::vector<std::vector<float>> getEmbeddings(std::span<const float> audio,
                                                  const std::vector<std::vector<float>>& masks,
                                                  float minActivityThreshold);

  private:
    // Runs the model once on the filled inputs and reads row 0 of its embedding.
    std::vector<float> embedRowZero(const std::shared_ptr<platform::ml::MLMultiArray>& waveform,
                                    const std::shared_ptr<platform::ml::MLMultiArray>& mask);

    std::shared_ptr<platform::ml::MLModel> model_;
    AppLogger logger_{"EmbeddingExtractor"};
    ANEMemoryOptimizer memoryOptimizer_;
};

}  // namespace sonavex
