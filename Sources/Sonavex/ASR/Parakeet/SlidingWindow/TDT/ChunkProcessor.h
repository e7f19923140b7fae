#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Time/Clock.h"
#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/ChunkMerging.h"
#include "Sonavex/ASR/Parakeet/ChunkToken.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrManager.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelVersion.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/AudioSampleSource.h"
#include "Sonavex/Shared/Language.h"

namespace sonavex {

// Transcribes a recording longer than one model window: it cuts the recording into
// overlapping chunks of at most one window each, seams placed at quiet points where the
// model allows, decodes the chunks in parallel on a pool of recognizers that share the
// loaded models, merges the chunks' tokens back into one list and decodes again the audio
// where speech was lost at a seam.
//
// A record made for one transcription over a source it does not own; the source must
// outlive it. Positions and lengths are sample counts from the start of the recording; every
// chunk length, stride and searched start is a whole number of encoder frames.
struct ChunkProcessor {
    using TimePoint = platform::time::Clock::TimePoint;
    // Receives the fraction of the recording scheduled so far; may be empty.
    using ProgressHandler = std::function<void(double)>;
    using TokenIdSet = ChunkMerging::TokenIdSet;

    // Where one chunk's own audio begins, and whether audio before it is decoded to warm the
    // decoder up (its tokens are discarded).
    struct ChunkStartDecision {
        std::int64_t start = 0;
        bool useWarmupPrefix = false;
        bool operator==(const ChunkStartDecision&) const = default;
    };

    struct ChunkLayout {
        // Samples per chunk, prefix or context included.
        std::int64_t chunkSamples = 0;
        // Distance between regular chunk starts.
        std::int64_t strideSamples = 0;
        // Left context put before every chunk but the first; 0 without mel context.
        std::int64_t melContextSamples = 0;
        // Length of a warm-up prefix; 0 when prefixes cannot be used.
        std::int64_t warmupPrefixSamples = 0;
        bool operator==(const ChunkLayout&) const = default;
    };

    // What one chunk decoded, and which worker of the pool decoded it.
    struct TaskResult {
        std::int64_t index = 0;
        std::vector<ChunkToken> tokens;
        std::int64_t workerIndex = 0;
    };

    using WorkerPool = std::vector<std::shared_ptr<AsrManager>>;

    // 16 kHz mono samples with random access; may be memory-mapped from disk.
    const AudioSampleSource& sampleSource;
    std::int64_t totalSamples = 0;
    AppLogger logger;
    // Wanted overlap between neighbouring chunks, in seconds.
    double overlapSeconds = 2.0;
    // Left context put before every chunk but the first when the model needs mel context.
    std::int64_t melContextSamples = 1280;
    // Frames of warm-up prefix for chunks of models without mel context.
    std::int64_t noMelWarmupPrefixFrames = 0;

    // The recognizer's processor for a whole recording, with the defaults above and the
    // "ChunkProcessor" log category.
    static ChunkProcessor over(const AudioSampleSource& source);

    // --- Transcription ---

    // Decodes the whole recording with `recognizer` as the first worker of a pool of
    // `parallelChunkConcurrency` recognizers, merges, repairs the seams when the
    // configuration asks for it and builds the result. The recognizer's isolation must be
    // released while this runs, since its workers call back into it. Errors of the source,
    // the models and cancellation end the call unchanged, after every running chunk has been
    // cancelled and awaited.
    ASRResult process(AsrManager& recognizer, TimePoint startTime,
                      const ProgressHandler& progressHandler,
                      std::optional<Language> language) const;

    // The tokens of one window's decode, counted from the start of the recording; none when
    // it decoded nothing. Absent when the decoder's lists do not line up; durations that do
    // not are taken as 0.
    static std::optional<std::vector<ChunkToken>> decodedTokens(
        const AsrManager::InferenceResult& inference);

    // --- Layout ---

    // Chunk length, stride, mel context and warm-up prefix for a model.
    ChunkLayout chunkLayout(bool melChunkContext,
                            std::optional<AsrModelVersion> modelVersion) const;
    // The end of the last 80 ms stretch, counted back from the end, whose level reaches
    // 0.0005; the recording's length when none does.
    std::int64_t speechEndSamples() const;
    // 0, the stride, twice the stride and so on below the recording's length.
    std::vector<ChunkStartDecision> regularChunkStarts(std::int64_t strideSamples) const;
    // As many starts as the regular ones, each moved to the quietest nearby frame when it is
    // quiet enough, always keeping 7,680 samples of overlap with the chunk before.
    std::vector<ChunkStartDecision> silenceAlignedChunkStarts(std::int64_t chunkSamples,
                                                              std::int64_t strideSamples,
                                                              bool canUseWarmupPrefix) const;

