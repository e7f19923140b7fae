// The Mandarin front end's pieces against a peer in the same round:
// - `MandarinCustomLexiconFormat::parse` of 100,000 lines against splitting the same text into
//   lines and fields alone (aim: within 3 times);
// - `longestMatch` at every position of 100,000 characters with a 10,000-word lexicon (keys of
//   1 to 4 characters), in microseconds per position (aim: under 1);
// - `MandarinBertTokenizer::encode` of 510 characters, in microseconds (aim: under 20), with
//   the allocations one call makes (its three id arrays and the positions, each once);
// - `textForPhonemizer` of number-dense text (money, signs, times, decimals, fractions,
//   percentages, grouped and full-width numbers) of 10 KB, 100 KB and 1 MB, the cost per byte
//   at 100 KB and at 1 MB over that at 10 KB (aim: within 1.3 at the median), with the page
//   faults of the 1 MB call.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "Platform/Text/UnicodeScalars.h"
#include "ProcessCpuClock.h"
#include "RoundSpread.h"
#include "SizeLinearity.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinBertTokenizer.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinCustomLexiconFormat.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinG2P.h"

namespace {

// CPU time: the machine is shared, and a wait for a core must not count on either side.
using Clock = bench::ProcessCpuClock;
using sonavex::MandarinCustomLexicon;

// A fixed sequence of numbers for picking characters and syllables.
struct Picker {
    std::uint32_t state = 1;
    std::size_t next(std::size_t range) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    }
};

// One of the first `poolSize` CJK ideographs.
std::string ideograph(std::size_t index) {
    return platform::text::utf8(static_cast<char32_t>(0x4E00 + index));
}

const std::vector<std::string> syllables = {"zhong1", "guo2", "ren2",  "min2", "yin2",
                                            "hang2",  "shi4", "qing4", "da4",  "xue2"};

// 100,000 lines, each a distinct word of 2 to 4 ideographs and one to three syllables, with a
// comment every hundred lines.
std::string lexiconText() {
    std::string text;
    Picker picker;
    for (std::size_t line = 0; line < 100'000; ++line) {
        if (line % 100 == 0) {
            text += "# section\n";
        }
        std::size_t rest = line;
        std::string word;
        do {
            word += ideograph(rest % 1000);
            rest /= 1000;
        } while (rest > 0);
        word += ideograph(1000 + picker.next(1000));
        text += word;
        for (std::size_t count = 1 + picker.next(3); count > 0; --count) {
            text += " " + syllables[picker.next(syllables.size())];
        }
        text += "\n";
    }
    return text;
}

// The peer: the lines of the text cut into fields at ASCII spaces and tabs, as views.
std::size_t splitIntoLinesAndFields(std::string_view text, std::vector<std::string_view>& fields) {
    fields.clear();
    std::size_t lines = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(start, end - start);
        ++lines;
        std::size_t fieldStart = 0;
        for (std::size_t position = 0; position <= line.size(); ++position) {
            if (position == line.size() || line[position] == ' ' || line[position] == '\t') {
                if (position > fieldStart) {
                    fields.push_back(line.substr(fieldStart, position - fieldStart));
                }
                fieldStart = position + 1;
            }
        }
        start = end + 1;
    }
    return lines;
}

