/*
 * Transcribes a recording by trying three chunk layouts on its opening chunks and finishing with
 * the one that scores best. Chunk 0 is decoded once and shared; up to three further chunks are
 * decoded per layout and measured, and the winner's probe lists are kept as the start of the final
 * result. The remaining chunks follow in order, so a list's position in `chunks` matches its
 * chunk's index in the layout. All decoding goes through one helper that picks the audio window,
 * pads it and tells the recognizer which frames may emit tokens.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/DualDecodeArbitration.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ChunkLayoutPlanning.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/DualDecodeProbe.h"
#include "Sonavex/Shared/ASRConstants.h"
#include "Sonavex/Shared/ASRError.h"

namespace sonavex {

namespace {

using platform::concurrency::checkCancellation;

constexpr std::int64_t frameSamples = ASRConstants::samplesPerEncoderFrame;
// Every chunk window, warm-up included: 187 frames.
constexpr std::int64_t chunkWindowSamples = 239360;
// The longest warm-up prefix: 7 frames.
constexpr std::int64_t maxWarmupSamples = 8960;
// Chunks after the first that the probe decodes in every layout.
constexpr std::int64_t maxProbeChunks = 3;
// Length of one encoder frame, used to turn the overlap from seconds into frames.
constexpr double frameSeconds = 0.08;

using ChunkLists = std::vector<std::vector<ChunkToken>>;

// Where one chunk lies and what decodes it.
struct ChunkDecoding {
    // Both references are borrowed, so this value must not outlive the call that builds it.
    const ChunkProcessor& processor;
    AsrManager& recognizer;
    int decoderLayers = 2;
    std::int64_t maxModelSamples = 0;
    std::int64_t speechEnd = 0;
    std::optional<Language> language;
};

// Decodes the chunk that starts at `chunkStart`, preceded by `warmupSamples` of audio whose
// tokens only prime the decoder, from a fresh decoder state. Frames are frames of the whole
// recording.
std::vector<ChunkToken> decodeOneChunk(const ChunkDecoding& decoding, std::int64_t chunkStart,
                                       std::int64_t chunkSamples, std::int64_t warmupSamples) {
    const std::int64_t totalSamples = decoding.processor.totalSamples;
    const std::int64_t start = chunkStart;
    // The detected end of speech is capped so that no read can pass the end of the recording.
    const std::int64_t speechEnd = std::min(totalSamples, decoding.speechEnd);
    std::int64_t warmup = warmupSamples;
    // The window that reaches the end of the recording reaches back over audio the chunk
    // before it covered, so that it holds as much as a whole window, never before sample 0.
    if (start + std::max(chunkSamples - warmupSamples, frameSamples) >= totalSamples &&
        start >= 1 && speechEnd - start >= 1) {
        // Whole frames by which the remaining speech falls short of a window. With 1280-sample
        // frames, a chunk at 256000 and speech ending with the recording at 384000 leave 128000
        // samples, so 239360 - 128000 = 111360, which is exactly 87 frames.
        const std::int64_t extra =
            (chunkSamples - (speechEnd - start)) / frameSamples * frameSamples;
        if (extra >= 1) {
            // Limited to the whole frames available before `start`, which keeps `readStart` from
            // going negative, and never shorter than the warm-up asked for.
            warmup = std::max(warmupSamples, std::min(extra, start / frameSamples * frameSamples));
        }
    }
    // The warm-up is taken out of the window rather than added to it. In the example above the
    // chunk ends at 256000 + 239360 - 111360 = 384000. At least one frame past `start` is kept
    // even if the warm-up uses up the window.
    const std::int64_t chunkEnd = start + std::max(chunkSamples - warmup, frameSamples);
    if (start >= std::min(chunkEnd, totalSamples)) {
        return {};
    }
    // Trailing quiet is not decoded.
    const std::int64_t readEnd = chunkEnd < totalSamples ? chunkEnd : speechEnd;
    // The chunk starts at or after the end of speech, so only quiet is left to it.
    if (start >= readEnd) {
        return {};
    }
    // In the example the read begins at 144640 and `count` is a full 239360 samples.
    const std::int64_t readStart = start - warmup;
    const std::int64_t count = readEnd - readStart;
    std::vector<float> samples(static_cast<std::size_t>(count), 0.0f);
    decoding.processor.sampleSource.copySamples(samples.data(), readStart, count);

    // No state passes from one chunk to the next.
    auto decoderState = TdtDecoderState::make(decoding.decoderLayers);
    // Short input is filled up with silence to the model's length. `count` stays the real length,
    // and the frame count below comes from it, so the padding is not reported as audio.
    if (count < decoding.maxModelSamples) {
        samples.resize(static_cast<std::size_t>(decoding.maxModelSamples), 0.0f);
    }
    // A partly filled frame counts as a whole one: 1281 samples make 2 frames.
    const auto actualFrames = static_cast<std::int64_t>(
        std::ceil(static_cast<double>(count) / static_cast<double>(frameSamples)));
    // With a warm-up, frame numbering starts at the read position and the emission bound is the
    // chunk's own first frame. In the example the offset is frame 113 and the bound is frame 200,
    // so tokens from the re-read audio are not emitted a second time. Decoding is also told to
    // begin at time index 0, so that it runs through the prefix.
    const bool hasWarmup = warmup >= 1;
    const auto inference = decoding.recognizer.executeMLInferenceWithTimings(
        samples, decoderState,
        {
            .originalLength = count,
            .actualAudioFrames = actualFrames,
            .contextFrameAdjustment = 0,
            .isLastChunk = chunkEnd >= totalSamples,
            .globalFrameOffset = (hasWarmup ? readStart : start) / frameSamples,
            .language = decoding.language,
            .emitTokensAfterGlobalFrame =
                hasWarmup ? std::optional<std::int64_t>(start / frameSamples) : std::nullopt,
            .initialTimeIndexOverride = hasWarmup ? std::optional<std::int64_t>(0) : std::nullopt,
        });

    // An empty optional means that the result's parallel arrays do not line up, and tokens without
    // reliable timestamps could not be joined.
    auto tokens = ChunkProcessor::decodedTokens(inference);
    if (!tokens) {
        throw ASRError::processingFailed("Token, timestamp, and confidence arrays are misaligned");
    }
    return std::move(*tokens);
}

// Frames by which a token of A and one of C may lie apart and still agree: half the
// overlap.
std::int64_t agreementToleranceFrames(double overlapSeconds) {
    // An overlap of 1.0 s gives 12.5 frames, cut to 12, and so a tolerance of 6.
    const double frames = std::trunc(overlapSeconds / frameSeconds);
    // Converting NaN or infinity to an integer is undefined, so such an overlap demands an exact
    // frame match. The clamp below keeps finite values in range for the same reason.
    if (!std::isfinite(frames)) {
        return 0;
    }
    constexpr double largest = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int64_t>(std::clamp(frames, -largest, largest)) / 2;
}

}  // namespace

ASRResult processWithDualDecodeArbitration(const ChunkProcessor& processor, AsrManager& recognizer,
                                           const ChunkProcessor::WorkerPool& workers,
                                           int decoderLayers, std::int64_t maxModelSamples,
                                           ChunkProcessor::TimePoint startTime,
                                           const ChunkProcessor::ProgressHandler& progressHandler,
                                           std::optional<Language> language) {
    using namespace ChunkLayoutPlanning;
    const std::int64_t stride = strideSamples(processor, chunkWindowSamples);
    const std::int64_t speechEnd = speechEndSamples(processor);
    const auto layoutA = silenceAlignedChunkStarts(processor, chunkWindowSamples, stride, false);
    const auto layoutB = silenceAlignedChunkStarts(processor, chunkWindowSamples, stride, true);
    const auto layoutC = regularChunkStarts(processor, stride);
    // Without chunks there is no front element to decode, so the result is built from an empty
    // token list.
    if (layoutA.empty()) {
        return processor.makeResult({}, recognizer, startTime);
    }

    const ChunkDecoding decoding{
        .processor = processor,
        .recognizer = workers.empty() ? recognizer : *workers.front(),
        .decoderLayers = decoderLayers,
        .maxModelSamples = maxModelSamples,
        .speechEnd = speechEnd,
        .language = language,
    };
    // Every decode uses the full window size; a warm-up shortens the part that is new.
    const auto decode = [&](std::int64_t start, std::int64_t warmupSamples) {
        return decodeOneChunk(decoding, start, chunkWindowSamples, warmupSamples);
    };
    const auto chunkCount = static_cast<std::int64_t>(layoutA.size());
    // Layout A sets the scale even when another layout wins. If A has 6 chunks and the chosen
    // layout 8, the seventh and eighth would exceed 1, hence the cap.
    const auto reportProgress = [&](std::int64_t chunksDone) {
        if (progressHandler) {
            progressHandler(
                std::min(static_cast<double>(chunksDone) / static_cast<double>(chunkCount), 1.0));
        }
    };

    // Chunk 0 starts at sample 0 in every layout.
    ChunkLists chunks = {decode(layoutA.front().start, 0)};
    reportProgress(1);

    // A B or C chunk that is the same window as A's reuses A's tokens.
    const std::int64_t probeDepth = std::min(chunkCount - 1, maxProbeChunks);
    ChunkLists probeA, probeB, probeC;
    for (std::int64_t step = 1; step <= probeDepth; ++step) {
        checkCancellation();
        const auto i = static_cast<std::size_t>(step);
        const auto& a = layoutA[i];
        auto tokensA = decode(a.start, 0);
        // This copy stands when B has no chunk at this index or its chunk has the same start and
        // no warm-up.
        std::vector<ChunkToken> tokensB = tokensA;
        if (i < layoutB.size()) {
            const auto& b = layoutB[i];
            // A chunk nearer to the beginning than the longest prefix warms up on whatever audio
            // precedes it.
            const std::int64_t warmup = b.useWarmupPrefix ? std::min(b.start, maxWarmupSamples) : 0;
            // An equal start is not enough for reuse, because a warm-up primes the decoder and can
            // change the tokens.
            if (b.start != a.start || warmup != 0) {
                tokensB = decode(b.start, warmup);
            }
        }
        std::vector<ChunkToken> tokensC = tokensA;
        if (i < layoutC.size() && layoutC[i].start != a.start) {
            tokensC = decode(layoutC[i].start, 0);
        }
        probeA.push_back(std::move(tokensA));
        probeB.push_back(std::move(tokensB));
        probeC.push_back(std::move(tokensC));
    }

    // The lists are only read here, so the winning ones can still be moved out afterwards.
    const auto probe = DualDecodeProbe::measure(probeA, probeB, probeC,
                                                agreementToleranceFrames(processor.overlapSeconds));
    const DualDecodeLayout chosen = probe.chosenLayout();
    processor.logger.debug(probe.description(chosen));

    const auto& layout = chosen == DualDecodeLayout::b   ? layoutB
                         : chosen == DualDecodeLayout::c ? layoutC
                                                         : layoutA;
    auto& probed = chosen == DualDecodeLayout::b   ? probeB
                   : chosen == DualDecodeLayout::c ? probeC
                                                   : probeA;
    // Chunk 0 is already in place, so probe step 1 lands at index 1 and the order by time holds.
    for (auto& tokens : probed) {
        chunks.push_back(std::move(tokens));
    }
    // With one chunk the probe decoded nothing and completion has already been reported.
    if (chunkCount > 1) {
        reportProgress(probeDepth + 1);
    }
    // Continues after the probed chunks. With 6 chunks the probe covers indices 1 to 3, and this
    // loop decodes 4 and 5.
    for (std::size_t k = static_cast<std::size_t>(probeDepth) + 1; k < layout.size(); ++k) {
        checkCancellation();
        // The prefix flag counts only under layout B, matching how the probe decoded the other
        // two.
        const bool warmsUp = chosen == DualDecodeLayout::b && layout[k].useWarmupPrefix;
        chunks.push_back(
            decode(layout[k].start, warmsUp ? std::min(layout[k].start, maxWarmupSamples) : 0));
        reportProgress(static_cast<std::int64_t>(k) + 1);
    }

    // Joined as on the chunk path, without the seam-gap repair.
    const auto vocabulary = recognizer.vocabulary();
    // A single list has no seam to join and only needs its timestamps put in order.
    const auto tokens =
        chunks.size() > 1
            ? ChunkMerging::joinedChunks(chunks, vocabulary->pieces, vocabulary->spliceSafeTokenIds,
                                         vocabulary->caseVariantIds, processor.overlapSeconds)
            : ChunkMerging::enforceMonotonicTimestamps(std::move(chunks.front()));
    return processor.makeResult(tokens, recognizer, startTime);
}

}  // namespace sonavex
