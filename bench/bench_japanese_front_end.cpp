// The Japanese front end against a peer in the same round:
// - `tokenize` of 10,000 characters of mixed text against the system lexicon's prefix search
//   alone at every character (aim: within 10 times);
// - `tokenize` of one katakana run of 1 MB against ten runs of 100 KB, per character, in CPU
//   time (aim: within 2 times in every round: a run is measured once, not from each of its
//   positions, and one lattice never holds more than the tokenizer's bound);
// - `tokenize` of one unbroken line against the same characters in lines of 100 whose words are
//   gathered into one list, per character in CPU time (aim: within 2 times), with the
//   milliseconds of the unbroken line and the peak memory its first call adds: 333,333
//   katakana, 1 MB of digits, 34,000 characters of mixed text and 34,000 of hiragana
//   alternating with a mark that is also hiragana, over the small dictionary and over a fuller
//   one that offers about twenty words a character (where hiragana's runs then span the whole
//   alternating text);
// - building the dictionary over a 50 MB "sys.dic" against mapping the same file (aim: under
//   1 ms, resident memory growing by less than a tenth of the file);
// - `textForPhonemizer` of number-dense text (money, signs, times, decimals, fractions,
//   percentages, grouped and full-width numbers) of 10 KB, 100 KB and 1 MB, the cost per byte
//   at 100 KB and at 1 MB over that at 10 KB (aim: within 1.3 at the median), with the page
//   faults of the 1 MB call.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "PeakMemory.h"
#include "Platform/System/MappedFile.h"
#include "Platform/System/ProcessMemory.h"
#include "Platform/Text/UnicodeScalars.h"
#include "ProcessCpuClock.h"
#include "RoundSpread.h"
#include "SizeLinearity.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseCutlet.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabDictionary.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseTokenizer.h"
#include "SonavexTestSupport/MecabDictionaryFiles.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace mecab = testsupport::mecab;

std::shared_ptr<const sonavex::JapaneseMecabDictionary> dictionaryIn(
    const testsupport::TemporaryDirectory& folder,
    const mecab::MecabDictionaryTables& tables = mecab::smallJapaneseDictionary()) {
    mecab::writeMecabDictionary(folder.path(), tables);
    return std::make_shared<const sonavex::JapaneseMecabDictionary>(folder.path());
}

// The small dictionary made to offer about as many words a character as a full one: unknown
// words of one and two characters beside the runs, three unknown templates a category, and
// known words of one to three characters over the kana, digits and letters of the texts, three
// readings each. The wave dash is hiragana as well as a symbol, as some marks are in a full
// dictionary.
mecab::MecabDictionaryTables fullerDictionary() {
    auto tables = mecab::smallJapaneseDictionary();
    for (const int category : {2, 4, 5, 6, 7}) {
        tables.categories[static_cast<std::size_t>(category)].length = 2;
        tables.categories[static_cast<std::size_t>(category)].invoke = true;
    }
    for (const char* name :
         {"SPACE", "KANJI", "SYMBOL", "NUMERIC", "ALPHA", "HIRAGANA", "KATAKANA"}) {
        for (int variant = 0; variant < 3; ++variant) {
            tables.unknown.push_back({name, variant, (variant + 1) % 3, 320 + 10 * variant, "x"});
        }
    }
    tables.categories[6].ranges.push_back({U'〜', U'〜'});
    for (const char* key :
         {"カ", "タ", "ナ",  "カタ", "タカ", "カカ", "カカカ", "ぬ", "ぬぬ", "ね",
          "1",  "11", "111", "2",    "12",   "a",    "ab",     "bc", "猫",   "京都"}) {
        for (int variant = 0; variant < 3; ++variant) {
            tables.system.push_back({key, variant, variant, 200 + 7 * variant, "名詞,ヨミ,ヨミ"});
        }
    }
    return tables;
}

std::string repeatedTo(std::size_t scalars, const std::vector<std::string>& pieces) {
    std::string text;
    std::size_t count = 0;
    for (std::size_t index = 0; count < scalars; ++index) {
        const std::string& piece = pieces[index % pieces.size()];
        text += piece;
        count += platform::text::unicodeScalars(piece).size();
    }
    return text;
}

