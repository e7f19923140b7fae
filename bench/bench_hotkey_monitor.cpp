// The key monitor's own work per key event: its tap callback, run on the tap thread for a
// realistic mix (typing while idle; a dictation key pressed, a letter typed as a chord, the
// key released), against its peer, a bare lock and copy of the shared state that every event
// must take. The stream's delivery and the main queue are not counted.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "ElapsedTime.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Desktop/Events/KeyCodes.h"
#include "Platform/Desktop/Events/SimulatedKeyEventSystem.h"
#include "Platform/Time/ManualClock.h"
#include "Talvoro/HotkeyMonitor.h"

namespace {

using namespace platform::events;
using talvoro::HotkeyMonitor;

void run(benchmark::State& state, const std::vector<KeyEvent>& events) {
    auto clock = std::make_shared<platform::time::ManualClock>();
    SimulatedKeyEventSystem keys(clock);
    platform::concurrency::MainQueue mainQueue;
    HotkeyMonitor monitor(keys, mainQueue, clock);
    monitor.onEvent = [](const HotkeyMonitor::Event&) {};
    monitor.start();
    while (monitor.runLoop() == nullptr) {
        mainQueue.waitForWork(std::chrono::seconds(1));
        mainQueue.runUntilIdle();
    }
    constexpr int kRounds = 1000;
    double monitorSeconds = 0;
    double peerSeconds = 0;
    std::mutex peerMutex;
    HotkeyMonitor::Shared peerShared;
    for (auto _ : state) {
        monitorSeconds += monitor.runLoop()->sync([&] {
            return bench::secondsOf([&] {
                for (int round = 0; round < kRounds; ++round) {
                    for (const auto& event : events) {
                        benchmark::DoNotOptimize(monitor.handle(event));
                    }
                }
            });
        });
        peerSeconds += bench::secondsOf([&] {
            for (int round = 0; round < kRounds; ++round) {
                for (std::size_t index = 0; index < events.size(); ++index) {
                    std::lock_guard lock(peerMutex);
                    auto copy = peerShared;
                    benchmark::DoNotOptimize(copy);
                }
            }
        });
        state.PauseTiming();
        mainQueue.runUntilIdle();
        state.ResumeTiming();
    }
    const double perEvent =
        static_cast<double>(state.iterations()) * kRounds * static_cast<double>(events.size());
    state.counters["monitor_ns_per_event"] = monitorSeconds / perEvent * 1e9;
    state.counters["peer_ns_per_event"] = peerSeconds / perEvent * 1e9;
    state.counters["ratio_to_peer"] = monitorSeconds / peerSeconds;
}

void BM_TypingWhileIdle(benchmark::State& state) {
    run(state, {{KeyEventType::keyDown, keycodes::ansiA, 0, 0},
                {KeyEventType::keyUp, keycodes::ansiA, 0, 0},
                {KeyEventType::flagsChanged, keycodes::shift, eventflags::shift, 0},
                {KeyEventType::flagsChanged, keycodes::shift, 0, 0}});
}

void BM_DictationKeyWithAChord(benchmark::State& state) {
    run(state, {{KeyEventType::flagsChanged, keycodes::function, eventflags::secondaryFn, 0},
                {KeyEventType::keyDown, keycodes::ansiA, eventflags::secondaryFn, 0},
                {KeyEventType::keyUp, keycodes::ansiA, eventflags::secondaryFn, 0},
                {KeyEventType::flagsChanged, keycodes::function, 0, 0}});
}

BENCHMARK(BM_TypingWhileIdle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DictationKeyWithAChord)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
