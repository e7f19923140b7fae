// The status panel's work on the main thread: one display frame of the waveform (stepping the
// drawn level and shaping its 11 bars) and of the typing dots, against their peer, the bare
// trigonometry of the same frame written out in one loop; and the hand-off of a cue to the
// sounds queue, against its peer, posting an empty work item to a main queue.

#include <benchmark/benchmark.h>

#include <cmath>

#include "ElapsedTime.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Desktop/Sounds/SimulatedSoundPlayer.h"
#include "Talvoro/HUDModel.h"
#include "Talvoro/Sounds.h"
#include "Talvoro/TypingDots.h"
#include "Talvoro/Waveform.h"

namespace {

constexpr talvoro::HUDSize kCanvas{66, 20};
constexpr int kFrames = 10000;

void BM_PanelFrame(benchmark::State& state) {
    talvoro::HUDModel model;
    model.target = 0.7;
    double panelSeconds = 0;
    double peerSeconds = 0;
    double t = 1000;
    for (auto _ : state) {
        panelSeconds += bench::secondsOf([&] {
            for (int frame = 0; frame < kFrames; ++frame) {
                t += 1.0 / 60;
                benchmark::DoNotOptimize(talvoro::Waveform::frame(model, t, kCanvas));
                benchmark::DoNotOptimize(talvoro::TypingDots::shape(t, kCanvas));
            }
        });
        peerSeconds += bench::secondsOf([&] {
            for (int frame = 0; frame < kFrames; ++frame) {
                t += 1.0 / 60;
                double sum = 0;
                for (int i = 0; i < 11; ++i) {
                    const double offset = (i - 5) / 3.3;
                    sum += std::exp(-(offset * offset)) * std::sin(2.4 * t + 0.55 * i) *
                           std::cos(2.9 * t + 1.6 * i) * std::sin(7.3 * t + 0.85 * i);
                }
                for (int k = 0; k < 3; ++k) {
                    sum += std::sin(5 * t - 0.7 * k);
                }
                benchmark::DoNotOptimize(sum);
            }
        });
    }
    const double frames = static_cast<double>(state.iterations()) * kFrames;
    state.counters["panel_ns_per_frame"] = panelSeconds / frames * 1e9;
    state.counters["peer_ns_per_frame"] = peerSeconds / frames * 1e9;
    state.counters["ratio_to_peer"] = panelSeconds / peerSeconds;
}

void BM_CueHandOff(benchmark::State& state) {
    constexpr int kPlays = 1000;
    platform::sounds::SimulatedSoundPlayer player;
    talvoro::Sounds sounds(player);
    platform::concurrency::MainQueue mainQueue;
    double playSeconds = 0;
    double peerSeconds = 0;
    for (auto _ : state) {
        playSeconds += bench::secondsOf([&] {
            for (int play = 0; play < kPlays; ++play) {
                sounds.play("Tink");
            }
        });
        peerSeconds += bench::secondsOf([&] {
            for (int post = 0; post < kPlays; ++post) {
                mainQueue.async([] {});
            }
        });
        state.PauseTiming();
        sounds.drain();
        mainQueue.runUntilIdle();
        state.ResumeTiming();
    }
    const double plays = static_cast<double>(state.iterations()) * kPlays;
    state.counters["play_ns_per_call"] = playSeconds / plays * 1e9;
    state.counters["peer_ns_per_call"] = peerSeconds / plays * 1e9;
    state.counters["ratio_to_peer"] = playSeconds / peerSeconds;
}

BENCHMARK(BM_PanelFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CueHandOff)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