void BM_TokenizeAgainstPrefixSearch(benchmark::State& state) {
    const testsupport::TemporaryDirectory folder;
    const auto dictionary = dictionaryIn(folder);
    const sonavex::JapaneseTokenizer tokenizer(dictionary);
    const std::string text =
        repeatedTo(10'000, {"東京都は", "カタカナ", "！", "猫", "ね", " ", "abc", "123", "ぬぬ"});
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    const std::u32string scalars = platform::text::unicodeScalars(text);
    // The tokenizer keeps its lattice between calls: the rounds measure it grown.
    benchmark::DoNotOptimize(tokenizer.tokenize(text));
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(tokenizer.tokenize(text));
        const double tokenizing = bench::secondsSince(start);
        start = Clock::now();
        std::size_t found = 0;
        std::size_t offset = 0;
        for (const char32_t scalar : scalars) {
            found += dictionary->system().commonPrefixSearch(bytes, offset).size();
            offset += platform::text::utf8(scalar).size();
        }
        benchmark::DoNotOptimize(found);
        ratios.push_back(tokenizing / bench::secondsSince(start));
    }
    bench::reportSpread(state, "tokenize_over_prefix_search", ratios);
}
BENCHMARK(BM_TokenizeAgainstPrefixSearch)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_LongKatakanaRun(benchmark::State& state) {
    const testsupport::TemporaryDirectory folder;
    const sonavex::JapaneseTokenizer tokenizer(dictionaryIn(folder));
    // Katakana is three bytes a character. The small run is timed ten times over, as many
    // characters as the large one, so that both timings are of about the same length; in CPU
    // time, so that a wait for a core on this shared machine falls on neither.
    const std::string small = repeatedTo(100'000 / 3, {"カ"});
    const std::string large = repeatedTo(1'000'000 / 3, {"カ"});
    constexpr int smallRuns = 10;
    // The tokenizer keeps its lattice between calls: the rounds measure it grown, and the
    // process's allocator after a first call of each size.
    benchmark::DoNotOptimize(tokenizer.tokenize(large));
    benchmark::DoNotOptimize(tokenizer.tokenize(small));
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = bench::ProcessCpuClock::now();
        benchmark::DoNotOptimize(tokenizer.tokenize(large));
        const double perLarge = bench::secondsSince(start) / static_cast<double>(large.size());
        start = bench::ProcessCpuClock::now();
        for (int run = 0; run < smallRuns; ++run) {
            benchmark::DoNotOptimize(tokenizer.tokenize(small));
        }
        ratios.push_back(perLarge / (bench::secondsSince(start) /
                                     static_cast<double>(smallRuns * small.size())));
    }
    bench::reportSpread(state, "per_character_1mb_over_100kb", ratios);
}
BENCHMARK(BM_LongKatakanaRun)->Unit(benchmark::kMillisecond)->Iterations(5);

