// The history at its bound of 2,000 entries, each with a dictation's worth of text.
//
// - add on a full history: the main thread's share (copying the list, publishing it, asking
//   the queue to write it) against a bare copy of the list, its unavoidable peer. Aim: under
//   1 ms.
// - a save on the history queue: encoding the list with the shared coders and writing it
//   atomically (flushed to the disk before the rename), against the encoding alone. Aim: under
//   20 ms.
// - loading the full file at start, against parsing its JSON alone. Aim: under 20 ms.
//
// Reported: the mean time of each step in milliseconds over the iterations of one run, and
// each as a multiple of its peer. The file is written in the system's temporary folder.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Talvoro/HistoryFile.h"
#include "Talvoro/HistoryStore.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using Clock = std::chrono::steady_clock;
using talvoro::HistoryEntry;
using talvoro::HistoryFile;
using talvoro::HistoryStore;

HistoryEntry dictation(int number) {
    HistoryEntry entry;
    entry.date = platform::time::Clock::TimePoint(std::chrono::seconds(1'700'000'000 + number));
    entry.rawText =
        "so the plan for tomorrow is to meet with the team at nine go over the quarterly numbers "
        "and then send the summary to oskana before lunch number " +
        std::to_string(number);
    entry.text =
        "So the plan for tomorrow is to meet with the team at nine, go over the quarterly "
        "numbers and then send the summary to Oskana before lunch. Number " +
        std::to_string(number) + ".";
    entry.appName = "Mail";
    entry.appBundleID = "com.example.mail";
    entry.model = "ultra";
    entry.audioSeconds = 7.25;
    entry.latencyMs = 412;
    entry.recordingFile = "2024-03-05 14.07." + std::to_string(number) + ".wav";
    return entry;
}

struct FullHistory {
    FullHistory() {
        for (int number = 0; number < static_cast<int>(HistoryStore::kLimit); ++number) {
            entries.push_back(dictation(number));
        }
        platform::files::createDirectory(locations.recordingsFolder);
        platform::files::writeAtomically(locations.historyFile, HistoryFile::encode(entries));
    }

    testsupport::TemporaryDirectory folder;
    HistoryStore::Locations locations{folder / "history.json", folder / "Recordings"};
    std::vector<HistoryEntry> entries;
};

void BM_AddToAFullHistory(benchmark::State& state) {
    FullHistory history;
    HistoryStore store(history.locations);
    double addMilliseconds = 0;
    double copyMilliseconds = 0;
    int number = 0;
    for (auto _ : state) {
        auto entry = dictation(++number);
        auto start = Clock::now();
        store.add(std::move(entry));
        addMilliseconds += bench::millisecondsSince(start);
        // The write runs on the queue; waiting for it keeps writes from piling up and
        // competing with what is measured next.
        store.drain();

        start = Clock::now();
        auto copy = store.entries();
        benchmark::DoNotOptimize(copy.data());
        copyMilliseconds += bench::millisecondsSince(start);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["add_ms"] = addMilliseconds / iterations;
    state.counters["copy_ms"] = copyMilliseconds / iterations;
    state.counters["ratio"] = addMilliseconds / copyMilliseconds;
    state.counters["entries"] = static_cast<double>(store.entries().size());
}

void BM_SaveAFullHistory(benchmark::State& state) {
    FullHistory history;
    double encodeMilliseconds = 0;
    double saveMilliseconds = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        const auto encoded = HistoryFile::encode(history.entries);
        encodeMilliseconds += bench::millisecondsSince(start);
        bytes = encoded.size();

        start = Clock::now();
        platform::files::writeAtomically(history.locations.historyFile,
                                         HistoryFile::encode(history.entries));
        saveMilliseconds += bench::millisecondsSince(start);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["encode_ms"] = encodeMilliseconds / iterations;
    state.counters["encode_and_write_ms"] = saveMilliseconds / iterations;
    state.counters["ratio"] = saveMilliseconds / encodeMilliseconds;
    state.counters["file_bytes"] = static_cast<double>(bytes);
}

void BM_LoadAFullHistory(benchmark::State& state) {
    FullHistory history;
    const auto bytes = platform::files::readContents(history.locations.historyFile);
    double loadMilliseconds = 0;
    double parseMilliseconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        {
            HistoryStore store(history.locations);
            benchmark::DoNotOptimize(store.entries().data());
        }
        loadMilliseconds += bench::millisecondsSince(start);

        start = Clock::now();
        {
            const auto document = platform::json::Value::parse(bytes);
            benchmark::DoNotOptimize(document.size());
        }
        parseMilliseconds += bench::millisecondsSince(start);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["load_ms"] = loadMilliseconds / iterations;
    state.counters["parse_ms"] = parseMilliseconds / iterations;
    state.counters["ratio"] = loadMilliseconds / parseMilliseconds;
}

BENCHMARK(BM_AddToAFullHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAFullHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAFullHistory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
