/*
 * Prepares the input of the batched joint and reads its output for one window. Projected encoder
 * frames are copied into a reusable batch whose unused rows are zeroed. The logits are then
 * checked once and scanned frame by frame: a plain maximum first, then the optional vocabulary
 * bias, until a token differs from the blank id. Shapes and types are checked before data is
 * touched, since the later reads and writes use raw offsets.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronBatchedJointTensors.h"

#include <algorithm>
#include <limits>
#include <span>
#include <string>

#include "Platform/DSP/VectorSearch.h"
#include "Sonavex/Shared/ASRError.h"

namespace sonavex {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// Start value of the search for a maximum. Minus infinity does not exceed it, so a frame holding
// nothing else falls back to the blank id.
constexpr float mostNegativeFinite = std::numeric_limits<float>::lowest();

// Runs while the first member of NemotronBatchedLogits is initialized, so the members after it can
// index dimensions 1 and 3 of the shape and strides without checks of their own.
FloatOutput checkedLogits(std::shared_ptr<MLMultiArray> array, std::int64_t windowFrames) {
    FloatOutput logits(std::move(array), "logits");
    const auto& shape = logits.shape();
    if (shape.size() < 4 ||
        std::any_of(shape.begin(), shape.end(), [](std::int64_t extent) { return extent < 1; })) {
        throw ASRError::processingFailed("Model output logits has the shape " +
                                         platform::ml::formatShape(shape) +
                                         ", not [1, K, 1, V] with no empty dimension");
    }
    // More frames than the window are accepted, because a short window still runs in a full batch:
    // 8 rows for a window of 5 pass, 4 rows do not.
    if (shape[1] < windowFrames) {
        throw ASRError::processingFailed("Model output logits holds " + std::to_string(shape[1]) +
                                         " frames, fewer than the window's " +
                                         std::to_string(windowFrames));
    }
    return logits;
}

}  // namespace

// The returned pointer shares its array with `kept`, so a later call with the same K hands out the
// same storage, old contents included. Fill it again before each use.
std::shared_ptr<MLMultiArray> reusableBatch(std::shared_ptr<MLMultiArray>& kept, std::int64_t k) {
    if (k < 1) {
        throw ASRError::processingFailed("A batch of " + std::to_string(k) +
                                         " projected frames is empty");
    }
    if (!kept || kept->shape()[1] != k) {
        // The assignment happens only once the new array exists, so a failure here leaves the
        // earlier batch in `kept`.
        kept = MLMultiArray::make({1, k, nemotronProjectedWidth}, MLMultiArrayDataType::float32);
    }
    return kept;
}

void fillProjectedBatch(MLMultiArray& batch, const std::shared_ptr<MLMultiArray>& encoderProj,
                        std::int64_t firstFrame, std::int64_t frames) {
    const FloatOutput source(encoderProj, "encoder_proj");
    const auto& shape = source.shape();
    if (shape.size() != 3 || shape[0] != 1 || shape[2] != nemotronProjectedWidth) {
        throw ASRError::processingFailed("encoder_proj has the shape " +
                                         platform::ml::formatShape(shape) + ", not [1, _, " +
                                         std::to_string(nemotronProjectedWidth) + "]");
    }
    // Subtracting keeps the check free of overflow, which adding firstFrame and frames could
    // cause. With 10 source frames, firstFrame 8 allows 2 frames and refuses 3. Zero frames pass
    // and give a batch of zeros.
    if (firstFrame < 0 || frames < 0 || frames > shape[1] - firstFrame) {
        throw ASRError::processingFailed("Frames " + std::to_string(firstFrame) + " to " +
                                         std::to_string(firstFrame + frames - 1) +
                                         " lie outside the " + std::to_string(shape[1]) +
                                         " frames of encoder_proj");
    }
    const auto& batchShape = batch.shape();
    // Contiguity matters because the rows are addressed below as row * 640 without looking at the
    // batch's strides.
    if (batch.dataType() != MLMultiArrayDataType::float32 || !batch.isContiguous() ||
        batchShape.size() != 3 || batchShape[0] != 1 || batchShape[2] != nemotronProjectedWidth ||
        batchShape[1] < frames) {
        throw ASRError::processingFailed("The batch " + platform::ml::formatShape(batchShape) +
                                         " cannot take " + std::to_string(frames) +
                                         " frames of encoder_proj");
    }
    const auto& strides = source.strides();
    float* rows = batch.data<float>();
    for (std::int64_t row = 0; row < frames; ++row) {
        // The source may have padding between rows or elements, so both of its strides are used.
        // In a contiguous source, frame 3 starts at offset 1920.
        source.copy((firstFrame + row) * strides[1], strides[2], nemotronProjectedWidth,
                    rows + row * nemotronProjectedWidth);
    }
    // With 4 rows and 3 frames this clears elements 1920 to 2559.
    std::fill(rows + frames * nemotronProjectedWidth, rows + batch.count(), 0.0f);
}

NemotronBatchedLogits::NemotronBatchedLogits(std::shared_ptr<MLMultiArray> logits,
                                             std::int64_t windowFrames)
    : logits_(checkedLogits(std::move(logits), windowFrames)),
      windowFrames_(windowFrames),
      vocabularySize_(logits_.shape()[3]),
      frameStride_(logits_.strides()[1]),
      vocabularyStride_(logits_.strides()[3]) {}

std::int64_t NemotronBatchedLogits::plainChoice(std::int64_t frame, std::int64_t blankId) const {
    const auto& array = logits_.array();
    // The vector search needs adjacent float32 values, so half floats and spread-out layouts take
    // the scan below.
    if (array.dataType() == MLMultiArrayDataType::float32 && vocabularyStride_ == 1) {
        const auto best = platform::dsp::maximumWithIndex(std::span<const float>(
            array.data<float>() + frame * frameStride_, static_cast<std::size_t>(vocabularySize_)));
        // The scan below starts above nothing finite; this keeps both layouts alike.
        return best.value > mostNegativeFinite ? static_cast<std::int64_t>(best.index) : blankId;
    }
    float best = mostNegativeFinite;
    std::int64_t choice = blankId;
    for (std::int64_t index = 0; index < vocabularySize_; ++index) {
        const float value = logit(frame, index);
        // The strict comparison keeps the lowest index on ties, so 1, 3, 3 gives index 1. It is
        // also false for NaN, which therefore can't be chosen.
        if (value > best) {
            best = value;
            choice = index;
        }
    }
    return choice;
}

std::int64_t NemotronBatchedLogits::frameToken(std::int64_t frame, std::int64_t blankId,
                                               NemotronVocabularyBias* bias,
                                               const NemotronBiasTrace& trace) const {
    const std::int64_t plain = plainChoice(frame, blankId);
    if (!bias) {
        return plain;
    }
    // A blank id beyond the logits has no score of its own: nothing finite beats it there.
    const bool scored = plain >= 0 && plain < vocabularySize_;
    // The range test on the plain choice must come before logit(), which does no bounds check:
    // with 4 logits and blank id 4, reading the blank's score would go past the frame's values.
    return applyVocabularyBias(
        plain, scored ? logit(frame, plain) : mostNegativeFinite,
        static_cast<std::uint64_t>(vocabularySize_),
        [&](std::int64_t index) { return logit(frame, index); }, *bias, trace);
}

// Stops at the first hit, so the bias is not applied to the frames after it in this call.
std::optional<NemotronWindowHit> NemotronBatchedLogits::firstNonBlank(
    std::int64_t blankId, NemotronVocabularyBias* bias, const NemotronBiasTrace& trace) const {
    for (std::int64_t frame = 0; frame < windowFrames_; ++frame) {
        const std::int64_t token = frameToken(frame, blankId, bias, trace);
        if (token != blankId) {
            return NemotronWindowHit{frame, token};
        }
    }
    return std::nullopt;
}

}  // namespace sonavex
