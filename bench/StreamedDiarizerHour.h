#pragma once

// An hour of audio streamed through a diarizer in 20 ms pieces, for the benchmarks of the
// streaming diarizers: its real-time factor, and the resident memory after 10 minutes and after
// the hour, which stays flat but for what the timeline keeps.

#include <benchmark/benchmark.h>

#include <chrono>
#include <span>

#include "ElapsedTime.h"
#include "Platform/System/ProcessMemory.h"
#include "Sonavex/Diarizer/DiarizerProtocol.h"

namespace bench {

struct StreamedHour {
    double seconds = 0;
    double residentAt10Minutes = 0;
    double residentAtHour = 0;
};

// Feeds `piece` (20 ms of audio at the diarizer's rate) 180,000 times, processing each.
inline StreamedHour streamHour(sonavex::Diarizer& diarizer, std::span<const float> piece) {
    const auto resident = [] {
        return static_cast<double>(platform::system::currentResidentBytes().value_or(0));
    };
    StreamedHour hour;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3600 * 50; ++i) {
        diarizer.process(piece, std::nullopt);
        if (i == 600 * 50) {
            hour.residentAt10Minutes = resident();
        }
    }
    hour.seconds = secondsSince(start);
    hour.residentAtHour = resident();
    return hour;
}

inline void reportStreamedHour(benchmark::State& state, const StreamedHour& hour) {
    state.counters["real_time_factor"] = hour.seconds / 3600.0;
    state.counters["resident_MiB_at_10_min"] = hour.residentAt10Minutes / 1048576;
    state.counters["resident_MiB_at_hour"] = hour.residentAtHour / 1048576;
}

}  // namespace bench
