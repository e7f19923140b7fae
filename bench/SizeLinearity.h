#pragma once

// Whether a text reader's cost per byte holds from a small text to a large one: each round reads
// texts of 10 KB, 100 KB and 1 MB one after the other, so that a loaded machine weighs on the
// three sizes alike, on the process's CPU clock (its own work and the kernel's on its behalf).
// Fresh pages cost a fault each, tens of microseconds on a virtual machine: a reader that grows
// large buffers of its own on every call pays for them at 1 MB and not at 10 KB, which the
// allocator serves from memory it keeps; the faults of the 1 MB call show what part of its time
// they take. Each round also makes the first 1 MB call of a fresh process (FirstCall.h), whose
// cost per byte is held against the 10 KB call's of the same round (aim: within 1.3 at the
// median): a reader that sizes its buffers once and grows no copies pays for the pages of its
// reading and little more.

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ElapsedTime.h"
#include "FirstCall.h"
#include "PageFaults.h"
#include "ProcessCpuClock.h"
#include "RoundSpread.h"

namespace bench {

// The pieces cycled, each followed by the separator, up to `bytes` bytes (whole pieces only).
inline std::string piecesUpTo(const std::vector<std::string>& pieces, std::string_view separator,
                              std::size_t bytes) {
    std::string text;
    text.reserve(bytes);
    for (std::size_t index = 0;; ++index) {
        const std::string& piece = pieces[index % pieces.size()];
        if (text.size() + piece.size() + separator.size() > bytes) {
            return text;
        }
        text += piece;
        text += separator;
    }
}

// Reports, over the rounds, the nanoseconds per byte of `read` at each size, the two larger
// sizes' over the smallest's (aim: within 1.3 at the median) and the page faults of each 1 MB
// call, with the size of its reading, whose own fresh pages no reader can spare; and a fresh
// process's first 1 MB call per byte over the 10 KB call's, with its page faults. `row` is the
// name of the benchmark function, which the fresh process is started to run.
inline void reportSizeLinearity(benchmark::State& state, std::string_view row,
                                const std::function<std::string(std::string_view)>& read,
                                const std::vector<std::string>& pieces,
                                std::string_view separator) {
    constexpr std::array<std::size_t, 3> sizes = {10 << 10, 100 << 10, 1 << 20};
    std::vector<std::string> texts;
    for (const std::size_t size : sizes) {
        texts.push_back(piecesUpTo(pieces, separator, size));
    }
    if (makesFirstCallOf(row)) {
        makeFirstCallAndEnd(read, texts.front(), texts.back());
    }
    const OnThisProcessor onOneProcessor;
    std::vector<double> firstOverTen;
    std::vector<double> firstFaults;
    std::array<std::vector<double>, 3> nanosecondsPerByte;
    std::vector<double> hundredOverTen;
    std::vector<double> megabyteOverTen;
    std::vector<double> megabyteFaults;
    double megabyteReading = 0;
    // A first call builds what the reader keeps for all its calls (tables, patterns).
    benchmark::DoNotOptimize(read(texts.front()));
    for (auto _ : state) {
        std::array<double, 3> perByte{};
        for (std::size_t size = 0; size < sizes.size(); ++size) {
            const double faults = pageFaultsSoFar();
            const auto start = ProcessCpuClock::now();
            const auto readingSize = static_cast<double>(read(texts[size]).size());
            perByte[size] = secondsSince(start) / static_cast<double>(texts[size].size()) * 1e9;
            nanosecondsPerByte[size].push_back(perByte[size]);
            if (size + 1 == sizes.size()) {
                megabyteFaults.push_back(pageFaultsSoFar() - faults);
                megabyteReading = readingSize;
            }
        }
        hundredOverTen.push_back(perByte[1] / perByte[0]);
        megabyteOverTen.push_back(perByte[2] / perByte[0]);
        const FirstCall first = firstCallInFreshProcess(row);
        firstOverTen.push_back(first.nanosecondsPerByte / perByte[0]);
        firstFaults.push_back(first.pageFaults);
    }
    reportSpread(state, "ns_per_byte_10kb", nanosecondsPerByte[0]);
    reportSpread(state, "ns_per_byte_100kb", nanosecondsPerByte[1]);
    reportSpread(state, "ns_per_byte_1mb", nanosecondsPerByte[2]);
    reportSpread(state, "100kb_over_10kb", hundredOverTen);
    reportSpread(state, "1mb_over_10kb", megabyteOverTen);
    reportSpread(state, "faults_1mb", megabyteFaults);
    reportSpread(state, "first_1mb_over_10kb", firstOverTen);
    reportSpread(state, "first_faults_1mb", firstFaults);
    state.counters["reading_kb_1mb"] = megabyteReading / 1024;
}

// Rounds enough for a median on a shared machine.
inline void sizeLinearityRounds(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMillisecond)->Iterations(9);
}

}  // namespace bench