    // --- Seam-gap repair ---

    // Finds silences of at least `minGapSeconds` between neighbouring tokens over audio that
    // holds at least 0.5 s of speech, decodes each again in a window of its own and splices
    // what it finds into the list: at most 32 gaps and 3 passes.
    std::vector<ChunkToken> repairSeamGaps(std::vector<ChunkToken> tokens, AsrManager& recognizer,
                                           int decoderLayers, std::int64_t maxModelSamples,
                                           double minGapSeconds, float speechRmsThreshold,
                                           const std::optional<TokenIdSet>& spliceSafeTokenIds,
                                           const TokenVocabulary& vocabulary,
                                           std::optional<Language> language) const;
    // 0.3 of the 75th percentile of the recording's 80 ms levels (digital silence left out),
    // kept within 0.0005 ... 0.008. Reads the whole recording once, in blocks shared out among
    // a few threads, so the source is read concurrently as the chunk workers read it.
    float adaptiveSpeechRmsThreshold() const;
    // Seconds of the whole 80 ms frames from `from` up to `to` whose level exceeds the
    // threshold.
    double speechLikeSeconds(std::int64_t from, std::int64_t to, float threshold) const;

  private:
    std::int64_t strideSamples(std::int64_t chunkSamples) const;
    bool shouldUseWarmupPrefix(std::int64_t position) const;
    float boundaryEnergyScore(std::int64_t centre, std::int64_t halfWindowSamples) const;

    // The recognizer and count − 1 clones sharing its models (the configuration makes the
    // count at least 1); empty when no clone can be made.
    WorkerPool makeWorkerPool(AsrManager& recognizer, int count) const;
    // Decodes the chunks that start at `starts` on the pool and returns their token lists in
    // chunk order. With a speech end, the recording is taken to end there: the chunk that
    // reaches it is the last.
    std::vector<std::vector<ChunkToken>> decodeChunks(const WorkerPool& workers, int decoderLayers,
                                                      const ChunkLayout& layout,
                                                      const std::vector<ChunkStartDecision>& starts,
                                                      std::optional<std::int64_t> speechEnd,
                                                      const ProgressHandler& progressHandler,
                                                      std::optional<Language> language) const;
    // The chunk lists joined in order, cleaned and, when the configuration asks for it,
    // repaired at the seams.
    std::vector<ChunkToken> mergedTokens(const std::vector<std::vector<ChunkToken>>& chunks,
                                         AsrManager& recognizer, const TokenVocabulary& vocabulary,
                                         int decoderLayers, std::optional<Language> language) const;
    // The recognizer's result of a token list over the whole recording.
    ASRResult makeResult(const std::vector<ChunkToken>& tokens, AsrManager& recognizer,
                         TimePoint startTime) const;

    // What every re-decoded gap of one repair shares.
    struct RepairWindow {
        AsrManager& recognizer;
        int decoderLayers = 2;
        std::int64_t maxModelSamples = 0;
        // Samples of audio in each window.
        std::int64_t windowSamples = 0;
        const std::optional<TokenIdSet>& spliceSafeTokenIds;
        const TokenVocabulary& vocabulary;
        std::optional<Language> language;
    };

    // The tokens found in the gap after token `gapIndex`, from the first of two windows that
    // yields any.
    std::vector<ChunkToken> redecodeGap(const RepairWindow& window,
                                        const std::vector<ChunkToken>& tokens, std::size_t gapIndex,
                                        std::int64_t gapStart, std::int64_t gapEnd) const;
    std::vector<ChunkToken> decodeRepairWindow(const RepairWindow& window, std::int64_t windowStart,
                                               std::int64_t windowEnd) const;
    // Of what a window decoded, the tokens inside the gap that neither repeat the words on
    // either side nor begin inside a word.
    std::vector<ChunkToken> keptTokens(const RepairWindow& window,
                                       const std::vector<ChunkToken>& tokens, std::size_t gapIndex,
                                       std::int64_t gapStart, std::int64_t gapEnd,
                                       std::vector<ChunkToken> decoded) const;

    // Lays the recording out three ways, probes the first chunks of each, and decodes the
    // rest in the layout the probe chooses, one chunk after another on the first worker.
    // Takes the recording instead of the chunk path when the configuration asks for it and
    // a v3-family model decodes without mel context.
    ASRResult processWithDualDecodeArbitration(AsrManager& recognizer, const WorkerPool& workers,
                                               int decoderLayers, std::int64_t maxModelSamples,
                                               TimePoint startTime,
                                               const ProgressHandler& progressHandler,
                                               std::optional<Language> language) const;
};

}  // namespace sonavex
