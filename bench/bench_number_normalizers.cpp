// The number readers of the Mandarin, Spanish and French front ends against one ICU pass of
// "\d+" over the same text, compiled before the round:
// - `MandarinNumberNormalizer::normalize` of 1,000 words of text with dates, times, money,
//   percentages, fractions, decimals and integers (aim: within 20 times; it reads each number
//   once, through the number scanner);
// - `RomanceNumberNormalizer::normalize` of 1,000 words of Spanish and of French text with
//   grouped numbers, decimals and percentages (aim: within 3.5 times at the median).
// Each with its nanoseconds per byte of those lines, the figure to hold against the same
// benchmark built at an earlier commit, whose readers it calls alike.
// Then every number reader a phonemizer is fed by (the shared English one, LuxTTS's, Spanish,
// French, Mandarin and Japanese), each round against one copy and digit count of the same text:
// - over number-dense text (money, signs, times, decimals, fractions, percentages, grouped and
//   full-width numbers) of 10 KB, 100 KB and 1 MB, the time per byte (aim: the three sizes
//   within 1.5 of each other: the time is linear in the text);
// - over plain prose of 100 KB, holding no digit, sign or fraction, the time per byte and its
//   ratio to the copy (aim: within 1.2 of what the readers took before they read money, signs,
//   times and fractions).
// - over 1 MB of one-digit numbers parted by blanks ("1 2 3 ... 0"), where a reader's cost per
//   number shows alone, the time per byte and its ratio to the copy, for the two English
//   readers (aim: the shared English reader within 1.5 times LuxTTS's, whose words never went
//   through a pattern match: both then pay little more than the scanner's work per number).
// And, each round reading the three sizes one after the other, so that a loaded machine weighs
// on all three alike:
// - one number of comma-grouped digits (points in Spanish and French) and number-dense text,
//   each of 10 KB, 100 KB and 1 MB: the time per byte at 100 KB and at 1 MB over that at 10 KB
//   (aim: within 1.3, a reader linear in its text however long its numbers), with the page
//   faults of each 1 MB call and the size of its reading. Fresh pages cost a fault each, tens of
//   microseconds on a virtual machine: a reader that grows large buffers of its own on every
//   call pays for them at 1 MB and not at 10 KB, which the allocator serves from memory it
//   keeps. Run once more with MALLOC_TRIM_THRESHOLD_, MALLOC_TOP_PAD_ and
//   MALLOC_MMAP_THRESHOLD_ set high, where freed memory is kept, to see the readers' own work.
//   Each round also times a fresh process's first 1 MB call (FirstCall.h) against the 10 KB
//   call, both on one processor (aim: within 1.3), with its page faults.
// - pairs of numbers joined by hyphens in one clause of 10 KB, 100 KB and 1 MB after a word of
//   winning ("They won 3-1 and 20-30 and ..." in English, "北京国安2-3不敌..." in Mandarin, with no
//   mark that ends a clause), the same ratios (aim: within 1.3, each pair decided by the words
//   between the numbers around it however many pairs the clause holds);
// - terms of arithmetic joined by signs with no equals sign among them, 10 KB, 100 KB and 1 MB of
//   one line ("x - 1 + a - 1-1*2 ..."), whose hyphens, asterisks and letters only an equation
//   allows, the same ratios (aim: within 1.3, the line looked through for an equals sign once
//   from its first term).
// - e-mail and web addresses one after another, and one run of letters, digits and the marks of
//   an address with no blank and no address in it ("a1.b2-c3_d4@a1.b2-c3_d4@..."), each of 10 KB,
//   100 KB and 1 MB, the same ratios for the shared English reader (aim: within 1.3, each run of
//   an address's characters looked through once whatever the reader asks inside it).
// - over 100 KB of running English prose as people write it (capitals where sentences and names
//   start, the pronoun "I", quotes and contractions), the same figures for the two English
//   readers.
// - real lines one per call, as the front ends are called a sentence or a line at a time: a few
//   thousand sentences of the body of real text the readings diff reads (RealLines.h), those
//   that hold a number and as many of prose that hold none, per reader in its language; the
//   nanoseconds per line and the time over the peer's, a copy and a digit count of each line
//   one per call. scripts/readings-speed.sh times the same lines through the readers built at
//   an earlier commit, alternately in one run.
// Run with --benchmark_repetitions for the smallest, median and largest of the repetitions.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ElapsedTime.h"
#include "EnglishProse.h"
#include "FirstCall.h"
#include "PageFaults.h"
#include "Platform/Text/RegularExpression.h"
#include "ProcessCpuClock.h"
#include "RealLines.h"
#include "RoundSpread.h"
#include "Sonavex/TTS/FrontEnd/English/EnglishTextNormalizer.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseCutletNormalization.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinNumberNormalizer.h"
#include "Sonavex/TTS/FrontEnd/RomanceNumberNormalizer.h"
#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsEnglishNormalizer.h"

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

