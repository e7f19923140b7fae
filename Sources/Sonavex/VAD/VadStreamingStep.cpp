/*
 * Moves a live speech detector on by one chunk without keeping anything itself: the old stream
 * state and the chunk's probability go in, and a new state with at most one event comes out. The
 * caller has to pass each returned state to the next call, or positions and a pending silence are
 * lost. Thresholds, padding and the minimum silence are worked out from the settings on every
 * call.
 */
#include "Sonavex/VAD/VadStreamingStep.h"

#include <algorithm>
#include <cmath>

#include "Sonavex/Shared/ConfigChecks.h"

namespace sonavex {

namespace {

using ConfigChecks::saturatingSum;

VadStreamEvent event(VadStreamEvent::Kind kind, std::int64_t sampleIndex,
                     const VadStreamSettings& settings) {
    // Padding can reach back before the stream: a first chunk of 4096 samples with 1600 of padding
    // gives 4096 - 5696 = -1600, which becomes 0.
    VadStreamEvent made{.kind = kind, .sampleIndex = std::max<std::int64_t>(sampleIndex, 0)};
    if (settings.returnSeconds) {
        made.time = streamEventTime(made.sampleIndex, settings.timeResolution);
    }
    return made;
}

}  // namespace

double streamEventTime(std::int64_t sampleIndex, int timeResolution) {
    const double seconds = static_cast<double>(sampleIndex) / static_cast<double>(vadSampleRate);
    const double scale = std::pow(10.0, timeResolution);
    const double rounded = std::round(seconds * scale) / scale;
    // With 400 places the scale is infinite and the quotient NaN, so the plain seconds are
    // returned.
    return std::isfinite(rounded) ? rounded : seconds;
}

VadStreamResult advanceStream(const VadStreamState& state, VadState modelState, float probability,
                              std::int64_t chunkLength, const VadStreamSettings& settings) {
    const auto& config = settings.config;
    const float speechThreshold = config.speechThreshold(settings.managerThreshold);
    const float silenceThreshold = config.effectiveNegativeThreshold(speechThreshold);
    const std::int64_t padding = config.paddingSamples();
    const std::int64_t position = saturatingSum(state.processedSamples, chunkLength);

    VadStreamResult result{.state = {.modelState = std::move(modelState),
                                     .triggered = state.triggered,
                                     .tempEndSample = state.tempEndSample,
                                     .processedSamples = position},
                           .probability = probability};
    auto& next = result.state;
    if (probability >= speechThreshold) {
        if (!state.triggered) {
            // The chunk's first sample, moved back by the padding.
            result.event =
                event(VadStreamEvent::Kind::speechStart,
                      saturatingSum(position, -saturatingSum(padding, chunkLength)), settings);
        }
        next.triggered = true;
        // Speech discards the pending silence, so separate short pauses never add up; a chunk
        // between the thresholds leaves it running.
        next.tempEndSample.reset();
    } else if (probability < silenceThreshold && state.triggered) {
        const std::int64_t silenceStart = state.tempEndSample.value_or(position);
        // With a minimum of 12000 samples and chunks of 4096, successive silent chunks measure 0,
        // 4096, 8192 and 12288, so the fourth ends the speech.
        if (position - silenceStart >= config.minSilenceSamples()) {
            // The silence is measured from the end of its first chunk, so one chunk length is
            // taken off to reach where it began.
            result.event =
                event(VadStreamEvent::Kind::speechEnd,
                      saturatingSum(saturatingSum(silenceStart, padding), -chunkLength), settings);
            next.triggered = false;
            next.tempEndSample.reset();
        } else {
            next.tempEndSample = silenceStart;
        }
    }
    return result;
}

}  // namespace sonavex
