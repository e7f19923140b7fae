// The dictation controller on the simulated desktop, with scripted speech models whose joint
// model spins for a fixed time per call, so that a transcription costs time in proportion to
// its audio as a real model's does.
//
// Reported:
// - release to paste, in real time, for a 60 s dictation with pauses against a 13 s one. The
//   parts cut while the user spoke are left to finish first, as they would during the speech
//   itself, so that what is measured is what the user waits for after letting go: the last
//   part, the join and the paste. The ratio of the two should stay near 1;
// - release to text beyond the recognizer's own time, for a 5 s dictation: the share of what
//   the user waits for that is not recognition, against an aim of 50 ms;
// - the main thread's turn that runs a part check with just under 30 s of audio not yet cut,
//   where the analysis runs over all of it and finds no cut (the costliest check that cuts
//   nothing), and the turn that runs the tail's quiet test over the last 5 s; each against a
//   budget of 5 ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "SonavexTestSupport/ScriptedSpeech.h"
#include "Talvoro/AppModel.h"
#include "TalvoroTestSupport/DictationRig.h"

namespace {

using namespace std::chrono_literals;
using talvorotests::DictationRig;
using Clock = std::chrono::steady_clock;
namespace speech = testsupport::speech;

constexpr double kBudgetSeconds = 0.005;

// Words back to back for about `seconds`, ending in a full stop.
std::vector<float> phrase(double seconds) {
    static const std::vector<std::string> words = {"hello", "world", "this", "is",  "a",
                                                   "test",  "of",    "the",  "new", "system"};
    std::string text;
    const auto count = static_cast<std::size_t>(seconds / 0.48);
    for (std::size_t index = 0; index < count; ++index) {
        text += words[index % words.size()] + " ";
    }
    return speech::say(text + ".");
}

DictationRig::Options costlyModels() {
    DictationRig::Options options;
    options.model.secondsPerJointCall = 0.0005;
    return options;
}

// Waits in real time until every part cut so far has been transcribed.
void waitForCutParts(DictationRig& rig) {
    const auto& current = rig.model->current();
    if (!current) {
        return;
    }
    for (const auto& part : current->segments) {
        while (!part.future().isReady()) {
            rig.mainQueue->waitForWork(5ms);
            rig.settle();
        }
    }
}

// Speaks the phrases with a pause of 1 s after each, lets the parts already cut finish and
// answers the real seconds from the release to the end of the paste.
double releaseToPaste(const std::vector<double>& phrases) {
    DictationRig rig(costlyModels());
    rig.press();
    for (const double seconds : phrases) {
        rig.speak(phrase(seconds));
        rig.quiet(1.0);
    }
    waitForCutParts(rig);
    const auto start = Clock::now();
    rig.release();
    rig.finishTail();
    rig.waitForDeliveries();
    const double elapsed = bench::secondsSince(start);
    if (rig.historyEntries().size() != 1) {
        return 0;
    }
    return elapsed;
}

void BM_ReleaseToPasteLongAgainstShort(benchmark::State& state) {
    double shortSeconds = 0;
    double longSeconds = 0;
    for (auto _ : state) {
        // 12 s of speech and its pause: 13 s, one part.
        shortSeconds += releaseToPaste({12});
        // Five phrases of 11 s, each with its pause: 60 s, cut while speaking.
        longSeconds += releaseToPaste({11, 11, 11, 11, 11});
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["short_13s_ms"] = shortSeconds / runs * 1e3;
    state.counters["long_60s_ms"] = longSeconds / runs * 1e3;
    state.counters["ratio_long_to_short"] = shortSeconds > 0 ? longSeconds / shortSeconds : 0;
}

// One dictation of a 5 s phrase from the release to the end of its paste, against the same
// recording transcribed alone, in the same round: what the chain adds to the recognizer's own
// time (the tail's turn, the hand-over of the result, the clean-up and the paste).
void BM_ReleaseToTextBeyondRecognition(benchmark::State& state) {
    DictationRig rig(costlyModels());
    // The first dictation warms the recognizer and what the clean-up compiles once.
    rig.dictate("hello world");
    const std::vector<float> spoken = phrase(5);
    std::vector<double> beyond;
    std::vector<double> shares;
    for (auto _ : state) {
        rig.press();
        rig.speak(spoken);
        rig.quiet(0.3);
        // The press started a warm-up transcription, which a speaker outlasts: a call on the
        // transcriber waits for it (and, just after it, warms nothing again).
        rig.model->transcriber()->prewarm();
        const auto start = Clock::now();
        rig.release();
        rig.finishTail();
        rig.waitForDeliveries();
        const double chain = bench::secondsSince(start);
        std::vector<float> recording = spoken;
        recording.resize(recording.size() + 16000 * 3 / 10, 0.0f);
        const double recognition = bench::secondsOf([&] {
            benchmark::DoNotOptimize(rig.model->transcriber()->transcribe(std::move(recording)));
        });
        beyond.push_back(chain - recognition);
        shares.push_back(chain > 0 ? (chain - recognition) / chain : 0);
    }
    std::ranges::sort(beyond);
    std::ranges::sort(shares);
    state.counters["beyond_recognition_median_ms"] = beyond[beyond.size() / 2] * 1e3;
    state.counters["beyond_recognition_max_ms"] = beyond.back() * 1e3;
    state.counters["share_not_recognition_median"] = shares[shares.size() / 2];
    state.counters["ratio_to_50ms_aim"] = beyond[beyond.size() / 2] / 0.050;
}

void BM_PartCheckWithThirtySecondsUncommitted(benchmark::State& state) {
    DictationRig rig;
    rig.press();
    // No pause of 0.8 s anywhere: the check finds no cut and, under 30 s, forces none.
    rig.speak(phrase(29.4));
    double seconds = 0;
    for (auto _ : state) {
        rig.clock->advance(500ms);
        const auto start = Clock::now();
        rig.mainQueue->runUntilIdle();
        seconds += bench::secondsSince(start);
    }
    const double perCheck = seconds / static_cast<double>(state.iterations());
    state.counters["part_check_ms"] = perCheck * 1e3;
    state.counters["ratio_to_5ms_budget"] = perCheck / kBudgetSeconds;
    if (!rig.model->current() || !rig.model->current()->segments.empty()) {
        state.SkipWithError("the check cut a part");
    }
    rig.release();
    rig.finishTail();
}

void BM_TailQuietTest(benchmark::State& state) {
    DictationRig rig;
    double seconds = 0;
    const auto more = speech::say("meet at noon");
    for (auto _ : state) {
        state.PauseTiming();
        rig.press();
        rig.speak(phrase(6));
        rig.release();
        // The first growth of the tail runs the quiet test; the speaker is still talking, so
        // the tail goes on and the turn does nothing else.
        rig.hear(std::vector<float>(more.begin(), more.begin() + DictationRig::kChunk));
        state.ResumeTiming();
        rig.clock->advance(20ms);
        const auto start = Clock::now();
        rig.mainQueue->runUntilIdle();
        seconds += bench::secondsSince(start);
        state.PauseTiming();
        rig.finishTail();
        rig.waitForDeliveries();
        state.ResumeTiming();
    }
    const double perTest = seconds / static_cast<double>(state.iterations());
    state.counters["quiet_test_ms"] = perTest * 1e3;
    state.counters["ratio_to_5ms_budget"] = perTest / kBudgetSeconds;
}

}  // namespace

BENCHMARK(BM_ReleaseToPasteLongAgainstShort)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReleaseToTextBeyondRecognition)->Iterations(11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartCheckWithThirtySecondsUncommitted)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TailQuietTest)->Iterations(20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