// The time of the normalizer over the time of one "\d+" pass, and the normalizer's nanoseconds
// per byte of these lines, per round.
template <typename Normalize>
void reportAgainstDigitPass(benchmark::State& state, const std::string& text, Normalize normalize) {
    static const platform::text::RegularExpression digits(R"(\d+)");
    std::vector<double> ratios;
    std::vector<double> nanosecondsPerByte;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(normalize(text));
        const double normalizing = bench::secondsSince(start);
        start = Clock::now();
        benchmark::DoNotOptimize(digits.matches(text));
        ratios.push_back(normalizing / bench::secondsSince(start));
        nanosecondsPerByte.push_back(normalizing / static_cast<double>(text.size()) * 1e9);
    }
    bench::reportSpread(state, "normalize_over_digit_pass", ratios);
    bench::reportSpread(state, "ns_per_byte", nanosecondsPerByte);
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

// The pieces cycled, each followed by the separator, up to `bytes` bytes (whole pieces only).
std::string textOfSize(const std::vector<std::string>& pieces, const char* separator,
                       std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 64);
    for (std::size_t index = 0;; ++index) {
        const std::string& piece = pieces[index % pieces.size()];
        if (text.size() + piece.size() + 1 > bytes) {
            return text;
        }
        text += piece;
        text += separator;
    }
}

struct Reader {
    const char* separator;
    std::vector<std::string> numberDense;
    std::vector<std::string> prose;
    std::function<std::string(std::string_view)> normalize;
};

const Reader sharedEnglish{
    " ",
    {"The",    "jacket", "is",        "50%",    "off;", "tickets", "cost",     "$12.50",
     "or",     "€5",     "and",       "£3.20,", "it",   "was",     "-5",       "degrees",
     "at",     "9:00",   "and",       "−3.5",   "by",   "10:05.",  "Add",      "1½",
     "cups",   "and",    "¾",         "cup;",   "pi",   "is",      "3.14159,", "1 000",
     "people", "paid",   "$1,000.50", "in",     "1999", "on",      "the",      "21st,",
     "0.75%",  "of",     "1,250,000", "or",     ".5",   "of",      "１２."},
    {"The",    "morning", "was",    "quiet",  "and",       "the", "baker",  "opened",
     "his",    "shop",    "before", "anyone", "else",      "on",  "the",    "street;",
     "he",     "swept",   "the",    "floor,", "lit",       "the", "oven",   "and",
     "waited", "for",     "the",    "first",  "customers", "to",  "arrive."},
    [](std::string_view text) { return sonavex::EnglishTextNormalizer::normalize(text); }};

const Reader luxTtsEnglish{
    sharedEnglish.separator, sharedEnglish.numberDense, sharedEnglish.prose,
    [](std::string_view text) { return sonavex::LuxTtsEnglishNormalizer::normalize(text); }};

const Reader spanish{
    " ",
    {"El",    "abrigo", "tiene", "un",       "50%",    "de",     "descuento;", "cuesta",   "12",
     "€",     "o",      "$20",   "y",        "£15,",   "hace",   "-5",         "grados",   "a",
     "las",   "9:00",   "y",     "−3,5",     "a",      "las",    "10:30.",     "Añade",    "1½",
     "tazas", "y",      "¾",     "de",       "leche;", "pi",     "vale",       "3,14159,", "10 000",
     "euros", "o",      "1.234", "personas", "con",    "45,80",  "€,",         "el",       "papel",
     "A4",    "y",      "١٢",    "o",        "１２",   "huevos."},
    {"La",    "mañana", "era",    "tranquila", "y",      "el",       "panadero",
     "abrió", "su",     "tienda", "antes",     "que",    "nadie",    "en",
     "la",    "calle;", "barrió", "el",        "suelo,", "encendió", "el",
     "horno", "y",      "esperó", "a",         "los",    "primeros", "clientes."},
    [](std::string_view text) {
        return sonavex::RomanceNumberNormalizer::normalize(text, Language::spanish);
    }};

