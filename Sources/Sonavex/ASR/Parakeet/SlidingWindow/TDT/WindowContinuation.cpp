/*
 * Turns one window of audio into the tokens, frames and confidences that extend a stream's earlier
 * output. The samples are brought to the model's input size, the decoder is restarted near the
 * last earlier word when that word's frames are known, and the decoded head is then trimmed twice:
 * first by the word-level seam rules, then by the search for repeated token runs. The second pass
 * relies on the first, because it compares only what the seam left. Tokens, frames and confidences
 * are parallel lists, so each cut is made to all three. Frames stay in window numbering and are
 * shifted to stream numbering only for comparisons.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/WindowContinuation.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ModelPassInputs.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/TokenDuplicateRemoval.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/WindowSeamReconciliation.h"
#include "Sonavex/Shared/ASRConstants.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/TokenText.h"

namespace sonavex {

namespace {

constexpr std::size_t windowSamples = ASRConstants::maxModelSamples;
// The new window reports tokens from this many frames before the earlier output's last word.
constexpr std::int64_t anchorLeadFrames = 5;
// Slack for order tests at the seam: a word counts as later than a reference frame only when it
// lies more than 5 frames after it.
constexpr int seamJitterFrames = 5;
// Largest distance at which equal words or tokens still count as one heard twice: frames 100 and
// 110 match, 100 and 111 do not. Both trimming passes use it.
constexpr int seamFrameTolerance = 10;
constexpr int maxSeamOverlapTokens = 12;

template <typename Element>
void dropFront(std::vector<Element>& values, std::size_t count) {
    // The count is capped at the size, so a larger count empties the list instead of erasing past
    // its end.
    values.erase(values.begin(),
                 values.begin() + static_cast<std::ptrdiff_t>(std::min(count, values.size())));
}

// Window frames in the stream's numbering. A frame beyond the decoder's 32-bit frame range
// is no frame of any stream.
std::vector<int> streamFrames(const std::vector<int>& windowFrames, int globalFrameOffset) {
    std::vector<int> frames;
    frames.reserve(windowFrames.size());
    for (const int frame : windowFrames) {
        // Added in 64 bits because the sum of two ints can overflow: 2147483647 + 1 must reach the
        // range check as 2147483648.
        const std::int64_t global = std::int64_t{frame} + globalFrameOffset;
        if (global < std::numeric_limits<int>::min() || global > std::numeric_limits<int>::max()) {
            throw ASRError::processingFailed("Global frame out of range: " +
                                             std::to_string(global));
        }
        frames.push_back(static_cast<int>(global));
    }
    return frames;
}

}  // namespace

ChunkTranscription transcribeContinuedWindow(const AsrInferencePipeline& pipeline,
                                             ContinuedWindow window, TdtDecoderState& decoderState,
                                             const AppLogger& logger) {
    const std::span<const int> previousTokens = window.previousTokens;
    const std::optional<std::span<const int>> previousTokenTimestamps =
        window.previousTokenTimestamps;
    const int globalFrameOffset = window.globalFrameOffset;
    // A whole model input is decoded where it lies; a shorter window is padded in a copy.
    std::vector<float> padded;
    std::span<const float> modelInput = window.samples;
    auto originalLength = static_cast<std::int64_t>(window.samples.size());
    if (window.samples.size() < windowSamples) {
        auto audio = ModelPassInputs::frameAlignedAudio(
            {window.samples.begin(), window.samples.end()}, previousTokens.empty());
        originalLength = audio.frameAlignedLength;
        padded = std::move(audio.samples);
        padded.resize(windowSamples, 0.0f);
        // This is a view into `padded`, which must therefore stay alive and keep its size until
        // the decode is done.
        modelInput = padded;
    }
    const TokenVocabulary& vocabulary = pipeline.vocabulary()->pieces;
    const auto piecesOf = [&](std::span<const int> tokens) {
        std::vector<std::string> pieces;
        pieces.reserve(tokens.size());
        for (const int token : tokens) {
            // An unknown id still takes a slot, as an empty piece, so piece and token indexes
            // agree; the seam drops nothing when their counts differ.
            pieces.emplace_back(token_text::pieceOf(vocabulary, token).value_or(""));
        }
        return pieces;
    };

    // The offset is left at 0 so that frames come back counted from the window's start;
    // `streamFrames` adds the real offset where both sides are compared.
    AsrInferencePipeline::Arguments arguments{
        .originalLength = originalLength,
        .actualAudioFrames = std::nullopt,
        .contextFrameAdjustment = 0,
        .isLastChunk = window.isLastChunk,
        .globalFrameOffset = 0,
        .language = window.language,
    };
    const bool hasContext = !previousTokens.empty() && previousTokenTimestamps.has_value();
    std::optional<int> trailingWordStart;
    std::vector<std::string> previousPieces;
    if (hasContext) {
        const auto& previousFrames = *previousTokenTimestamps;
        // Without one frame per token no word can be located. The anchor is then the latest
        // earlier frame, and the word-level seam is skipped.
        if (previousFrames.size() == previousTokens.size()) {
            previousPieces = piecesOf(previousTokens);
            trailingWordStart = WindowSeamReconciliation::trailingWordStartIndex(previousPieces);
        }
        // Decode the earlier output's last word again, so that a word cut by the previous
        // window's end is heard whole.
        const std::int64_t anchorFrame =
            trailingWordStart
                ? previousFrames[static_cast<std::size_t>(*trailingWordStart)]
                : (previousFrames.empty()
                       ? 0
                       : *std::max_element(previousFrames.begin(), previousFrames.end()));
        // The anchor is moved into window numbering: a word at stream frame 200 with offset 150
        // gives 200 - 150 - 5 = 45. One at 152 gives -3, which becomes 0.
        arguments.emitTokensAfterGlobalFrame =
            std::max<std::int64_t>(anchorFrame - globalFrameOffset - anchorLeadFrames, 0);
        arguments.initialTimeIndexOverride = 0;
        decoderState = TdtDecoderState::make(pipeline.decoderLayers());
    }

    const auto inference = pipeline.decode(modelInput, decoderState, arguments);
    const TdtHypothesis& hypothesis = inference.hypothesis;
    std::vector<int> tokens = hypothesis.ySequence;
    std::vector<int> timestamps = hypothesis.timestamps;
    std::vector<float> confidences = hypothesis.tokenConfidences;

    std::span<const int> earlierTokens = previousTokens;
    std::optional<std::span<const int>> earlierFrames = previousTokenTimestamps;
    int droppedPrevious = 0;
    // A word start is found only when earlier frames exist, so they can be dereferenced here. It
    // is at least 1, so some earlier tokens always remain for the second pass.
    if (trailingWordStart) {
        const int t = *trailingWordStart;
        const auto currentFrames = streamFrames(timestamps, globalFrameOffset);
        // These let the seam tell a repeat from a new word: if the trailing word was already
        // decoded before the threshold, an emitted copy is kept as spoken again.
        const auto suppressedFrames =
            streamFrames(hypothesis.suppressedTimestamps, globalFrameOffset);
        const auto currentPieces = piecesOf(tokens);
        const auto suppressedPieces = piecesOf(hypothesis.suppressedTokens);
        const auto seam = WindowSeamReconciliation::reconcileFinalWindowSeam({
            .previousTokens = previousTokens,
            .previousTimestamps = *previousTokenTimestamps,
            .trailingWordStart = t,
            .currentTokens = tokens,
            .currentTimestamps = currentFrames,
            .currentPieces = currentPieces,
            .previousPieces = previousPieces,
            .suppressedPieces = suppressedPieces,
            .suppressedTimestamps = suppressedFrames,
            .jitterFrames = seamJitterFrames,
            .frameTolerance = seamFrameTolerance,
        });
        if (seam.droppedCurrent > 0) {
            const auto dropped = static_cast<std::size_t>(seam.droppedCurrent);
            dropFront(tokens, dropped);
            dropFront(timestamps, dropped);
            dropFront(confidences, dropped);
        }
        if (seam.droppedPrevious > 0 || seam.droppedCurrent > 0) {
            logger.debug("Window seam: dropped " + std::to_string(seam.droppedPrevious) +
                         " trailing previous token(s), " + std::to_string(seam.droppedCurrent) +
                         " leading current token(s)");
        }
        // Only reported, since the earlier output belongs to the caller. When 8 earlier tokens
        // have their last word at index 6 and it is replaced, this is 2.
        droppedPrevious = seam.droppedPrevious;
        // The trailing word has been settled by the seam; only the words before it are
        // compared again.
        earlierTokens = previousTokens.first(static_cast<std::size_t>(t));
        earlierFrames = previousTokenTimestamps->first(static_cast<std::size_t>(t));
    }

    if (!earlierTokens.empty() && !tokens.empty()) {
        std::optional<std::vector<int>> currentFrames;
        if (earlierFrames) {
            // Computed afresh because the seam may have shortened `timestamps`; the frames made
            // for the seam would no longer line up with `tokens`.
            currentFrames = streamFrames(timestamps, globalFrameOffset);
        }
        const auto removal = removeDuplicateTokenSequence(
            earlierTokens, tokens, maxSeamOverlapTokens, earlierFrames,
            currentFrames ? std::optional<std::span<const int>>(*currentFrames) : std::nullopt,
            seamFrameTolerance, &pipeline.vocabulary()->punctuationTokenIds,
            pipeline.config().tdtConfig.boundarySearchFrames, logger);
        tokens = removal.deduped;
        // The removal returns only the shortened tokens, so its count is applied to the other two
        // lists: 10 entries with 3 removed leave 7 in each.
        dropFront(timestamps, static_cast<std::size_t>(removal.removedCount));
        dropFront(confidences, static_cast<std::size_t>(removal.removedCount));
    }

    return ChunkTranscription{
        .tokens = std::move(tokens),
        .timestamps = std::move(timestamps),
        .confidences = std::move(confidences),
        .encoderSequenceLength = inference.encoderSequenceLength,
        .droppedPreviousTokens = droppedPrevious,
    };
}

}  // namespace sonavex
