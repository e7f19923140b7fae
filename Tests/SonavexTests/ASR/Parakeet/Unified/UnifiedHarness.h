#pragma once

// The unified recognizers over their scripted models: test audio of quiet and short tone bursts
// (events), the window plans a stream goes through, and a joint script that hears each event
// once. A burst of 800 samples starts 240 samples into its encoder frame, so that every mel
// frame it reaches lies inside that frame.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Audio/PCMBuffer.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedConfig.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedStreamingWindower.h"
#include "SonavexTests/ASR/Parakeet/Streaming/StreamingScripts.h"
#include "TestSupport/ScriptedUnifiedModels.h"
#include "TestSupport/WordMark.h"

namespace unifiedtest {

using streamingtest::monoBuffer;
using testsupport::wordMark;
using testsupport::parakeet::JointAnswer;
using testsupport::parakeet::JointQuery;
using testsupport::parakeet::JointScript;
using testsupport::parakeet::ScriptedModelLog;
using Plan = sonavex::UnifiedStreamingWindower::Plan;

inline constexpr int blank = 1024;
inline constexpr std::int64_t frameSamples = 1280;

inline sonavex::UnifiedConfig layout(std::int64_t chunk, std::int64_t right) {
    return {.leftFrames = 70,
            .chunkFrames = chunk,
            .rightFrames = right,
            .sampleRate = 16000,
            .frameSamples = frameSamples,
            .melFeatures = 128,
            .decoderLayers = 2,
            .decoderHidden = 640,
            .blankIdx = blank,
            .maxSymbolsPerFrame = 10};
}

// Writes a 1 kHz tone into the audio from 240 samples into the encoder frame on: 800 samples
// long for one frame, else to the end of the last of `frames` frames. A longer tone fades out
// over its last frame: a steady tone's level lies below an onset's, and an abrupt end would
// show as a second event.
inline void addBurst(std::vector<float>& audio, std::int64_t frame, std::int64_t frames = 1,
                     double amplitude = 0.5) {
    const std::int64_t length = frames == 1 ? 800 : frames * frameSamples - 240;
    const std::int64_t fade = frames == 1 ? 0 : frameSamples;
    for (std::int64_t i = 0; i < length; ++i) {
        const auto at = static_cast<std::size_t>(frame * frameSamples + 240 + i);
        const double gain =
            i < length - fade
                ? 1.0
                : 0.5 + 0.5 * std::cos(std::numbers::pi * static_cast<double>(i - (length - fade)) /
                                       static_cast<double>(fade));
        if (at < audio.size()) {
            audio[at] = static_cast<float>(
                gain * amplitude *
                std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / 16000));
        }
    }
}

// `samples` of quiet with a burst on each of the global encoder frames.
inline std::vector<float> eventAudio(std::int64_t samples, const std::vector<int>& frames) {
    std::vector<float> audio(static_cast<std::size_t>(samples), 0.0f);
    for (const int frame : frames) {
        addBurst(audio, frame);
    }
    return audio;
}

// The windows a stream of `total` samples goes through when it is processed as it arrives and
// then finished, in the order the encoder sees them.
inline std::vector<Plan> plansOf(const sonavex::UnifiedConfig& config, std::int64_t total) {
    sonavex::UnifiedStreamingWindower windower{.config = config};
    std::vector<Plan> plans;
    for (const bool isFinal : {false, true}) {
        while (const auto plan = windower.nextWindow(total, isFinal)) {
            plans.push_back(*plan);
        }
    }
    return plans;
}

// The global encoder frames the joint was asked about, once per frame decoded: a frame's
// window and local index, placed by the window's start.
inline std::vector<std::int64_t> decodedFrames(const ScriptedModelLog& log,
                                               const std::vector<Plan>& plans) {
    std::vector<std::int64_t> frames;
    std::optional<std::pair<int, int>> previous;
    for (const auto& query : log.jointQueries()) {
        const std::pair<int, int> at = {query.window, query.frame};
        if (at == previous) {
            continue;
        }
        previous = at;
        frames.push_back(plans.at(static_cast<std::size_t>(query.window)).startFrame + query.frame);
    }
    return frames;
}

// Hears every event once, as the tokens 5, 6, 7 ... in order: an event frame emits once, and
// its next step (the same window and frame) answers the blank.
inline JointScript hearsEvents() {
    struct State {
        std::mutex mutex;
        int heard = 0;
        std::optional<std::pair<int, int>> last;
    };
    auto state = std::make_shared<State>();
    return [state](const JointQuery& query) {
        std::lock_guard lock(state->mutex);
        const std::pair<int, int> at = {query.window, query.frame};
        if (query.level <= 0 || state->last == at) {
            return JointAnswer{.token = blank, .probability = 0.5f};
        }
        state->last = at;
        return JointAnswer{.token = 5 + state->heard++, .probability = 0.75f};
    };
}

// Feeds the samples in buffers of `bufferSamples`, processing after each.
template <typename Manager>
void stream(Manager& manager, std::span<const float> samples, std::size_t bufferSamples = 320) {
    for (std::size_t at = 0; at < samples.size(); at += bufferSamples) {
        manager.appendAudio(
            monoBuffer(samples.subspan(at, std::min(bufferSamples, samples.size() - at))));
        manager.processBufferedAudio();
    }
}

}  // namespace unifiedtest