const Reader french{
    " ",
    {"Le",     "manteau", "est",      "à",      "50%",    "de", "réduction;", "il",
     "coûte",  "12",      "€",        "ou",     "$20",    "et", "£15,",       "il",
     "fait",   "-5",      "degrés",   "à",      "9:00",   "et", "−3,5",       "à",
     "10:05.", "Ajoutez", "1½",       "tasse",  "et",     "¾",  "de",         "lait;",
     "pi",     "vaut",    "3,14159,", "10 000", "euros",  "ou", "1 234",      "personnes",
     "avec",   "45,80",   "€,",       "le",     "format", "A4", "et",         "١٢",
     "ou",     "１２",    "œufs."},
    {"La",       "matinée", "était", "calme", "et",       "le",  "boulanger", "ouvrit",  "sa",
     "boutique", "avant",   "tout",  "le",    "monde;",   "il",  "balaya",    "le",      "sol,",
     "alluma",   "le",      "four",  "et",    "attendit", "les", "premiers",  "clients."},
    [](std::string_view text) {
        return sonavex::RomanceNumberNormalizer::normalize(text, Language::french);
    }};

const Reader mandarin{
    "",
    {"这件外套打５０%折扣，", "票价是１２元，", "价格是100，000元。", "今天气温是-5度，",
     "会议在9:00开始，", "火车10:05出发。", "圆周率约等于3.14159，", "加入1½杯面粉，",
     "用¼茶匙盐。", "他花了$20买书，", "这本书卖￥１００，", "气温降到−3.5度。",
     "体重是１２.５公斤，", "门票€15一张，", "2024年5月1日", "有1000人参加。"},
    {"今天早上很安静，", "面包师在街上所有人之前开了店，", "他扫了地，", "点上了炉子，",
     "然后等着第一批客人到来。"},
    [](std::string_view text) { return sonavex::MandarinNumberNormalizer::normalize(text); }};

const Reader japanese{
    "",
    {"このコートは50%引きです。", "切符は1,200円です。", "資産は1,000,000,000円です。",
     "外は-5度です。", "会議は9:00に始まります。", "電車は10:05に出ます。", "円周率は約3.14です。",
     "小麦粉を1½カップ加えます。", "価格は$20です。", "卵を１２個買いました。",
     "気温は−3.5度まで下がりました。", "人口は120,000,000人です。", "料金は¥500です。"},
    {"朝は静かで、", "パン屋は通りの誰よりも先に店を開けました。", "床を掃き、",
     "かまどに火を入れ、", "最初のお客さんを待ちました。"},
    [](std::string_view text) { return sonavex::JapaneseCutlet::normalize(text); }};

// Per round: the reader over the text, then the peer (a copy of the text and a count of its
// ASCII digits, what any pass over it must at least do), both on the process's CPU clock so
// that the waits of a loaded machine count in neither. Reports the reader's nanoseconds per
// byte and its time over the peer's, over the rounds of one repetition.
void reportAgainstCopy(benchmark::State& state, const Reader& reader, const std::string& text) {
    double reading = 0;
    double copying = 0;
    for (auto _ : state) {
        auto start = bench::ProcessCpuClock::now();
        benchmark::DoNotOptimize(reader.normalize(text));
        reading += bench::secondsSince(start);
        start = bench::ProcessCpuClock::now();
        std::string copy(text);
        benchmark::DoNotOptimize(copy.data());
        benchmark::DoNotOptimize(std::count_if(copy.begin(), copy.end(), [](char character) {
            return character >= '0' && character <= '9';
        }));
        copying += bench::secondsSince(start);
    }
    const auto rounds = static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["ns_per_byte"] = reading / rounds / static_cast<double>(text.size()) * 1e9;
    state.counters["over_copy"] = reading / copying;
}

