// Chunking 1 MB of phoneme text into pieces of 510 units, counted as scalars and as characters,
// against one pass of the text layer that produces the same units (the scalars, the
// user-perceived characters) in the same round: the ratio is what finding the cuts and building
// the chunks add. Aim: within 3 times.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/UnicodeScalars.h"
#include "RoundSpread.h"
#include "Sonavex/TTS/Shared/PhonemeChunker.h"

namespace {

using Clock = std::chrono::steady_clock;

// Phoneme words with stress marks, a nasal vowel with its combining tilde, spaces and
// punctuation, as a synthesizer's phonemizer writes them.
std::string phonemeText(std::size_t bytes) {
    const std::vector<std::string> words = {"hə",    "lˈO",   "wˈɜɹld", "ðə",    "kwˈɪk",
                                            "bɹˈWn", "fˈɑks", "bɔ̃ʒˈuʁ", "ʒˈəmp", "ˈOvəɹ"};
    const std::vector<std::string> marks = {" ", " ", " ", ", ", ". ", " — ", "… "};
    std::string text;
    std::uint32_t state = 1;
    while (text.size() < bytes) {
        state = state * 1664525u + 1013904223u;
        text += words[(state >> 8) % words.size()];
        text += marks[(state >> 16) % marks.size()];
    }
    return text;
}

void BM_ChunkAgainstTextLayer(benchmark::State& state) {
    const bool scalars = state.range(0) == 1;
    const std::string text = phonemeText(1 << 20);
    std::vector<double> ratios;
    std::size_t chunks = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        const auto pieces = sonavex::PhonemeChunker::chunk(
            text, 510, sonavex::PhonemeChunker::defaultBoundaryPunctuation(), scalars);
        const double chunking = bench::secondsSince(start);
        chunks = pieces.size();

        start = Clock::now();
        if (scalars) {
            benchmark::DoNotOptimize(platform::text::unicodeScalars(text).size());
        } else {
            benchmark::DoNotOptimize(platform::text::graphemeClusters(text).size());
        }
        ratios.push_back(chunking / bench::secondsSince(start));
    }
    bench::reportSpread(state, "chunk_over_units", ratios);
    state.counters["chunks"] = static_cast<double>(chunks);
    state.SetLabel(scalars ? "scalars" : "characters");
}
BENCHMARK(BM_ChunkAgainstTextLayer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