// The text of each case: 333,333 katakana, 1 MB of digits, 34,000 characters of mixed text,
// 34,000 of hiragana alternating with the wave dash.
std::string unbrokenText(std::int64_t which) {
    switch (which) {
        case 0:
            return repeatedTo(333'333, {"カ"});
        case 1:
            return std::string(1'000'000, '1');
        case 2:
            return repeatedTo(34'000, {"東京都は", "カタカナ", "！", "猫", "ね", "abc", "123",
                                       "ぬぬ", "京都", "。"});
        default:
            return repeatedTo(34'000, {"ゆ", "〜"});
    }
}

// The words of the lines, each line tokenized on its own, gathered into one list.
std::vector<sonavex::JapaneseTokenizer::Word> wordsOfLines(
    const sonavex::JapaneseTokenizer& tokenizer, const std::vector<std::string>& lines) {
    std::vector<sonavex::JapaneseTokenizer::Word> gathered;
    for (const std::string& line : lines) {
        std::vector<sonavex::JapaneseTokenizer::Word> words = tokenizer.tokenize(line);
        gathered.insert(gathered.end(), std::make_move_iterator(words.begin()),
                        std::make_move_iterator(words.end()));
    }
    return gathered;
}

void BM_UnbrokenLineAgainstLines(benchmark::State& state) {
    const testsupport::TemporaryDirectory folder;
    const bool fuller = state.range(1) == 1;
    const sonavex::JapaneseTokenizer tokenizer(
        dictionaryIn(folder, fuller ? fullerDictionary() : mecab::smallJapaneseDictionary()));
    const std::string unbroken = unbrokenText(state.range(0));
    const std::u32string scalars = platform::text::unicodeScalars(unbroken);
    std::vector<std::string> lines;
    for (std::size_t first = 0; first < scalars.size(); first += 100) {
        lines.push_back(platform::text::utf8(std::u32string_view(scalars).substr(first, 100)));
    }
    // The first call's peak is what tokenizing the line adds to the process: the lattice and
    // the allocator's pools grow then. The rounds measure both sides with both grown, so that
    // neither pays for fresh pages the other does not.
    bench::resetPeakResidentMemory();
    const double residentBefore = bench::peakResidentMegabytes();
    benchmark::DoNotOptimize(tokenizer.tokenize(unbroken));
    const double peakAddedMegabytes = bench::peakResidentMegabytes() - residentBefore;
    benchmark::DoNotOptimize(wordsOfLines(tokenizer, lines));
    std::vector<double> ratios;
    std::vector<double> milliseconds;
    for (auto _ : state) {
        auto start = bench::ProcessCpuClock::now();
        benchmark::DoNotOptimize(tokenizer.tokenize(unbroken));
        const double whole = bench::secondsSince(start);
        start = bench::ProcessCpuClock::now();
        benchmark::DoNotOptimize(wordsOfLines(tokenizer, lines));
        ratios.push_back(whole / bench::secondsSince(start));
        milliseconds.push_back(whole * 1000);
    }
    static const char* const texts[] = {"333,333 katakana", "1 MB of digits", "34,000 mixed",
                                        "34,000 alternating"};
    state.SetLabel(std::string(texts[state.range(0)]) + (fuller ? ", fuller" : ", small") +
                   " dictionary");
    bench::reportSpread(state, "per_character_unbroken_over_lines", ratios);
    bench::reportSpread(state, "unbroken_ms", milliseconds);
    state.counters["first_unbroken_peak_added_mb"] = peakAddedMegabytes;
}
BENCHMARK(BM_UnbrokenLineAgainstLines)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_ConstructOverLargeLexicon(benchmark::State& state) {
    const testsupport::TemporaryDirectory folder;
    auto tables = mecab::smallJapaneseDictionary();
    mecab::writeMecabDictionary(folder.path(), tables);
    auto sections = mecab::mecabLexiconSections(tables.system);
    sections.features.resize(50u << 20, std::byte{'x'});
    mecab::writeFileBytes(folder.path() / "sys.dic",
                          mecab::mecabLexiconBytes(sections, tables.leftSize, tables.rightSize));
    const double fileBytes =
        static_cast<double>(std::filesystem::file_size(folder.path() / "sys.dic"));
    std::vector<double> ratios;
    std::vector<double> milliseconds;
    std::vector<double> residentShares;
    for (auto _ : state) {
        const auto residentBefore = platform::system::currentResidentBytes().value_or(0);
        auto start = Clock::now();
        const sonavex::JapaneseMecabDictionary dictionary(folder.path());
        const double constructing = bench::secondsSince(start);
        const auto residentAfter = platform::system::currentResidentBytes().value_or(0);
        benchmark::DoNotOptimize(dictionary.leftSize());
        start = Clock::now();
        const auto mapped = platform::system::MappedFile::map(folder.path() / "sys.dic");
        benchmark::DoNotOptimize(mapped.size());
        ratios.push_back(constructing / bench::secondsSince(start));
        milliseconds.push_back(constructing * 1000);
        residentShares.push_back(
            static_cast<double>(residentAfter - std::min(residentAfter, residentBefore)) /
            fileBytes);
    }
    bench::reportSpread(state, "construct_over_map", ratios);
    bench::reportSpread(state, "construct_ms", milliseconds);
    bench::reportSpread(state, "resident_growth_over_file", residentShares);
}
BENCHMARK(BM_ConstructOverLargeLexicon)->Unit(benchmark::kMicrosecond)->Iterations(9);

const std::vector<std::string> numberDensePieces = {"このコートは50%引きです。",
                                                    "切符は1,200円です。",
                                                    "資産は1,000,000,000円です。",
                                                    "外は-5度です。",
                                                    "会議は9:00に始まります。",
                                                    "電車は10:05に出ます。",
                                                    "円周率は約3.14です。",
                                                    "小麦粉を1½カップ加えます。",
                                                    "価格は$20です。",
                                                    "卵を１２個買いました。",
                                                    "気温は−3.5度まで下がりました。",
                                                    "人口は120,000,000人です。",
                                                    "料金は¥500です。"};

void BM_TextForPhonemizerSizeLinearity(benchmark::State& state) {
    bench::reportSizeLinearity(
        state, __func__,
        [](std::string_view text) { return sonavex::JapaneseCutlet::textForPhonemizer(text); },
        numberDensePieces, "");
}
BENCHMARK(BM_TextForPhonemizerSizeLinearity)->Apply(bench::sizeLinearityRounds);

}  // namespace

BENCHMARK_MAIN();
