/*
 * Decides from a chunk's loudness whether decoding it can be skipped. Environment texts become
 * switches, isQuiet compares a chunk with the threshold, and judge turns runs of quiet chunks into
 * skips. The run length persists between calls, so chunks must be judged once each and in stream
 * order.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronLoudnessGate.h"

#include "Platform/DSP/VectorRMS.h"
#include "Platform/System/Environment.h"
#include "Platform/Text/NumberParsing.h"

namespace sonavex {

float vadRmsThreshold(const std::optional<std::string>& value) {
    if (!value) {
        return 0;
    }
    const auto threshold = platform::text::cLocaleFloat(*value);
    // A NaN fails both comparisons.
    if (!threshold || !(*threshold > 0 && *threshold < 1)) {
        return 0;
    }
    return *threshold;
}

std::int64_t vadHangoverChunks(const std::optional<std::string>& value) {
    if (!value) {
        return 2;
    }
    const auto chunks = platform::text::wholeNumberAllowingPlus<std::int64_t>(*value);
    return chunks && *chunks >= 1 ? *chunks : 2;
}

const NemotronLoudnessGateSwitches& NemotronLoudnessGateSwitches::fromEnvironment() {
    static const NemotronLoudnessGateSwitches switches{
        vadRmsThreshold(platform::system::environmentValue("SONAVEX_VAD_RMS_THRESHOLD")),
        vadHangoverChunks(platform::system::environmentValue("SONAVEX_VAD_HANGOVER_CHUNKS"))};
    return switches;
}

bool isQuiet(std::span<const float> samples, float rmsThreshold) {
    return samples.empty() || platform::dsp::rootMeanSquare(samples) < rmsThreshold;
}

NemotronGateVerdict NemotronLoudnessGate::judge(std::span<const float> chunk) {
    if (!isOn()) {
        return {};
    }
    if (!isQuiet(chunk, switches_.rmsThreshold)) {
        consecutiveQuietChunks_ = 0;
        return {};
    }
    ++consecutiveQuietChunks_;
    // With a hangover of 2, the first quiet chunk is still decoded and the second is skipped, as
    // are further quiet ones until a loud chunk resets the count.
    if (consecutiveQuietChunks_ < switches_.hangoverChunks) {
        return {};
    }
    // Whole frames only: 17920 samples give 14, and 2000 give 1.
    return {true, static_cast<std::int64_t>(chunk.size()) / samplesPerFrame};
}

// Leaves the quiet count untouched, so asking ahead does not alter the later verdict.
bool NemotronLoudnessGate::admitsPrefetch(std::span<const float> nextChunk) const {
    return !isOn() || !isQuiet(nextChunk, switches_.rmsThreshold);
}

}  // namespace sonavex
