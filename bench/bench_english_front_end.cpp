// The English synthesis front end against a peer in the same round:
// - `normalize` of 1,000 words of prose with numbers against one scan of the same text by the
//   cardinal pattern (aim: within 12 times);
// - the roman enumerators and the seven numeric rewrites,
//   `spellNumericForms(spellRomanEnumerators(text))`, of 1,000 words of prose with grouped amounts
//   and digits touching letters against `normalize` of the same text (aim: within 1.1 times: the
//   rewrites are a thin entry over the same walk of the number scanner, which only leaves more
//   forms as written);
// - `phonemize` of 1,000 lexicon words against the same 1,000 lookups in the lexicon map
//   (aim: within 5 times);
// - `SSMLProcessor::process` of 1 MB of unclosed elements, with and without one ">" at the
//   end, against 1 MB of plain text with one "<" (aim: within 10 times);
// - `textForPhonemizer` of number-dense text (money, signs, times, decimals, fractions,
//   percentages, grouped and full-width numbers) of 10 KB, 100 KB and 1 MB, the cost per byte
//   at 100 KB and at 1 MB over that at 10 KB (aim: within 1.3 at the median), with the page
//   faults of the 1 MB call; the same of running prose without numbers. Each also times a fresh
//   process's first 1 MB call against the 10 KB call (aim: within 1.3 at the median).

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "EnglishProse.h"
#include "PickedWords.h"
#include "Platform/Text/RegularExpression.h"
#include "RoundSpread.h"
#include "SizeLinearity.h"
#include "Sonavex/TTS/FrontEnd/English/EnglishTextNormalizer.h"
#include "Sonavex/TTS/FrontEnd/English/RovizeRudEnglishPhonemizer.h"
#include "Sonavex/TTS/FrontEnd/English/StyleTTS2Phonemizer.h"
#include "Sonavex/TTS/SSML/SSMLProcessor.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_NormalizeAgainstCardinalScan(benchmark::State& state) {
    const std::string prose = bench::spaceJoined(bench::pickedWords(
        1000, {"the", "report", "of", "1999", "listed", "42", "units,", "3.14", "21st", "at",
               "3:30 pm", "in", "the", "1990s", "and", "007", "with", "2024", "sales."}));
    const platform::text::RegularExpression cardinal(
        R"((?<![A-Za-z0-9.,:])([0-9]+)(?![A-Za-z0-9])(?![.,:][0-9]))");
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(sonavex::EnglishTextNormalizer::normalize(prose));
        const double normalizing = bench::secondsSince(start);
        start = Clock::now();
        benchmark::DoNotOptimize(cardinal.matches(prose));
        ratios.push_back(normalizing / bench::secondsSince(start));
    }
    bench::reportSpread(state, "normalize_over_scan", ratios);
}
BENCHMARK(BM_NormalizeAgainstCardinalScan)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_TheNumericRewritesAgainstNormalize(benchmark::State& state) {
    namespace normalizer = sonavex::EnglishTextNormalizer;
    const std::string prose = bench::spaceJoined(bench::pickedWords(
        1000, {"the", "report", "of", "1999", "listed", "1,000", "units,", "$1,234.50", "21st",
               "at", "3:30 pm", "on", "A4", "paper", "and", "MP3s", "with", "2024", "sales."}));
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(
            normalizer::spellNumericForms(normalizer::spellRomanEnumerators(prose)));
        const double rewriting = bench::secondsSince(start);
        start = Clock::now();
        benchmark::DoNotOptimize(normalizer::normalize(prose));
        ratios.push_back(rewriting / bench::secondsSince(start));
    }
    bench::reportSpread(state, "rewrites_over_normalize", ratios);
}
BENCHMARK(BM_TheNumericRewritesAgainstNormalize)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_PhonemizeAgainstLookups(benchmark::State& state) {
    const std::vector<std::string> pool = {"hello", "world", "the",  "quick", "brown",
                                           "fox",   "jumps", "over", "lazy",  "dog"};
    auto lower = std::make_shared<sonavex::PronunciationLexicon>();
    for (const std::string& word : pool) {
        (*lower)[word] = {word.substr(0, 1), "ˈ", word.substr(1)};
    }
    auto caseSensitive = std::make_shared<const sonavex::PronunciationLexicon>(
        sonavex::PronunciationLexicon{{"A", {"ˈA"}}});
    const sonavex::RovizeRudEnglishPhonemizer phonemizer(lower, caseSensitive, {}, {});
    const std::vector<std::string> chosen = bench::pickedWords(1000, pool);
    const std::string text = bench::spaceJoined(chosen);
    const auto fallback = [](const std::string&) -> std::optional<std::vector<std::string>> {
        return std::nullopt;
    };
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(phonemizer.phonemize(text, fallback));
        const double phonemizing = bench::secondsSince(start);
        start = Clock::now();
        std::size_t found = 0;
        for (const std::string& word : chosen) {
            found += lower->find(word)->second.size();
        }
        benchmark::DoNotOptimize(found);
        ratios.push_back(phonemizing / bench::secondsSince(start));
    }
    bench::reportSpread(state, "phonemize_over_lookups", ratios);
}
BENCHMARK(BM_PhonemizeAgainstLookups)->Unit(benchmark::kMicrosecond)->Iterations(9);

void BM_ProcessUnclosedElements(benchmark::State& state) {
    std::string unclosed;
    while (unclosed.size() < (1u << 20)) {
        unclosed += "<phoneme a";
    }
    if (state.range(0) == 1) {
        unclosed += ">";
    }
    const std::string plain = "<" + std::string(unclosed.size() - 1, 'a');
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(sonavex::SSMLProcessor::process(unclosed));
        const double markup = bench::secondsSince(start);
        start = Clock::now();
        benchmark::DoNotOptimize(sonavex::SSMLProcessor::process(plain));
        ratios.push_back(markup / bench::secondsSince(start));
    }
    bench::reportSpread(state, "unclosed_over_plain", ratios);
    state.SetLabel(state.range(0) == 1 ? "one '>' at the end" : "no '>'");
}
BENCHMARK(BM_ProcessUnclosedElements)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(7);

const std::vector<std::string> numberDensePieces = {
    "The",    "jacket", "is",        "50%",    "off;", "tickets", "cost",     "$12.50",
    "or",     "€5",     "and",       "£3.20,", "it",   "was",     "-5",       "degrees",
    "at",     "9:00",   "and",       "−3.5",   "by",   "10:05.",  "Add",      "1½",
    "cups",   "and",    "¾",         "cup;",   "pi",   "is",      "3.14159,", "1 000",
    "people", "paid",   "$1,000.50", "in",     "1999", "on",      "the",      "21st,",
    "0.75%",  "of",     "1,250,000", "or",     ".5",   "of",      "１２."};

void BM_TextForPhonemizerSizeLinearity(benchmark::State& state) {
    bench::reportSizeLinearity(
        state, __func__,
        [](std::string_view text) { return sonavex::StyleTTS2Phonemizer::textForPhonemizer(text); },
        numberDensePieces, " ");
}
BENCHMARK(BM_TextForPhonemizerSizeLinearity)->Apply(bench::sizeLinearityRounds);

void BM_ProseTextForPhonemizerSizeLinearity(benchmark::State& state) {
    bench::reportSizeLinearity(
        state, __func__,
        [](std::string_view text) { return sonavex::StyleTTS2Phonemizer::textForPhonemizer(text); },
        bench::englishProseSentences(), " ");
}
BENCHMARK(BM_ProseTextForPhonemizerSizeLinearity)->Apply(bench::sizeLinearityRounds);

}  // namespace

BENCHMARK_MAIN();
