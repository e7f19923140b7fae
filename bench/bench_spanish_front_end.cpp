// The Spanish front end against a floor measured in the same round:
// - `SpanishG2P::phonemize` of 1,000 words of running text, in milliseconds per 1,000 words
//   (aim: under 2) and against the floor of composing and lower-casing the same text and one
//   lexicon lookup per word (aim: within 20 times);
// - allocations per word when phonemizing the first 10, 100 and 1,000 words of the text (aim:
//   flat, the same per word from the first word to the thousandth);
// - `textForPhonemizer` of number-dense text (money, signs, times, decimals, fractions,
//   percentages, grouped and full-width numbers) of 10 KB, 100 KB and 1 MB, the cost per byte
//   at 100 KB and at 1 MB over that at 10 KB (aim: within 1.3 at the median), with the page
//   faults of the 1 MB call; the same of the running text without numbers. Each also times a
//   fresh process's first 1 MB call against the 10 KB call (aim: within 1.3 at the median).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/Normalization.h"
#include "RoundSpread.h"
#include "SizeLinearity.h"
#include "Sonavex/TTS/FrontEnd/RovizeRudLexicon.h"
#include "Sonavex/TTS/FrontEnd/Spanish/SpanishG2P.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using Clock = std::chrono::steady_clock;

// Running text: function words, accented words, diphthongs, an acronym and punctuation.
const std::vector<std::string> sentenceWords = {
    "La",      "niña",    "comió",   "pan",         "con",    "queso,",    "y",
    "después", "el",      "perro",   "bebió",       "agua",   "junto",     "al",
    "río.",    "¿Cuándo", "llegará", "el",          "tren",   "de",        "Madrid?",
    "Nuestra", "ciudad",  "antigua", "tiene",       "calles", "estrechas", "donde",
    "los",     "jóvenes", "hablan",  "rápidamente", "sobre",  "el",        "PP",
    "y",       "la",      "ONU.",    "¡Qué",        "bien!",  "Hoy",       "hace",
    "buen",    "tiempo",  "para",    "pasear",      "hasta",  "la",        "playa."};

std::vector<std::string> firstWords(std::size_t count) {
    std::vector<std::string> words;
    for (std::size_t index = 0; index < count; ++index) {
        words.push_back(sentenceWords[index % sentenceWords.size()]);
    }
    return words;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += text.empty() ? word : " " + word;
    }
    return text;
}

sonavex::RovizeRudLexicon benchLexicon() {
    const testsupport::TemporaryDirectory folder;
    return sonavex::RovizeRudLexicon(folder.write("es_lexicon_cache.json", R"({
        "lower": {"niña": ["nˈiɲa"], "perro": ["pˈero"], "agua": ["ˈaɣwa"], "playa": ["plˈaʝa"],
                  "tiempo": ["tjˈempo"], "calles": ["kˈaʎes"]}
    })"));
}

void BM_PhonemizeAgainstFloor(benchmark::State& state) {
    const auto lexicon = benchLexicon();
    const auto words = firstWords(1000);
    const std::string text = joined(words);
    std::vector<double> milliseconds;
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(sonavex::SpanishG2P::phonemize(text, lexicon));
        const double phonemizing = bench::secondsSince(start);
        start = Clock::now();
        benchmark::DoNotOptimize(
            platform::text::lowercased(platform::text::canonicalComposition(text)));
        std::size_t found = 0;
        for (const std::string& word : words) {
            found += lexicon.lookup(word).has_value() ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
        const double floor = bench::secondsSince(start);
        milliseconds.push_back(phonemizing * 1e3);
        ratios.push_back(phonemizing / floor);
    }
    bench::reportSpread(state, "ms_per_1000_words", milliseconds);
    bench::reportSpread(state, "phonemize_over_floor", ratios);
}
BENCHMARK(BM_PhonemizeAgainstFloor)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_AllocationsPerWord(benchmark::State& state) {
    const auto lexicon = benchLexicon();
    const std::vector<std::size_t> counts = {10, 100, 1000};
    std::vector<double> perWord(counts.size());
    for (auto _ : state) {
        for (std::size_t index = 0; index < counts.size(); ++index) {
            const std::string text = joined(firstWords(counts[index]));
            const long before = bench::allocationCount.load();
            benchmark::DoNotOptimize(sonavex::SpanishG2P::phonemize(text, lexicon));
            perWord[index] = static_cast<double>(bench::allocationCount.load() - before) /
                             static_cast<double>(counts[index]);
        }
    }
    state.counters["allocations_per_word_10"] = perWord[0];
    state.counters["allocations_per_word_100"] = perWord[1];
    state.counters["allocations_per_word_1000"] = perWord[2];
}
BENCHMARK(BM_AllocationsPerWord)->Unit(benchmark::kMillisecond)->Iterations(1);

const std::vector<std::string> numberDensePieces = {
    "El",    "abrigo", "tiene", "un",       "50%",    "de",     "descuento;", "cuesta",   "12",
    "€",     "o",      "$20",   "y",        "£15,",   "hace",   "-5",         "grados",   "a",
    "las",   "9:00",   "y",     "−3,5",     "a",      "las",    "10:30.",     "Añade",    "1½",
    "tazas", "y",      "¾",     "de",       "leche;", "pi",     "vale",       "3,14159,", "10 000",
    "euros", "o",      "1.234", "personas", "con",    "45,80",  "€,",         "el",       "papel",
    "A4",    "y",      "١٢",    "o",        "１２",   "huevos."};

void BM_TextForPhonemizerSizeLinearity(benchmark::State& state) {
    bench::reportSizeLinearity(
        state, __func__,
        [](std::string_view text) { return sonavex::SpanishG2P::textForPhonemizer(text); },
        numberDensePieces, " ");
}
BENCHMARK(BM_TextForPhonemizerSizeLinearity)->Apply(bench::sizeLinearityRounds);

void BM_ProseTextForPhonemizerSizeLinearity(benchmark::State& state) {
    bench::reportSizeLinearity(
        state, __func__,
        [](std::string_view text) { return sonavex::SpanishG2P::textForPhonemizer(text); },
        sentenceWords, " ");
}
BENCHMARK(BM_ProseTextForPhonemizerSizeLinearity)->Apply(bench::sizeLinearityRounds);

}  // namespace

BENCHMARK_MAIN();
