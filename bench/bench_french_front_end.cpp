// The French synthesis front end against a peer in the same round:
// - `FrenchG2P::phonemize` of 1,000 lexicon words (no fallback) against the same 1,000 lookups
//   in the lexicon (aim: within 10 times);
// - `mapToEspeak` over 10,000 plain IPA readings with their spellings, in microseconds per
//   reading (aim: under 10);
// - 1,000 words holding 100 distinct unknown words ten times each, around a fallback that costs
//   nothing, against the all-lexicon text (aim: within 2 times), with the fallback's calls;
// - `textForPhonemizer` of number-dense text (money, signs, times, decimals, fractions,
//   percentages, grouped and full-width numbers) of 10 KB, 100 KB and 1 MB, the cost per byte
//   at 100 KB and at 1 MB over that at 10 KB (aim: within 1.3 at the median), with the page
//   faults of the 1 MB call; the same of running text without numbers. Each also times a fresh
//   process's first 1 MB call against the 10 KB call (aim: within 1.3 at the median).

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ElapsedTime.h"
#include "PickedWords.h"
#include "RoundSpread.h"
#include "SizeLinearity.h"
#include "Sonavex/TTS/FrontEnd/French/FrenchG2P.h"
#include "Sonavex/TTS/FrontEnd/French/FrenchPhonemeMapping.h"
#include "Sonavex/TTS/FrontEnd/RovizeRudLexicon.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using Clock = std::chrono::steady_clock;

// Lexicon words with their eSpeak-style readings, and plain IPA readings with spellings.
const std::vector<std::pair<std::string, std::string>> lexiconWords = {
    {"bonjour", "bɔ̃ʒˈuʁ"}, {"maison", "mɛzˈɔ̃"},  {"petit", "pətˈi"}, {"chat", "ʃˈa"},
    {"rouge", "ʁˈuʒ"},     {"demain", "dəmˈɛ̃"},  {"ville", "vˈil"},  {"temps", "tˈɑ̃"},
    {"livre", "lˈivʁ"},    {"jardin", "ʒaʁdˈɛ̃"}, {"les", "le"},      {"amis", "amˈi"},
};
const std::vector<std::pair<std::string, std::string>> ipaReadings = {
    {"pti", "petit"},      {"samədi", "samedi"}, {"nœtʁ", "neutre"},    {"kot", "côte"},
    {"uvʁije", "ouvrier"}, {"apsɑ̃", "absent"},   {"bel", "belle"},      {"ʃɔze", "chose"},
    {"aɲo", "agneau"},     {"ɥit", "huit"},      {"ɔktɔbʁ", "octobre"}, {"gaʁ", "gare"},
};

sonavex::RovizeRudLexicon benchLexicon() {
    std::string json = "{\"lower\": {";
    for (const auto& [word, reading] : lexiconWords) {
        json += (json.back() == '{' ? "\"" : ", \"") + word + "\": [\"" + reading + "\"]";
    }
    json += "}}";
    const testsupport::TemporaryDirectory folder;
    return sonavex::RovizeRudLexicon(folder.write("fr_lexicon_cache.json", json));
}

std::vector<std::string> lexiconPool() {
    std::vector<std::string> pool;
    for (const auto& [word, reading] : lexiconWords) {
        pool.push_back(word);
    }
    return pool;
}

// A distinct letter-only word for each index: "zorg" and letters spelling the index.
std::string unknownWord(std::size_t index) {
    std::string word = "zorg";
    do {
        word += static_cast<char>('a' + index % 26);
        index /= 26;
    } while (index > 0);
    return word;
}

