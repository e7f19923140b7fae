/*
 * Sets how neighbouring spans are joined and turns one span's output into the prompt of the next.
 * All positions here are counted in 48 kHz samples until nextPrompt resamples to the mel rate.
 */
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsSpanJoin.h"

#include <exception>

#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/TTS/LuxTts/LuxTtsConstants.h"
#include "Sonavex/TTS/LuxTts/LuxTtsError.h"

namespace sonavex::LuxTtsSpanJoin {

namespace {

namespace lux = LuxTtsConstants;

constexpr auto luxTtsJoinMargin = static_cast<std::int64_t>(
    lux::continuationCrossfadeSeconds * static_cast<double>(lux::outputSampleRate));

}  // namespace

AudioJoin audioJoin() {
    const auto margin = static_cast<std::size_t>(luxTtsJoinMargin);
    return {.trim = SilenceTrim{margin}, .crossfadeSamples = margin};
}

std::optional<SampleRange> speechBounds(const LuxTtsContinuation::SpeechRuns& speech) {
    if (speech.runs.empty()) {
        return std::nullopt;
    }
    // Runs count windows, so both ends are scaled to samples: windows 3 to 10 of 512 samples give
    // 1536 ..< 5120. The runs must be in time order.
    return SampleRange{static_cast<std::size_t>(speech.runs.front().start * speech.windowSize),
                       static_cast<std::size_t>(speech.runs.back().end * speech.windowSize)};
}

std::vector<float> nextPrompt(std::span<const float> samples, std::int64_t frames) {
    std::vector<float> prompt;
    if (!samples.empty()) {
        try {
            prompt = AudioConverter(static_cast<double>(lux::melSampleRate))
                         .resample(samples, static_cast<double>(lux::outputSampleRate));
        } catch (const std::exception& error) {
            throw LuxTtsError::inferenceFailed("continuation prompt resample", error.what());
        }
    }
    // Runs after resampling, and also for an empty prompt, so both paths end at the requested
    // frame count.
    LuxTtsContinuation::fitPromptLength(prompt, frames);
    return prompt;
}

}  // namespace sonavex::LuxTtsSpanJoin
