#pragma once

// An hour of audio through an offline diarizer, for the benchmarks of the diarizers that take
// a whole recording: its time against the bare log-mel of the same hour, and its peak memory
// above what the process held before it (the samples, mostly) as a multiple of the hour's mel.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <vector>

#include "ElapsedTime.h"
#include "PeakMemory.h"
#include "Platform/System/ProcessMemory.h"
#include "Sonavex/Shared/LogMelFeatures.h"

namespace bench {

// Each round makes a diarizer with `makeDiarizer` and times `runHour(diarizer)` over `audio`,
// an hour at 16 kHz; then the bare log-mel of the same samples.
template <typename MakeDiarizer, typename RunHour>
void reportOfflineHour(benchmark::State& state, const std::vector<float>& audio,
                       MakeDiarizer&& makeDiarizer, RunHour&& runHour) {
    double offlineSeconds = 0;
    double melSeconds = 0;
    double peakAbove = 0;
    const double melBytes = (3600.0 * 100 + 1) * 128 * sizeof(float);
    for (auto _ : state) {
        auto diarizer = makeDiarizer();
        ::malloc_trim(0);
        const auto before = platform::system::currentResidentBytes().value_or(0);
        resetPeakResidentMemory();
        auto start = std::chrono::steady_clock::now();
        runHour(diarizer);
        offlineSeconds += secondsSince(start);
        peakAbove = static_cast<double>(platform::system::peakResidentBytes().value_or(0)) -
                    static_cast<double>(before);
        sonavex::AudioMelSpectrogram bareMel;
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(bareMel.computeFlatTransposed(audio).mel.data());
        melSeconds += secondsSince(start);
    }
    state.counters["s_per_hour"] = offlineSeconds / static_cast<double>(state.iterations());
    state.counters["x_bare_mel"] = offlineSeconds / melSeconds;
    state.counters["peak_above_samples_x_mel"] = peakAbove / melBytes;
}

}  // namespace bench
