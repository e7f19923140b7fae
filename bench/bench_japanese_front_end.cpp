// The Japanese front end against a peer in the same round:
// - `tokenize` of 10,000 characters of mixed text against the system lexicon's prefix search
//   alone at every character (aim: within 10 times);
// - `tokenize` of one katakana run of 1 MB against one of 100 KB, per character (aim: within
//   2 times: a run is measured once, not from each of its positions);
// - building the dictionary over a 50 MB "sys.dic" against mapping the same file (aim: under
//   1 ms, resident memory growing by less than a tenth of the file).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "Platform/System/MappedFile.h"
#include "Platform/System/ProcessMemory.h"
#include "Platform/Text/UnicodeScalars.h"
#include "RoundSpread.h"
#include "Sonavex/TTS/RovizeRud/G2P/Japanese/JapaneseMecabDictionary.h"
#include "Sonavex/TTS/RovizeRud/G2P/Japanese/JapaneseTokenizer.h"
#include "SonavexTestSupport/MecabDictionaryFiles.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace mecab = testsupport::mecab;

std::shared_ptr<const sonavex::JapaneseMecabDictionary> dictionaryIn(
    const testsupport::TemporaryDirectory& folder) {
    mecab::writeMecabDictionary(folder.path(), mecab::smallJapaneseDictionary());
    return std::make_shared<const sonavex::JapaneseMecabDictionary>(folder.path());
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
    // Katakana is three bytes a character.
    const std::string small = repeatedTo(100'000 / 3, {"カ"});
    const std::string large = repeatedTo(1'000'000 / 3, {"カ"});
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(tokenizer.tokenize(large));
        const double perLarge = bench::secondsSince(start) / static_cast<double>(large.size());
        start = Clock::now();
        benchmark::DoNotOptimize(tokenizer.tokenize(small));
        ratios.push_back(perLarge /
                         (bench::secondsSince(start) / static_cast<double>(small.size())));
    }
    bench::reportSpread(state, "per_character_1mb_over_100kb", ratios);
}
BENCHMARK(BM_LongKatakanaRun)->Unit(benchmark::kMillisecond)->Iterations(5);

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

}  // namespace

BENCHMARK_MAIN();
