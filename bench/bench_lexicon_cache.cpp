// Loading a US English lexicon cache of 100,000 words against parsing the same bytes as JSON
// alone, in the same round: the ratio is what reading the tables and filtering them to the
// synthesizer's tokens add to the parse the load cannot avoid. Aim: within 2 times. Handing
// the tables out afterwards (`lexicons()`) should allocate nothing.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "RoundSpread.h"
#include "Sonavex/TTS/Shared/LexiconAssetCache.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::vector<std::string> tokens = {"h", "ə", "l", "O", "w", "ɜ", "ɹ", "d", "ˈ", "ˌ",
                                         "æ", "k", "t", "s", "n", "ɪ", "i", "m", "p", "ʃ"};

// Words of 4 to 11 letters with 3 to 9 tokens each, one token in ten outside the inventory;
// a tenth of them also in the case-sensitive table.
std::string lexiconJSON(int words) {
    std::uint64_t state = 42;
    const auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    };
    std::string lower;
    std::string caseSensitive;
    for (int i = 0; i < words; ++i) {
        std::string word;
        for (std::uint32_t n = 4 + next() % 8; n > 0; --n) {
            word += static_cast<char>('a' + next() % 26);
        }
        word += std::to_string(i);
        std::string pronunciation;
        for (std::uint32_t n = 3 + next() % 7; n > 0; --n) {
            const std::string token = next() % 10 == 0 ? "ʔ" : tokens[next() % tokens.size()];
            pronunciation += (pronunciation.empty() ? "\"" : ", \"") + token + "\"";
        }
        lower += (lower.empty() ? "\"" : ", \"") + word + "\": [" + pronunciation + "]";
        if (i % 10 == 0) {
            word[0] = static_cast<char>(word[0] - 'a' + 'A');
            caseSensitive +=
                (caseSensitive.empty() ? "\"" : ", \"") + word + "\": [" + pronunciation + "]";
        }
    }
    return "{\"lower\": {" + lower + "}, \"caseSensitive\": {" + caseSensitive + "}}";
}

void BM_LexiconLoadAgainstParse(benchmark::State& state) {
    const testsupport::TemporaryDirectory folder;
    const std::string json = lexiconJSON(100000);
    folder.write("us_lexicon_cache.json", json);
    const sonavex::PhonemeTokenSet allowed(tokens.begin(), tokens.end());

    std::vector<double> ratios;
    std::vector<double> loadMilliseconds;
    long allocationsPerHandOut = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        sonavex::LexiconAssetCache cache;
        cache.ensureLoaded(folder.path(), allowed);
        const double load = bench::secondsSince(start);

        start = Clock::now();
        const auto parsed = platform::json::Value::parse(
            platform::files::readContents(folder / "us_lexicon_cache.json"));
        benchmark::DoNotOptimize(parsed.size());
        const double parse = bench::secondsSince(start);

        const long before = bench::allocationCount.load();
        for (int i = 0; i < 1000; ++i) {
            benchmark::DoNotOptimize(cache.lexicons());
        }
        allocationsPerHandOut = (bench::allocationCount.load() - before) / 1000;

        ratios.push_back(load / parse);
        loadMilliseconds.push_back(load * 1e3);
    }
    bench::reportSpread(state, "load_over_parse", ratios);
    bench::reportSpread(state, "load_ms", loadMilliseconds);
    state.counters["json_MB"] = static_cast<double>(json.size()) / 1e6;
    state.counters["lexicons_allocations"] = static_cast<double>(allocationsPerHandOut);
}
BENCHMARK(BM_LexiconLoadAgainstParse)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
