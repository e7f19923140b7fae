/*
 * Gives loud spans without text a second decode on the recognizer's own state and pipeline. Chunks
 * go to the tracker, which calls back with each span it closes; a qualifying span is counted,
 * decoded from a reset state and merged into the stream's token lists. Because the live state is
 * borrowed, it is saved first and put back before the partial callback runs. The second-decode
 * flag makes tracksChunks() false in the meantime.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronBlankSpanRescue.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualStreamReset.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronRescueMerge.h"
#include "Sonavex/ASR/Parakeet/Streaming/NemotronMelExtractor.h"

namespace sonavex {

NemotronBlankSpanRescue::NemotronBlankSpanRescue(NemotronMultilingualDecodeState& decoding,
                                                 NemotronChunkPipeline& pipeline,
                                                 const AppLogger& logger)
    : decoding_(decoding), pipeline_(pipeline), logger_(logger) {}

bool NemotronBlankSpanRescue::tracksChunks() const {
    return switches_.tracksChunks() && !inSecondDecode_;
}

void NemotronBlankSpanRescue::track(std::span<const float> chunk) {
    const std::int64_t startFrame = frameCursor_;
    // The position moves on before the tracker runs, so it already covers the whole chunk if a
    // rescue throws out of track(). Only whole windows count, as in the tracker.
    frameCursor_ +=
        static_cast<std::int64_t>(chunk.size() / NemotronBlankSpanTracker::windowSamples);
    tracker_.track(chunk, startFrame,
                   [this](const NemotronClosedSpan& span) { rescueIfBlank(span); });
}

void NemotronBlankSpanRescue::closeOpenSpan() {
    if (switches_.tracksChunks() && tracker_.isOpen()) {
        rescueIfBlank(tracker_.close());
    }
}

void NemotronBlankSpanRescue::clear() {
    tracker_.clear();
    frameCursor_ = 0;
    inSecondDecode_ = false;
    detectedBlankSpanCount_ = 0;
    blankRescueCount_ = 0;
}

// The count goes up before the decode, so it includes spans for which rescueDecode() returns early
// or throws.
void NemotronBlankSpanRescue::rescueIfBlank(const NemotronClosedSpan& span) {
    if (!qualifiesForSecondDecode(span, decoding_.stream.emitted.accumulatedTokenTimings)) {
        return;
    }
    ++detectedBlankSpanCount_;
    rescueDecode(span);
}

void NemotronBlankSpanRescue::rescueDecode(const NemotronClosedSpan& span) {
    const auto size = decoding_.config.chunkMelFrames * NemotronMelExtractor::hopLength;
    const auto& tokenizer = decoding_.tokenizer;
    // Leaves before any state is changed. The size test also guards the division further down.
    if (!decoding_.context.models.encoder || !tokenizer || size < 1) {
        return;
    }
    // Everything but the stream's lists and language is put back afterwards.
    const NemotronChunkStreamState saved = decoding_.stream;
    const auto savedChunkCount = decoding_.counters.chunkCount;
    const auto callback = std::exchange(decoding_.partialCallback, nullptr);
    inSecondDecode_ = true;
    const auto restore = [&] {
        // The saved copy holds the old token lists, so the current ones are moved out first and
        // put back after the assignment; otherwise merged tokens would be lost.
        auto emitted = std::move(decoding_.stream.emitted);
        decoding_.stream = saved;
        decoding_.stream.emitted = std::move(emitted);
        decoding_.counters.chunkCount = savedChunkCount;
        decoding_.partialCallback = callback;
        inSecondDecode_ = false;
    };
    auto& ids = decoding_.stream.emitted.accumulatedTokenIds;
    auto& timings = decoding_.stream.emitted.accumulatedTokenTimings;
    // List lengths before the second decode, which separate the stream's earlier tokens from those
    // appended now.
    const NemotronTokenListMarks marks{ids.size(), timings.size()};
    try {
        resetStreamingState(decoding_);
        applyForcedPrefixIfNeeded(decoding_, logger_);
        // Pre-roll can reach back before the stream's start, so the base is held at 0 or above.
        decoding_.stream.absoluteFrameBase =
            std::max<std::int64_t>(span.secondDecodeStartFrame(), 0);
        std::vector<float> audio = span.audio;
        // Rounds up to whole chunks and adds one of zeros. With a chunk size of 100, 250 samples
        // give 3 + 1 = 4 chunks, or 400 samples.
        const auto chunks = (static_cast<std::int64_t>(audio.size()) + size - 1) / size + 1;
        audio.resize(static_cast<std::size_t>(chunks * size), 0.0f);
        for (std::int64_t index = 0; index < chunks; ++index) {
            pipeline_.processChunk(
                std::span<const float>(audio).subspan(static_cast<std::size_t>(index * size),
                                                      static_cast<std::size_t>(size)),
                std::nullopt);
        }
    } catch (...) {
        // restore() carries the lists over as they are, so tokens from the failed decode have to
        // be cut off here or they would stay in the transcript.
        cutBack(decoding_.stream.emitted.accumulatedTokenIds,
                decoding_.stream.emitted.accumulatedTokenTimings, marks);
        restore();
        throw;
    }
    const auto merge = mergeRescuedTokens(ids, timings, marks, tokenizer->langTagTokenIds(),
                                          [&](std::int64_t id) { return tokenizer->rawToken(id); },
                                          {.startFrame = span.secondDecodeStartFrame(),
                                           .endFrame = span.secondDecodeEndFrame(),
                                           .samples = span.audio.size()});
    // Must precede the callback check below, since partialCallback is null until the state is
    // restored.
    restore();
    if (merge.merged) {
        ++blankRescueCount_;
    }
    logger_.info(merge.logLine);
    if (merge.merged && decoding_.partialCallback) {
        decoding_.partialCallback(
            tokenizer->decode(decoding_.stream.emitted.accumulatedTokenIds).text);
    }
}

}  // namespace sonavex
