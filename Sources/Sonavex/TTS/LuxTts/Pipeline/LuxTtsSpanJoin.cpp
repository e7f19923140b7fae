#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsSpanJoin.h"

#include <algorithm>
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
    return SampleRange{static_cast<std::size_t>(speech.runs.front().start * speech.windowSize),
                       static_cast<std::size_t>(speech.runs.back().end * speech.windowSize)};
}

SampleRange keptRange(std::size_t sampleCount, const LuxTtsContinuation::SpeechRuns& speech,
                      bool isFirstSpan, bool keepsTrailingSilence) {
    // A place that is first or not, and never last: the tail is the caller's to keep.
    const ChunkPlace place{isFirstSpan ? 0u : 1u, 3, {}};
    return audioJoin().keptRange(sampleCount, speechBounds(speech), keepsTrailingSilence, place);
}

std::vector<float> join(const std::vector<KeptSpan>& spans) {
    // The joined length first, so that the recording is sized once: each part adds its length
    // less the samples it blends into the recording.
    const auto margin = static_cast<std::size_t>(luxTtsJoinMargin);
    std::size_t length = 0;
    for (const KeptSpan& span : spans) {
        const std::size_t kept = span.range.end - span.range.start;
        const std::size_t blended = length == 0 ? 0 : std::min({kept, length, margin});
        length += kept - blended;
    }
    std::vector<float> recording;
    recording.reserve(length);
    for (const KeptSpan& span : spans) {
        appendCrossfaded(std::span<const float>(span.samples)
                             .subspan(span.range.start, span.range.end - span.range.start),
                         recording, margin);
    }
    return recording;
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
    LuxTtsContinuation::fitPromptLength(prompt, frames);
    return prompt;
}

}  // namespace sonavex::LuxTtsSpanJoin