void numberDense(benchmark::State& state, const Reader& reader) {
    const std::string text =
        textOfSize(reader.numberDense, reader.separator, static_cast<std::size_t>(state.range(0)));
    reportAgainstCopy(state, reader, text);
}

void prose(benchmark::State& state, const Reader& reader) {
    reportAgainstCopy(state, reader, textOfSize(reader.prose, reader.separator, 100 << 10));
}

double smallest(const std::vector<double>& values) {
    return *std::ranges::min_element(values);
}

double largest(const std::vector<double>& values) {
    return *std::ranges::max_element(values);
}

// Each size read 2 MB per repetition: two hundred rounds of 10 KB, twenty of 100 KB, two of
// 1 MB.
void twoMegabytes(benchmark::internal::Benchmark* benchmark, std::int64_t bytes) {
    benchmark->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("min", smallest)
        ->ComputeStatistics("max", largest)
        ->Arg(bytes)
        ->Iterations((2 << 20) / bytes);
}

void tenKilobytes(benchmark::internal::Benchmark* benchmark) {
    twoMegabytes(benchmark, 10 << 10);
}

void hundredKilobytes(benchmark::internal::Benchmark* benchmark) {
    twoMegabytes(benchmark, 100 << 10);
}

void oneMegabyte(benchmark::internal::Benchmark* benchmark) {
    twoMegabytes(benchmark, 1 << 20);
}

// "1 2 3 4 5 6 7 8 9 0 " repeated up to `bytes` bytes.
std::string oneDigitNumbers(std::size_t bytes) {
    std::string text;
    text.reserve(bytes);
    for (std::size_t count = 1; text.size() + 2 <= bytes; ++count) {
        text += static_cast<char>('0' + count % 10);
        text += ' ';
    }
    return text;
}

void oneDigitNumbers(benchmark::State& state, const Reader& reader) {
    reportAgainstCopy(state, reader, oneDigitNumbers(1 << 20));
}

void proseRounds(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMillisecond)
        ->Iterations(10)
        ->ComputeStatistics("min", smallest)
        ->ComputeStatistics("max", largest);
}

void oneDigitRounds(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->ComputeStatistics("min", smallest)
        ->ComputeStatistics("max", largest);
}

// One number of `bytes` bytes: "1" and groups of a separator and three digits.
std::string groupedNumber(std::size_t bytes, char separator) {
    std::string number = "1";
    number.reserve(bytes);
    const std::string group = std::string(1, separator) + "234";
    while (number.size() + group.size() <= bytes) {
        number += group;
    }
    return number;
}

// Per round the reader over the text of each size, on the process's CPU clock; reports the time
// per byte at each size and the two larger sizes' over the smallest's, with the page faults of
// each call at 1 MB and the size of its reading, whose own fresh pages no reader can spare.
void reportLinearity(benchmark::State& state, std::string_view row, const Reader& reader,
                     const std::function<std::string(std::size_t)>& textOfBytes) {
    constexpr std::array<std::size_t, 3> sizes = {10 << 10, 100 << 10, 1 << 20};
    std::vector<std::string> texts;
    for (const std::size_t size : sizes) {
        texts.push_back(textOfBytes(size));
    }
    if (bench::makesFirstCallOf(row)) {
        bench::makeFirstCallAndEnd(reader.normalize, texts.front(), texts.back());
    }
    const bench::OnThisProcessor onOneProcessor;
    std::vector<double> firstOverTen;
    std::vector<double> firstFaults;
    std::array<std::vector<double>, 3> nanosecondsPerByte;
    std::vector<double> hundredOverTen;
    std::vector<double> megabyteOverTen;
    std::vector<double> megabyteFaults;
    double megabyteReading = 0;
    for (auto _ : state) {
        std::array<double, 3> perByte{};
        for (std::size_t size = 0; size < sizes.size(); ++size) {
            const double faults = bench::pageFaultsSoFar();
            const auto start = bench::ProcessCpuClock::now();
            const auto readingSize = static_cast<double>(reader.normalize(texts[size]).size());
            perByte[size] =
                bench::secondsSince(start) / static_cast<double>(texts[size].size()) * 1e9;
            nanosecondsPerByte[size].push_back(perByte[size]);
            if (size + 1 == sizes.size()) {
                megabyteFaults.push_back(bench::pageFaultsSoFar() - faults);
                megabyteReading = readingSize;
            }
        }
        hundredOverTen.push_back(perByte[1] / perByte[0]);
        megabyteOverTen.push_back(perByte[2] / perByte[0]);
        const bench::FirstCall first = bench::firstCallInFreshProcess(row);
        firstOverTen.push_back(first.nanosecondsPerByte / perByte[0]);
        firstFaults.push_back(first.pageFaults);
    }
    bench::reportSpread(state, "ns_per_byte_10kb", nanosecondsPerByte[0]);
    bench::reportSpread(state, "ns_per_byte_100kb", nanosecondsPerByte[1]);
    bench::reportSpread(state, "ns_per_byte_1mb", nanosecondsPerByte[2]);
    bench::reportSpread(state, "100kb_over_10kb", hundredOverTen);
    bench::reportSpread(state, "1mb_over_10kb", megabyteOverTen);
    bench::reportSpread(state, "faults_1mb", megabyteFaults);
    bench::reportSpread(state, "first_1mb_over_10kb", firstOverTen);
    bench::reportSpread(state, "first_faults_1mb", firstFaults);
    state.counters["reading_kb_1mb"] = megabyteReading / 1024;
}