void BM_ParseAgainstSplitting(benchmark::State& state) {
    const std::string text = lexiconText();
    std::vector<std::string_view> fields;
    std::vector<double> ratios;
    std::vector<double> parseMilliseconds;
    std::vector<double> splitMilliseconds;
    for (auto _ : state) {
        auto start = Clock::now();
        const auto lexicon = sonavex::MandarinCustomLexiconFormat::parse(text);
        benchmark::DoNotOptimize(lexicon.count());
        const double parsing = bench::secondsSince(start);
        start = Clock::now();
        benchmark::DoNotOptimize(splitIntoLinesAndFields(text, fields));
        benchmark::DoNotOptimize(fields.data());
        const double splitting = bench::secondsSince(start);
        ratios.push_back(parsing / splitting);
        parseMilliseconds.push_back(parsing * 1e3);
        splitMilliseconds.push_back(splitting * 1e3);
    }
    bench::reportSpread(state, "parse_over_split", ratios);
    bench::reportSpread(state, "parse_milliseconds", parseMilliseconds);
    bench::reportSpread(state, "split_milliseconds", splitMilliseconds);
}
BENCHMARK(BM_ParseAgainstSplitting)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_LongestMatchPerPosition(benchmark::State& state) {
    Picker picker;
    const std::size_t poolSize = 3000;
    MandarinCustomLexicon::Entries entries;
    const auto reading = std::vector<MandarinCustomLexicon::Token>{
        MandarinCustomLexicon::Token::syllable({"ma", 1, false, false})};
    while (entries.size() < 10'000) {
        std::string word;
        for (std::size_t count = 1 + picker.next(4); count > 0; --count) {
            word += ideograph(picker.next(poolSize));
        }
        entries.emplace(std::move(word), reading);
    }
    const MandarinCustomLexicon lexicon(std::move(entries));
    std::vector<std::string> characters;
    for (std::size_t index = 0; index < 100'000; ++index) {
        characters.push_back(ideograph(picker.next(poolSize)));
    }
    std::vector<double> microseconds;
    std::vector<double> hits;
    for (auto _ : state) {
        std::size_t found = 0;
        const auto start = Clock::now();
        for (std::size_t position = 0; position < characters.size(); ++position) {
            found += lexicon.longestMatch(characters, position).has_value();
        }
        microseconds.push_back(bench::secondsSince(start) * 1e6 /
                               static_cast<double>(characters.size()));
        hits.push_back(static_cast<double>(found));
    }
    bench::reportSpread(state, "microseconds_per_position", microseconds);
    bench::reportSpread(state, "positions_matched", hits);
}
BENCHMARK(BM_LongestMatchPerPosition)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_Encode510Characters(benchmark::State& state) {
    sonavex::MandarinBertTokenizer::Vocabulary vocab = {
        {"[PAD]", 0}, {"[UNK]", 100}, {"[CLS]", 101}, {"[SEP]", 102}};
    for (std::size_t index = 0; index < 21'000; ++index) {
        vocab.emplace(ideograph(index), static_cast<std::int32_t>(vocab.size()));
    }
    const sonavex::MandarinBertTokenizer tokenizer(std::move(vocab));
    Picker picker;
    std::vector<std::string> characters;
    for (std::size_t index = 0; index < 510; ++index) {
        characters.push_back(ideograph(picker.next(22'000)));
    }
    const std::size_t calls = 1000;
    std::vector<double> microseconds;
    std::vector<double> allocations;
    for (auto _ : state) {
        const long allocationsBefore = bench::allocationCount.load();
        const auto start = Clock::now();
        for (std::size_t call = 0; call < calls; ++call) {
            benchmark::DoNotOptimize(tokenizer.encode(characters, 512));
        }
        microseconds.push_back(bench::secondsSince(start) * 1e6 / static_cast<double>(calls));
        allocations.push_back(
            static_cast<double>(bench::allocationCount.load() - allocationsBefore) /
            static_cast<double>(calls));
    }
    bench::reportSpread(state, "microseconds_per_encode", microseconds);
    bench::reportSpread(state, "allocations_per_encode", allocations);
}
BENCHMARK(BM_Encode510Characters)->Unit(benchmark::kMillisecond)->Iterations(9);

const std::vector<std::string> numberDensePieces = {
    "这件外套打５０%折扣，", "票价是１２元，",  "价格是100，000元。",    "今天气温是-5度，",
    "会议在9:00开始，",      "火车10:05出发。", "圆周率约等于3.14159，", "加入1½杯面粉，",
    "用¼茶匙盐。",           "他花了$20买书，", "这本书卖￥１００，",    "气温降到−3.5度。",
    "体重是１２.５公斤，",   "门票€15一张，",   "2024年5月1日",          "有1000人参加。"};

void BM_TextForPhonemizerSizeLinearity(benchmark::State& state) {
    bench::reportSizeLinearity(
        state, __func__,
        [](std::string_view text) { return sonavex::MandarinG2P::textForPhonemizer(text); },
        numberDensePieces, "");
}
BENCHMARK(BM_TextForPhonemizerSizeLinearity)->Apply(bench::sizeLinearityRounds);

}  // namespace

BENCHMARK_MAIN();
