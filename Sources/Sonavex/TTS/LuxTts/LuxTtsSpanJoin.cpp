/*
 * Trims each synthesized span to the samples worth keeping, joins the kept parts by crossfade, and
 * turns a span's audio into the prompt for the one after it. keptRange leaves up to one join
 * margin around the speech it found, and join blends over at most that same margin, so the two
 * must keep sharing luxTtsJoinMargin. Ranges are half-open sample offsets at the output rate;
 * nextPrompt alone changes to the mel rate.
 */
#include "Sonavex/TTS/LuxTts/LuxTtsSpanJoin.h"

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

SampleRange keptRange(std::size_t sampleCount, const LuxTtsContinuation::SpeechRuns& speech,
                      bool isFirstSpan, bool keepsTrailingSilence) {
    // With no speech found there is nothing to trim against, so the span stays whole.
    if (speech.runs.empty()) {
        return {0, sampleCount};
    }
    const auto count = static_cast<std::int64_t>(sampleCount);
    const std::int64_t window = speech.windowSize;
    std::int64_t start = 0;
    if (!isFirstSpan) {
        // Runs count windows, so a first run at window 10 with windows of 512 samples starts at
        // sample 5120, less the margin; speech nearer the beginning than the margin clamps to 0.
        start = std::max<std::int64_t>(0, speech.runs.front().start * window - luxTtsJoinMargin);
    }
    std::int64_t end = count;
    if (!keepsTrailingSilence) {
        end = std::min(end, speech.runs.back().end * window + luxTtsJoinMargin);
    }
    start = std::min(start, count);
    // Keeps end from falling before start, since join subtracts the two as unsigned sizes.
    end = std::max(start, end);
    return {static_cast<std::size_t>(start), static_cast<std::size_t>(end)};
}

std::vector<float> join(const std::vector<KeptSpan>& spans) {
    // The joined length first, so that the recording is sized once: each part adds its length
    // less the samples it blends into the recording.
    std::size_t length = 0;
    for (const KeptSpan& span : spans) {
        const std::size_t kept = span.range.end - span.range.start;
        // The first part has nothing to blend with. With a margin of 100, parts of 1000 and 800
        // samples give 1000 + 700 = 1700.
        const std::size_t blended =
            length == 0 ? 0 : std::min({kept, length, static_cast<std::size_t>(luxTtsJoinMargin)});
        length += kept - blended;
    }
    std::vector<float> recording;
    recording.reserve(length);
    for (const KeptSpan& span : spans) {
        LuxTtsContinuation::appendWithCrossfade(
            std::span<const float>(span.samples)
                .subspan(span.range.start, span.range.end - span.range.start),
            recording, luxTtsJoinMargin);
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
