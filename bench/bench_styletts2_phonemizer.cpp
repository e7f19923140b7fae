// The StyleTTS2 phonemizer over 1,000 words its lexicon holds (with commas and a full stop)
// against its floor measured in the same round: the same words looked up in the two lexicon
// tables alone, the case-sensitive table by the word as written and the lower-case table by the
// word. Aim: within 5 times. The G2P model is never asked.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "PickedWords.h"
#include "RoundSpread.h"
#include "Sonavex/TTS/FrontEnd/English/StyleTTS2Phonemizer.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_StyleTTS2PhonemizeAgainstLookups(benchmark::State& state) {
    const std::vector<std::string> pool = {
        "hello",  "world", "the", "quick", "brown", "fox",   "jumps", "over",   "lazy", "dog",
        "speech", "voice", "of",  "a",     "calm",  "river", "under", "bright", "sky",  "today"};
    auto lower = std::make_shared<sonavex::PronunciationLexicon>();
    for (const std::string& word : pool) {
        (*lower)[word] = {word.substr(0, 1), "ˈ", word.substr(1), "O"};
    }
    const auto caseSensitive = std::make_shared<const sonavex::PronunciationLexicon>(
        sonavex::PronunciationLexicon{{"A", {"ˈA"}}, {"I", {"ˈI"}}});
    const sonavex::StyleTTS2Phonemizer phonemizer(lower, caseSensitive);
    const std::vector<std::string> chosen = bench::pickedWords(1000, pool);
    std::string text;
    for (std::size_t index = 0; index < chosen.size(); ++index) {
        text += (index == 0 ? "" : index % 12 == 0 ? ", " : " ") + chosen[index];
    }
    text += ".";
    const auto lookUpEveryWord = [&] {
        std::size_t found = 0;
        for (const std::string& word : chosen) {
            found += caseSensitive->count(word);
            found += lower->find(word)->second.size();
        }
        return found;
    };
    // Once before the rounds, so that tables built on first use are not counted.
    benchmark::DoNotOptimize(phonemizer.phonemize(text));
    benchmark::DoNotOptimize(lookUpEveryWord());
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(phonemizer.phonemize(text));
        const double phonemizing = bench::secondsSince(start);
        start = Clock::now();
        benchmark::DoNotOptimize(lookUpEveryWord());
        ratios.push_back(phonemizing / bench::secondsSince(start));
    }
    bench::reportSpread(state, "phonemize_over_lookups", ratios);
}
BENCHMARK(BM_StyleTTS2PhonemizeAgainstLookups)->Unit(benchmark::kMicrosecond)->Iterations(9);

}  // namespace

BENCHMARK_MAIN();
