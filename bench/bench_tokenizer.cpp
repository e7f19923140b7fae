// The cost of loading a CTC tokenizer from its "tokenizer.json" against parsing the file
// alone. A session loads the tokenizer twice when it is made, so the load should cost little
// more than the parse it cannot avoid (a ratio near 1); the parse into the order-keeping JSON
// type is reported beside it, as the price of parsing a large vocabulary object with linear
// key lookups.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "ElapsedTime.h"
#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/BpeTokenizer.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

// A tokenizer of `pieces` pieces and as many merge rules, as large as a big published one.
std::string tokenizerJSON(int pieces) {
    platform::json::Value vocab = platform::json::Value::object();
    platform::json::Value merges = platform::json::Value::array();
    for (int id = 0; id < pieces; ++id) {
        vocab["\xE2\x96\x81p" + std::to_string(id)] = id;
        merges.push_back("\xE2\x96\x81 p" + std::to_string(id));
    }
    return platform::json::Value{{"model", {{"type", "BPE"}, {"vocab", vocab}, {"merges", merges}}}}
        .dump();
}

void BM_TokenizerLoadAgainstParse(benchmark::State& state) {
    const testsupport::TemporaryDirectory folder;
    const std::string json = tokenizerJSON(static_cast<int>(state.range(0)));
    folder.write("tokenizer.json", json);

    double loadSeconds = 0;
    double parseSeconds = 0;
    double orderedParseSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const auto tokenizer = sonavex::BpeTokenizer::load(folder.path());
        benchmark::DoNotOptimize(tokenizer.vocab().size());
        loadSeconds += bench::secondsSince(start);

        start = std::chrono::steady_clock::now();
        const auto sorted =
            platform::json::Value::parse(platform::files::readContents(folder / "tokenizer.json"));
        benchmark::DoNotOptimize(sorted.size());
        parseSeconds += bench::secondsSince(start);

        start = std::chrono::steady_clock::now();
        const auto ordered = platform::json::Value::parse(json);
        benchmark::DoNotOptimize(ordered.size());
        orderedParseSeconds += bench::secondsSince(start);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["load_ms"] = loadSeconds / iterations * 1e3;
    state.counters["parse_ms"] = parseSeconds / iterations * 1e3;
    state.counters["ordered_parse_ms"] = orderedParseSeconds / iterations * 1e3;
    state.counters["ratio"] = loadSeconds / parseSeconds;
}

BENCHMARK(BM_TokenizerLoadAgainstParse)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
