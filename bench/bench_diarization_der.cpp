// The diarization error rate of one hour at 10 ms frames: 4 reference and 4 hypothesis speakers
// of 1,000 turns each, the hypothesis's turns shifted and one speaker's labels swapped with
// another's now and then, scored with a 0.25 s collar. Reports the time of one scoring (aim
// under 20 ms) on a warm heap, and for one more call on a heap handed back to the system its
// time and the peak resident memory it needed, as a multiple of one flag per frame and speaker,
// F × (reference + hypothesis speakers) bytes (aim near 1).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "PeakMemory.h"
#include "Platform/System/ProcessMemory.h"
#include "Sonavex/Diarizer/DiarizationDER.h"

namespace {

constexpr double hour = 3600;
constexpr double step = 0.01;
constexpr int speakers = 4;
constexpr int turns = 1000;

// Each speaker's turn k lies in its own stretch of the hour, so speakers overlap only a little.
std::vector<sonavex::DERSpeakerSegment> turnsOf(const std::string& prefix, double shift,
                                                std::mt19937& random, bool swapSome) {
    std::uniform_real_distribution<double> jitter(0, 0.3);
    std::vector<sonavex::DERSpeakerSegment> segments;
    const double stretch = hour / (turns * speakers);
    for (int k = 0; k < turns; ++k) {
        for (int s = 0; s < speakers; ++s) {
            const double start = (k * speakers + s) * stretch + shift + jitter(random);
            const int label = swapSome && k % 10 == 0 ? (s + 1) % speakers : s;
            segments.push_back({prefix + std::to_string(label), start, start + stretch * 0.9});
        }
    }
    return segments;
}

void BM_DiarizationErrorRateOfAnHour(benchmark::State& state) {
    std::mt19937 random(3);
    const auto reference = turnsOf("ref", 0, random, false);
    const auto hypothesis = turnsOf("hyp", 0.05, random, true);
    const double frames = std::ceil(hour / step) + 1;
    double seconds = 0;
    double der = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = sonavex::DiarizationDER::compute(reference, hypothesis, step, 0.25);
        seconds += bench::secondsSince(start);
        der = result.der;
        benchmark::DoNotOptimize(result.mapping.size());
    }
    // Memory apart from the timing: handing the heap back first makes this call fault in every
    // page it needs, which the timed calls, reusing the heap, do not pay.
    ::malloc_trim(0);
    const auto before = platform::system::currentResidentBytes().value_or(0);
    bench::resetPeakResidentMemory();
    const auto firstTouch = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(
        sonavex::DiarizationDER::compute(reference, hypothesis, step, 0.25).der);
    const double coldSeconds = bench::secondsSince(firstTouch);
    const double peakBytes =
        static_cast<double>(platform::system::peakResidentBytes().value_or(0)) -
        static_cast<double>(before);
    state.counters["ms_per_hour"] = seconds / static_cast<double>(state.iterations()) * 1e3;
    state.counters["cold_ms"] = coldSeconds * 1e3;
    state.counters["peak_KiB"] = peakBytes / 1024;
    state.counters["peak_x_flags"] = peakBytes / (frames * 2 * speakers);
    state.counters["der"] = der;
}
BENCHMARK(BM_DiarizationErrorRateOfAnHour)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