void groupedNumberLinearity(benchmark::State& state, std::string_view row, const Reader& reader,
                            char separator) {
    reportLinearity(state, row, reader,
                    [separator](std::size_t bytes) { return groupedNumber(bytes, separator); });
}

void numberDenseLinearity(benchmark::State& state, std::string_view row, const Reader& reader) {
    reportLinearity(state, row, reader, [&reader](std::size_t bytes) {
        return textOfSize(reader.numberDense, reader.separator, bytes);
    });
}

// A clause that opens with the words and goes on with the pairs to `bytes` bytes, no mark
// ending it.
std::string pairsInOneClause(std::string_view opening, std::string_view pairs, std::size_t bytes) {
    std::string text(opening);
    text.reserve(bytes);
    while (text.size() + pairs.size() <= bytes) {
        text += pairs;
    }
    return text;
}

void pairsInOneClauseLinearity(benchmark::State& state, std::string_view row, const Reader& reader,
                               std::string_view opening, std::string_view pairs) {
    reportLinearity(state, row, reader, [opening, pairs](std::size_t bytes) {
        return pairsInOneClause(opening, pairs, bytes);
    });
}

void linearityRounds(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMillisecond)->Iterations(5);
}

#define LINEARITY_BENCHMARKS(Name, reader, separator)                     \
    void BM_##Name##GroupedNumberLinearity(benchmark::State& state) {     \
        groupedNumberLinearity(state, __func__, reader, separator);       \
    }                                                                     \
    BENCHMARK(BM_##Name##GroupedNumberLinearity)->Apply(linearityRounds); \
    void BM_##Name##NumberDenseLinearity(benchmark::State& state) {       \
        numberDenseLinearity(state, __func__, reader);                    \
    }                                                                     \
    BENCHMARK(BM_##Name##NumberDenseLinearity)->Apply(linearityRounds)

LINEARITY_BENCHMARKS(SharedEnglish, sharedEnglish, ',');
LINEARITY_BENCHMARKS(LuxTtsEnglish, luxTtsEnglish, ',');
LINEARITY_BENCHMARKS(Spanish, spanish, '.');
LINEARITY_BENCHMARKS(French, french, '.');
LINEARITY_BENCHMARKS(Mandarin, mandarin, ',');
LINEARITY_BENCHMARKS(Japanese, japanese, ',');

void BM_SharedEnglishPairsInOneClauseLinearity(benchmark::State& state) {
    pairsInOneClauseLinearity(state, __func__, sharedEnglish, "They won ", "3-1 and 20-30 and ");
}
BENCHMARK(BM_SharedEnglishPairsInOneClauseLinearity)->Apply(linearityRounds);

void BM_MandarinPairsInOneClauseLinearity(benchmark::State& state) {
    pairsInOneClauseLinearity(state, __func__, mandarin, "北京国安", "2-3不敌上海申花又有10-20人");
}
BENCHMARK(BM_MandarinPairsInOneClauseLinearity)->Apply(linearityRounds);

// One list of service numbers offered as alternatives after the word that announces the first:
// each number looks back to the one before it only.
void BM_SharedEnglishServiceNumberListLinearity(benchmark::State& state) {
    pairsInOneClauseLinearity(state, __func__, sharedEnglish, "Call 911", ", 999 or 112");
}
BENCHMARK(BM_SharedEnglishServiceNumberListLinearity)->Apply(linearityRounds);

void BM_MandarinServiceNumberListLinearity(benchmark::State& state) {
    pairsInOneClauseLinearity(state, __func__, mandarin, "请拨打110", "或119、120");
}
BENCHMARK(BM_MandarinServiceNumberListLinearity)->Apply(linearityRounds);

void BM_SharedEnglishTermsWithoutEquationLinearity(benchmark::State& state) {
    pairsInOneClauseLinearity(state, __func__, sharedEnglish, "x ", "- 1 + a - 1-1*2 ");
}
BENCHMARK(BM_SharedEnglishTermsWithoutEquationLinearity)->Apply(linearityRounds);

void BM_SharedEnglishAddressesLinearity(benchmark::State& state) {
    pairsInOneClauseLinearity(state, __func__, sharedEnglish, "Write to ",
                              "jo.ng2024@mail.com or see https://shop24.com/sale?id=7 and ");
}
BENCHMARK(BM_SharedEnglishAddressesLinearity)->Apply(linearityRounds);

void BM_SharedEnglishAddressRunLinearity(benchmark::State& state) {
    pairsInOneClauseLinearity(state, __func__, sharedEnglish, "See ", "a1.b2-c3_d4@");
}
BENCHMARK(BM_SharedEnglishAddressRunLinearity)->Apply(linearityRounds);

// One expression of as many terms as the text holds: its words are chosen once for all its signs.
void BM_SharedEnglishOneExpressionLinearity(benchmark::State& state) {
    pairsInOneClauseLinearity(state, __func__, sharedEnglish, "1", "x1");
}
BENCHMARK(BM_SharedEnglishOneExpressionLinearity)->Apply(linearityRounds);

void BM_JapaneseOneExpressionLinearity(benchmark::State& state) {
    pairsInOneClauseLinearity(state, __func__, japanese, "1", "x1");
}
BENCHMARK(BM_JapaneseOneExpressionLinearity)->Apply(linearityRounds);

// One run of letters that may open a numeral or a version, with no mark of an address in it, in
// a text that holds an address before it: each letter asks whether an address starts there, and
// the run is looked through once for all of them.
void BM_SpanishMarklessRunLinearity(benchmark::State& state) {
    pairsInOneClauseLinearity(state, __func__, spanish, "Escriba a jo@mail.es: ", "vvxv");
}
BENCHMARK(BM_SpanishMarklessRunLinearity)->Apply(linearityRounds);

void BM_SharedEnglishMarklessRunLinearity(benchmark::State& state) {
    pairsInOneClauseLinearity(state, __func__, sharedEnglish, "Write to jo@mail.com: ", "vIvXvL");
}
BENCHMARK(BM_SharedEnglishMarklessRunLinearity)->Apply(linearityRounds);

#define READER_BENCHMARKS(Name, reader)                         \
    void BM_##Name##NumberDense(benchmark::State& state) {      \
        numberDense(state, reader);                             \
    }                                                           \
    BENCHMARK(BM_##Name##NumberDense)->Apply(tenKilobytes);     \
    BENCHMARK(BM_##Name##NumberDense)->Apply(hundredKilobytes); \
    BENCHMARK(BM_##Name##NumberDense)->Apply(oneMegabyte);      \
    void BM_##Name##Prose(benchmark::State& state) {            \
        prose(state, reader);                                   \
    }                                                           \
    BENCHMARK(BM_##Name##Prose)->Apply(proseRounds)

#define ONE_DIGIT_BENCHMARK(Name, reader)                      \
    void BM_##Name##OneDigitNumbers(benchmark::State& state) { \
        oneDigitNumbers(state, reader);                        \
    }                                                          \
    BENCHMARK(BM_##Name##OneDigitNumbers)->Apply(oneDigitRounds)

ONE_DIGIT_BENCHMARK(SharedEnglish, sharedEnglish);
ONE_DIGIT_BENCHMARK(LuxTtsEnglish, luxTtsEnglish);

READER_BENCHMARKS(SharedEnglish, sharedEnglish);
READER_BENCHMARKS(LuxTtsEnglish, luxTtsEnglish);
READER_BENCHMARKS(Spanish, spanish);
READER_BENCHMARKS(French, french);
READER_BENCHMARKS(Mandarin, mandarin);
READER_BENCHMARKS(Japanese, japanese);

// The lines of the language, made once for every row.
const std::vector<std::string>& linesOf(std::string_view language, bench::LineKind kind) {
    static const std::string corpus = bench::readingsCorpusFolder(TALVORO_SOURCE_DIR);
    static std::vector<std::pair<std::string, std::vector<std::string>>> made;
    const std::string key =
        std::string(language) + (kind == bench::LineKind::numbers ? ".numbers" : ".prose");
    for (const auto& [name, lines] : made) {
        if (name == key) {
            return lines;
        }
    }
    return made.emplace_back(key, bench::realLines(corpus, language, kind)).second;
}

// Per round: every line read by the reader one per call, then the peer, a copy and a digit count
// of each line one per call, both on the process's CPU clock. Reports the reader's nanoseconds
// per line and its time over the peer's.
void reportLinesAgainstCopy(benchmark::State& state, const Reader& reader,
                            const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        benchmark::DoNotOptimize(reader.normalize(line));
    }
    double reading = 0;
    double copying = 0;
    for (auto _ : state) {
        auto start = bench::ProcessCpuClock::now();
        for (const std::string& line : lines) {
            benchmark::DoNotOptimize(reader.normalize(line));
        }
        reading += bench::secondsSince(start);
        start = bench::ProcessCpuClock::now();
        for (const std::string& line : lines) {
            std::string copy(line);
            benchmark::DoNotOptimize(copy.data());
            benchmark::DoNotOptimize(std::count_if(copy.begin(), copy.end(), [](char character) {
                return character >= '0' && character <= '9';
            }));
        }
        copying += bench::secondsSince(start);
    }
    const auto rounds = static_cast<double>(state.iterations());
    state.counters["lines"] = static_cast<double>(lines.size());
    state.counters["ns_per_line"] = reading / rounds / static_cast<double>(lines.size()) * 1e9;
    state.counters["over_copy"] = reading / copying;
}

#define LINE_BENCHMARKS(Name, reader, language)                                             \
    void BM_##Name##NumberLines(benchmark::State& state) {                                  \
        reportLinesAgainstCopy(state, reader, linesOf(language, bench::LineKind::numbers)); \
    }                                                                                       \
    BENCHMARK(BM_##Name##NumberLines)->Apply(proseRounds);                                  \
    void BM_##Name##ProseLines(benchmark::State& state) {                                   \
        reportLinesAgainstCopy(state, reader, linesOf(language, bench::LineKind::prose));   \
    }                                                                                       \
    BENCHMARK(BM_##Name##ProseLines)->Apply(proseRounds)

LINE_BENCHMARKS(SharedEnglish, sharedEnglish, "english");
LINE_BENCHMARKS(LuxTtsEnglish, luxTtsEnglish, "english");
LINE_BENCHMARKS(Spanish, spanish, "spanish");
LINE_BENCHMARKS(French, french, "french");
LINE_BENCHMARKS(Mandarin, mandarin, "mandarin");
LINE_BENCHMARKS(Japanese, japanese, "japanese");

void BM_SharedEnglishRunningProse(benchmark::State& state) {
    reportAgainstCopy(state, sharedEnglish,
                      textOfSize(bench::englishProseSentences(), " ", 100 << 10));
}
BENCHMARK(BM_SharedEnglishRunningProse)->Apply(proseRounds);

void BM_LuxTtsEnglishRunningProse(benchmark::State& state) {
    reportAgainstCopy(state, luxTtsEnglish,
                      textOfSize(bench::englishProseSentences(), " ", 100 << 10));
}
BENCHMARK(BM_LuxTtsEnglishRunningProse)->Apply(proseRounds);

}  // namespace

BENCHMARK_MAIN();