void BM_PhonemizeAgainstLookups(benchmark::State& state) {
    const auto lexicon = benchLexicon();
    sonavex::FrenchG2P g2p(
        lexicon, [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
    const auto chosen = bench::pickedWords(1000, lexiconPool());
    const std::string text = bench::spaceJoined(chosen);
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(g2p.phonemize(text));
        const double phonemizing = bench::secondsSince(start);
        start = Clock::now();
        std::size_t found = 0;
        for (const std::string& word : chosen) {
            found += lexicon.lookup(word)->size();
        }
        benchmark::DoNotOptimize(found);
        ratios.push_back(phonemizing / bench::secondsSince(start));
    }
    bench::reportSpread(state, "phonemize_over_lookups", ratios);
}
BENCHMARK(BM_PhonemizeAgainstLookups)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_MapToEspeak(benchmark::State& state) {
    const std::size_t readings = 10'000;
    std::vector<double> microseconds;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (std::size_t index = 0; index < readings; ++index) {
            const auto& [phonemes, word] = ipaReadings[index % ipaReadings.size()];
            benchmark::DoNotOptimize(sonavex::FrenchPhonology::mapToEspeak(phonemes, word));
        }
        microseconds.push_back(bench::secondsSince(start) * 1e6 / static_cast<double>(readings));
    }
    bench::reportSpread(state, "microseconds_per_reading", microseconds);
}
BENCHMARK(BM_MapToEspeak)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_UnknownWordsAgainstLexiconText(benchmark::State& state) {
    const auto lexicon = benchLexicon();
    std::vector<std::string> unknownPool;
    for (std::size_t index = 0; index < 100; ++index) {
        unknownPool.push_back(unknownWord(index));
    }
    std::vector<std::string> unknownWords;
    for (std::size_t round = 0; round < 10; ++round) {
        unknownWords.insert(unknownWords.end(), unknownPool.begin(), unknownPool.end());
    }
    const std::string unknownText = bench::spaceJoined(unknownWords);
    const std::string lexiconText = bench::spaceJoined(bench::pickedWords(1000, lexiconPool()));
    const auto noReading = [](const std::string&) -> std::optional<std::string> {
        return std::nullopt;
    };
    std::vector<double> ratios;
    std::vector<double> calls;
    for (auto _ : state) {
        std::size_t asked = 0;
        sonavex::FrenchG2P fresh(lexicon, [&](const std::string&) -> std::optional<std::string> {
            ++asked;
            return "zɔʁɡ";
        });
        sonavex::FrenchG2P known(lexicon, noReading);
        auto start = Clock::now();
        benchmark::DoNotOptimize(fresh.phonemize(unknownText));
        const double unknown = bench::secondsSince(start);
        start = Clock::now();
        benchmark::DoNotOptimize(known.phonemize(lexiconText));
        ratios.push_back(unknown / bench::secondsSince(start));
        calls.push_back(static_cast<double>(asked));
    }
    bench::reportSpread(state, "unknown_over_lexicon", ratios);
    bench::reportSpread(state, "fallback_calls", calls);
}
BENCHMARK(BM_UnknownWordsAgainstLexiconText)->Unit(benchmark::kMillisecond)->Iterations(9);

const std::vector<std::string> numberDensePieces = {
    "Le",     "manteau", "est",   "à",         "50%",   "de",    "réduction;", "il",       "coûte",
    "12",     "€",       "ou",    "$20",       "et",    "£15,",  "il",         "fait",     "-5",
    "degrés", "à",       "9:00",  "et",        "−3,5",  "à",     "10:05.",     "Ajoutez",  "1½",
    "tasse",  "et",      "¾",     "de",        "lait;", "pi",    "vaut",       "3,14159,", "10 000",
    "euros",  "ou",      "1 234", "personnes", "avec",  "45,80", "€,",         "le",       "format",
    "A4",     "et",      "١٢",    "ou",        "１２",  "œufs."};

void BM_TextForPhonemizerSizeLinearity(benchmark::State& state) {
    bench::reportSizeLinearity(
        state, __func__,
        [](std::string_view text) { return sonavex::FrenchG2P::textForPhonemizer(text); },
        numberDensePieces, " ");
}
BENCHMARK(BM_TextForPhonemizerSizeLinearity)->Apply(bench::sizeLinearityRounds);

// Running text: accented words, elisions, quotes and punctuation.
const std::vector<std::string> proseWords = {
    "Le",       "matin",     "était", "calme",    "et",       "le",     "boulanger",
    "avait",    "ouvert",    "sa",    "boutique", "avant",    "tout",   "le",
    "monde.",   "«",         "Il",    "fera",     "beau",     "»,",     "dit-elle",
    "à",        "l'épicier", "qui",   "portait",  "déjà",     "son",    "parapluie.",
    "Où",       "êtes-vous", "allés", "hier",     "soir ?",   "Nous",   "étions",
    "chez",     "Hélène,",   "près",  "du",       "théâtre;", "les",    "enfants",
    "jouaient", "dans",      "la",    "cour",     "jusqu'à",  "minuit."};

void BM_ProseTextForPhonemizerSizeLinearity(benchmark::State& state) {
    bench::reportSizeLinearity(
        state, __func__,
        [](std::string_view text) { return sonavex::FrenchG2P::textForPhonemizer(text); },
        proseWords, " ");
}
BENCHMARK(BM_ProseTextForPhonemizerSizeLinearity)->Apply(bench::sizeLinearityRounds);

}  // namespace

BENCHMARK_MAIN();
