#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Sonavex/ASR/Parakeet/ChunkToken.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ChunkProcessor.h"
#include "Sonavex/Shared/Language.h"

namespace sonavex {

// Speech lost at a seam: a chunk's decoder may drop words near its edges, and the merge may cut
// what one side decoded. Such a loss shows as a long silence between two neighbouring tokens
// over audio that holds speech; the audio around it is decoded again in a window of its own,
// and what is found there is spliced in. Reads the processor's source and logs in its category.
namespace SeamGapRepair {

// Finds silences of at least `minGapSeconds` between neighbouring tokens over audio that holds
// at least 0.5 s of speech, decodes each again in a window of its own on `recognizer` and
// splices what it finds into the list: at most 32 gaps and 3 passes.
std::vector<ChunkToken> repairSeamGaps(
    const ChunkProcessor& processor, std::vector<ChunkToken> tokens, AsrManager& recognizer,
    int decoderLayers, std::int64_t maxModelSamples, double minGapSeconds, float speechRmsThreshold,
    const std::optional<ChunkProcessor::TokenIdSet>& spliceSafeTokenIds,
    const TokenVocabulary& vocabulary, std::optional<Language> language);

// 0.3 of the 75th percentile of the recording's 80 ms levels (digital silence left out), kept
// within 0.0005 ... 0.008. Reads the whole recording once, in blocks shared out among a few
// threads, so the source is read concurrently as the chunk workers read it.
float adaptiveSpeechRmsThreshold(const ChunkProcessor& processor);

// Seconds of the whole 80 ms frames from `from` up to `to` whose level exceeds the threshold.
double speechLikeSeconds(const ChunkProcessor& processor, std::int64_t from, std::int64_t to,
                         float threshold);

}  // namespace SeamGapRepair

}  // namespace sonavex
