/*
 * Turns batch recognizer options into a configuration with its lower limits applied, and derives
 * the speed factor and the rescored copy of a result.
 */
#include "Sonavex/ASR/Parakeet/AsrTypes.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sonavex {

namespace {

constexpr double shortestRepairedSeamGapSeconds = 0.5;

}  // namespace

// A concurrency of 0 or less becomes 1. NaN needs its own test, because std::max(NaN, 0.5) returns
// its first argument, the NaN. A gap of 0.2 s becomes 0.5 s, while 1.5 s stays.
ASRConfig::ASRConfig(const Options& options)
    : sampleRate(options.sampleRate),
      tdtConfig(options.tdtConfig),
      encoderHiddenSize(options.encoderHiddenSize),
      parallelChunkConcurrency(std::max(options.parallelChunkConcurrency, 1)),
      streamingEnabled(options.streamingEnabled),
      streamingThreshold(options.streamingThreshold),
      melChunkContextOverride(options.melChunkContext),
      dualDecodeArbitration(options.dualDecodeArbitration),
      seamGapRepair(options.seamGapRepair),
      // Repairing shorter gaps would patch ordinary pauses between words.
      seamGapRepairMinGapSeconds(
          std::isnan(options.seamGapRepairMinGapSeconds)
              ? shortestRepairedSeamGapSeconds
              : std::max(options.seamGapRepairMinGapSeconds, shortestRepairedSeamGapSeconds)) {}

float ASRResult::rtfx() const {
    // 30 s of audio processed in 2 s give 15.
    return static_cast<float>(duration) / static_cast<float>(processingTime);
}

ASRResult ASRResult::withRescoring(std::string rescoredText,
                                   std::optional<std::vector<std::string>> detected,
                                   std::optional<std::vector<std::string>> applied) const {
    // Token timings and confidence are copied too, so they still describe the text before
    // rescoring.
    ASRResult rescored = *this;
    rescored.text = std::move(rescoredText);
    rescored.ctcDetectedTerms = std::move(detected);
    rescored.ctcAppliedTerms = std::move(applied);
    return rescored;
}

}  // namespace sonavex
