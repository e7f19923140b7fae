// The number readers of the Mandarin, Spanish and French front ends against one ICU pass of
// "\d+" over the same text, compiled before the round:
// - `MandarinNumberNormalizer::normalize` of 1,000 words of text with dates, times, money,
//   percentages, fractions, decimals and integers (aim: within 20 times; it makes fourteen
//   passes and one over the digits they leave, none compiling its pattern);
// - `RomanceNumberNormalizer::normalize` of 1,000 words of Spanish and of French text with
//   grouped numbers, decimals and percentages (aim: within 3 times).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "Platform/Text/RegularExpression.h"
#include "RoundSpread.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinNumberNormalizer.h"
#include "Sonavex/TTS/FrontEnd/RomanceNumberNormalizer.h"

namespace {

using Clock = std::chrono::steady_clock;
using sonavex::RomanceNumberNormalizer::Language;

// 1,000 words (Mandarin: 1,000 words of two characters or a number) cycled from the pieces.
std::string thousandWords(const std::vector<std::string>& pieces, const char* separator) {
    std::string text;
    for (std::size_t index = 0; index < 1000; ++index) {
        text += pieces[index % pieces.size()];
        text += separator;
    }
    return text;
}

const std::vector<std::string> mandarinWords = {
    "今天", "2024年5月1日", "我们", "在",    "12:30", "见面", "花了", "¥100.5",
    "大约", "50%",          "的人", "吃了",  "3/4",   "个",   "苹果", "温度",
    "36.6", "度",           "共有", "10086", "人",    "。"};
const std::vector<std::string> spanishWords = {
    "El", "12,5%", "de",       "las", "1.234",     "personas", "pagó", "3.5", "euros", "y",
    "21", "niños", "llegaron", "en",  "2.500.000", "coches",   "hace", "15",  "años."};
const std::vector<std::string> frenchWords = {
    "Le", "12,5 %",  "des",  "1 234", "personnes", "ont", "payé",     "3,5",    "euros", "et",
    "71", "enfants", "sont", "venus", "avec",      "80",  "voitures", "depuis", "1001",  "ans."};

// The time of the normalizer over the time of one "\d+" pass, per round.
template <typename Normalize>
void reportAgainstDigitPass(benchmark::State& state, const std::string& text, Normalize normalize) {
    static const platform::text::RegularExpression digits(R"(\d+)");
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(normalize(text));
        const double normalizing = bench::secondsSince(start);
        start = Clock::now();
        benchmark::DoNotOptimize(digits.matches(text));
        ratios.push_back(normalizing / bench::secondsSince(start));
    }
    bench::reportSpread(state, "normalize_over_digit_pass", ratios);
}

void BM_MandarinAgainstDigitPass(benchmark::State& state) {
    reportAgainstDigitPass(state, thousandWords(mandarinWords, ""), [](const std::string& text) {
        return sonavex::MandarinNumberNormalizer::normalize(text);
    });
}
BENCHMARK(BM_MandarinAgainstDigitPass)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_SpanishAgainstDigitPass(benchmark::State& state) {
    reportAgainstDigitPass(state, thousandWords(spanishWords, " "), [](const std::string& text) {
        return sonavex::RomanceNumberNormalizer::normalize(text, Language::spanish);
    });
}
BENCHMARK(BM_SpanishAgainstDigitPass)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_FrenchAgainstDigitPass(benchmark::State& state) {
    reportAgainstDigitPass(state, thousandWords(frenchWords, " "), [](const std::string& text) {
        return sonavex::RomanceNumberNormalizer::normalize(text, Language::french);
    });
}
BENCHMARK(BM_FrenchAgainstDigitPass)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace

BENCHMARK_MAIN();
