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
// chunk length, stride and searched start is a whole number of encoder frames. The steps are
// free functions over the record, each in a file pair of its own: ChunkLayoutPlanning (where
// the chunks lie), ChunkScheduling (decoding them on the pool), SeamGapRepair and
// DualDecodeArbitration; process() is the recipe that joins them.
struct ChunkProcessor {
    using TimePoint = platform::time::Clock::TimePoint;
    // Receives the fraction of the recording scheduled so far; may be empty.
    using ProgressHandler = std::function<void(double)>;
    using TokenIdSet = ChunkMerging::TokenIdSet;
    using WorkerPool = std::vector<std::shared_ptr<AsrManager>>;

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

    // The recognizer's result of a token list over the whole recording.
    ASRResult makeResult(const std::vector<ChunkToken>& tokens, AsrManager& recognizer,
                         TimePoint startTime) const;
};

}  // namespace sonavex
