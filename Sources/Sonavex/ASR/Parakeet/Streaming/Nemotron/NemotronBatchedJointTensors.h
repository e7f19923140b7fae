#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/ASR/Parakeet/Streaming/FloatOutput.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronTokenSelection.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronVocabularyBias.h"

namespace sonavex {

// The tensors of the batched joint that speculative blank decoding runs once per window of up
// to K encoder frames: its "encoder_proj" input, a batch of projected frames, and its "logits"
// output [1, K, 1, V], scanned for the first frame that is not blank. Sources are read through
// their own strides, float16 widened; any other element type is refused naming the array.

// Width of a projected encoder frame, fixed by the joint network.
constexpr std::int64_t nemotronProjectedWidth = 640;

// The batch of K projected frames, a contiguous float32 [1, K, 640] kept across windows and
// chunks in `kept`: made zero-filled on first use and again when K differs from its rows.
// Throws ASRError processingFailed for K below 1; making the array may throw its own error.
std::shared_ptr<platform::ml::MLMultiArray> reusableBatch(
    std::shared_ptr<platform::ml::MLMultiArray>& kept, std::int64_t k);

// Writes frames `firstFrame` to `firstFrame` + `frames` − 1 of "encoder_proj" [1, T, 640] into
// rows 0 to `frames` − 1 of `batch`, a contiguous float32 [1, K, 640], and zeros into the rows
// after them, so a batch reused from an earlier window keeps nothing of it. Throws ASRError
// processingFailed naming the array, writing nothing, for an "encoder_proj" of another rank or
// width, frames outside it, more frames than the batch has rows, or a batch of another shape or
// type.
void fillProjectedBatch(platform::ml::MLMultiArray& batch,
                        const std::shared_ptr<platform::ml::MLMultiArray>& encoderProj,
                        std::int64_t firstFrame, std::int64_t frames);

// A frame of a window that is not blank, and its token.
struct NemotronWindowHit {
    std::int64_t frame = 0;
    std::int64_t token = 0;
};

// The batched joint's "logits" for one window of `windowFrames` frames, read in place: element
// (0, i, 0, v) is logit v of frame i, through the strides of dimensions 1 and 3. Rows from the
// window's length on (the zero rows of the batch) are never read.
class NemotronBatchedLogits {
  public:
    // Throws ASRError processingFailed naming "logits" for fewer than 4 dimensions, an empty
    // one, fewer frames than the window, or elements that are not floats.
    NemotronBatchedLogits(std::shared_ptr<platform::ml::MLMultiArray> logits,
                          std::int64_t windowFrames);

    std::int64_t vocabularySize() const { return vocabularySize_; }

    // The largest logit of a frame, the lowest index on ties. No logit above the most negative
    // finite float (all minus infinity or NaN, say) gives the blank id, whatever the layout.
    std::int64_t plainChoice(std::int64_t frame, std::int64_t blankId) const;

    // The frame's token: the plain choice, then the vocabulary bias when there is one, which may
    // turn a blank frame into a hit.
    std::int64_t frameToken(std::int64_t frame, std::int64_t blankId, NemotronVocabularyBias* bias,
                            const NemotronBiasTrace& trace) const;

    // The window's first frame whose token is not the blank id; none when all are blank.
    std::optional<NemotronWindowHit> firstNonBlank(std::int64_t blankId,
                                                   NemotronVocabularyBias* bias,
                                                   const NemotronBiasTrace& trace) const;

  private:
    float logit(std::int64_t frame, std::int64_t index) const {
        return logits_.at(frame * frameStride_ + index * vocabularyStride_);
    }

    FloatOutput logits_;
    std::int64_t windowFrames_;
    std::int64_t vocabularySize_;
    std::int64_t frameStride_;
    std::int64_t vocabularyStride_;
};

}  // namespace sonavex
