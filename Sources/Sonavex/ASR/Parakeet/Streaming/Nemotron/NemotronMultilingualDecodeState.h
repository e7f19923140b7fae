#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronChunkStreamState.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronEncoderStateBuffers.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualDecodeContext.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualStreamingConfig.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualTokenizer.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronVocabularyBias.h"
#include "Sonavex/ASR/Parakeet/Streaming/NemotronMelExtractor.h"

namespace sonavex {

// Work counted over a multilingual recognizer's whole life (nanoseconds of the monotonic
// clock). A failed chunk is not taken back out of them.
struct NemotronPerformanceCounters {
    std::uint64_t prepNanos = 0;
    std::uint64_t encNanos = 0;
    std::uint64_t decNanos = 0;
    std::int64_t chunkCount = 0;
    // Chunks skipped by the loudness gate.
    std::int64_t vadSkipCount = 0;
    // Windows of K frames the speculative blank check examined, those it skipped whole,
    // and those it decoded frame by frame.
    std::int64_t specWindowsTotal = 0;
    std::int64_t specWindowsAllBlank = 0;
    std::int64_t specWindowsHitNonBlank = 0;
};

// Everything the decoding of one multilingual stream reads and changes. The recognizer owns it
// as one value and lends it, for its whole life, to its chunk pipeline and its blank-span
// rescue; all three run on the recognizer's actor.
struct NemotronMultilingualDecodeState {
    // What a load or an attach installs.
    NemotronMultilingualStreamingConfig config{};
    std::optional<NemotronMelExtractor> melExtractor{};
    // A second front end, so that the next chunk's features can be computed ahead.
    std::optional<NemotronMelExtractor> prefetchMelExtractor{};
    NemotronMultilingualDecodeContext context{};
    std::shared_ptr<const NemotronMultilingualTokenizer> tokenizer{};

    // What the caller chooses: the encoder's prompt, the language whose tag the forced prefix
    // feeds, the vocabulary bias and the receiver of the running text.
    std::int32_t promptId = 0;
    std::optional<std::string> languageCode{};
    bool useForcedPrefix = false;
    std::shared_ptr<NemotronVocabularyBias> bias{};
    std::function<void(const std::string&)> partialCallback{};

    // What a chunk changes: caches, mel cache, prefetched output, decoder state, the ids,
    // timings and language (written only by token emission, the language also by the forced
    // prefix), the frame base, the chunk count and the loudness gate.
    NemotronChunkStreamState stream{};
    NemotronEncoderStateBuffers encoderStates{};
    NemotronPerformanceCounters counters{};
};

}  // namespace sonavex
