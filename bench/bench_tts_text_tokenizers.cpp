// The text tokenizers of the Chatterbox and StyleTTS2 voices, each against the Unicode pass it
// cannot do without, from the same round: ChatterboxTokenizer::encode and puncNorm of 1,000
// words against the ICU pass of the tokenizer's split pattern alone over the same text, and
// StyleTTS2TextCleaner::encode of 1 MB of IPA against graphemeClusters of it. And the phoneme
// readers that look up one scalar at a time (TessaroSymbols::sequence, RovizeRudVocab::encode,
// LuxTtsTokenizer::tokenIds), each over 4,000 chunks of 500 IPA scalars against decoding the
// same chunks into scalars (unicodeScalars).

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/RegularExpression.h"
#include "Platform/Text/UnicodeScalars.h"
#include "RoundSpread.h"
#include "Sonavex/TTS/Chatterbox/Tokenizer/ChatterboxTokenizer.h"
#include "Sonavex/TTS/FrontEnd/English/StyleTTS2TextCleaner.h"
#include "Sonavex/TTS/FrontEnd/RovizeRudVocab.h"
#include "Sonavex/TTS/LuxTts/Tokenizer/LuxTtsTokenizer.h"
#include "Sonavex/TTS/Tessaro/Assets/TessaroSymbols.h"

namespace {

using Clock = std::chrono::steady_clock;

// A character-level vocabulary of the lower-case letters and common punctuation, with merges
// that build the frequent pairs and words of the text below, and the two added tokens the
// multilingual model uses.
std::string tokenizerJSON() {
    std::string vocab = R"("[UNK]": 1, "[SPACE]": 2, "[en]": 3)";
    std::int32_t id = 4;
    for (const char* symbol :
         {"a", "b", "c", "d",  "e",   "f",  "g",  "h",  "i",  "j",  "k", "l", "m",
          "n", "o", "p", "q",  "r",   "s",  "t",  "u",  "v",  "w",  "x", "y", "z",
          ",", ".", "'", "th", "the", "he", "in", "er", "an", "on", "en"})
        vocab += ", \"" + std::string(symbol) + "\": " + std::to_string(id++);
    return R"({"added_tokens": [{"id": 2, "content": "[SPACE]"}, {"id": 3, "content": "[en]"}],)"
           R"( "model": {"vocab": {)" +
           vocab + R"(}, "merges": ["t h", "th e", "h e", "i n", "e r", "a n", "o n", "e n"]}})";
}

std::string thousandWords() {
    const char* words[] = {"the",    "quick", "brown", "fox,", "jumps",  "over",
                           "a",      "lazy",  "dog.",  "Then", "it's",   "gone",
                           "within", "seven", "under", "open", "rivers."};
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += words[i % 17];
        text += i % 9 == 8 ? "  " : " ";
    }
    return text;
}

const std::string ipaSentence = "ðə kwɪk bɹaʊn fɑks dʒʌmps ˈoʊvɚ ðə leɪzi dɔɡ, ɪts ɡɔn. ";

std::string megabyteOfIPA() {
    std::string text;
    while (text.size() < 1'000'000)
        text += ipaSentence;
    return text;
}

// 500 scalars of the sentence above, within the 510 a Kokoro chunk may hold.
std::string ipaChunk() {
    std::u32string scalars;
    const std::u32string sentence = platform::text::unicodeScalars(ipaSentence);
    while (scalars.size() < 500)
        scalars += sentence;
    scalars.resize(500);
    return platform::text::utf8(scalars);
}

class TokenizerFile {
  public:
    TokenizerFile()
        : folder_(std::filesystem::temp_directory_path() /
                  ("bench-tts-tokenizer-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(folder_);
        std::ofstream(path()) << tokenizerJSON();
    }
    ~TokenizerFile() { std::filesystem::remove_all(folder_); }
    std::filesystem::path path() const { return folder_ / "tokenizer.json"; }

  private:
    std::filesystem::path folder_;
};

constexpr int callsPerRound = 20;

void BM_ChatterboxTokenizerOverSplitPass(benchmark::State& state) {
    const TokenizerFile file;
    const sonavex::ChatterboxTokenizer tokenizer(file.path());
    const platform::text::RegularExpression split("[\\w]+|[^\\w\\s]+");
    const std::string text = thousandWords();
    std::vector<double> encodeRatios;
    std::vector<double> puncNormRatios;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int call = 0; call < callsPerRound; ++call)
            benchmark::DoNotOptimize(split.matches(text));
        const double floor = bench::secondsSince(start);
        start = Clock::now();
        for (int call = 0; call < callsPerRound; ++call)
            benchmark::DoNotOptimize(tokenizer.encode(text, "en"));
        encodeRatios.push_back(bench::secondsSince(start) / floor);
        start = Clock::now();
        for (int call = 0; call < callsPerRound; ++call)
            benchmark::DoNotOptimize(sonavex::ChatterboxTokenizer::puncNorm(text));
        puncNormRatios.push_back(bench::secondsSince(start) / floor);
    }
    bench::reportSpread(state, "encode_over_split", encodeRatios);
    bench::reportSpread(state, "puncNorm_over_split", puncNormRatios);
}
BENCHMARK(BM_ChatterboxTokenizerOverSplitPass)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_StyleTTS2TextCleanerOverGraphemeClusters(benchmark::State& state) {
    const std::string text = megabyteOfIPA();
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(platform::text::graphemeClusters(text));
        const double floor = bench::secondsSince(start);
        start = Clock::now();
        benchmark::DoNotOptimize(sonavex::StyleTTS2TextCleaner::encode(text, true));
        ratios.push_back(bench::secondsSince(start) / floor);
    }
    bench::reportSpread(state, "encode_over_grapheme_clusters", ratios);
}
BENCHMARK(BM_StyleTTS2TextCleanerOverGraphemeClusters)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

constexpr int chunksPerRound = 4000;

void BM_ScalarPhonemeReadersOverScalarDecoding(benchmark::State& state) {
    // Every reader knows every symbol of the chunk, as the Tessaro table does, so no warning
    // is written.
    sonavex::RovizeRudVocab::Map kokoroMap;
    std::string tokensText;
    const auto symbols = sonavex::TessaroSymbols::symbols();
    for (std::size_t id = 0; id < symbols.size(); ++id) {
        const std::string symbol = platform::text::utf8(symbols[id]);
        if (kokoroMap.insert_or_assign(symbol, static_cast<std::int32_t>(id)).second)
            tokensText += symbol + "\t" + std::to_string(id) + "\n";
    }
    const sonavex::RovizeRudVocab kokoro(kokoroMap);
    const auto luxTts = sonavex::LuxTtsTokenizer::parse(tokensText);
    const std::string chunk = ipaChunk();
    std::vector<double> tessaroRatios;
    std::vector<double> kokoroRatios;
    std::vector<double> luxTtsRatios;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int call = 0; call < chunksPerRound; ++call)
            benchmark::DoNotOptimize(platform::text::unicodeScalars(chunk));
        const double floor = bench::secondsSince(start);
        start = Clock::now();
        for (int call = 0; call < chunksPerRound; ++call)
            benchmark::DoNotOptimize(sonavex::TessaroSymbols::sequence(chunk));
        tessaroRatios.push_back(bench::secondsSince(start) / floor);
        start = Clock::now();
        for (int call = 0; call < chunksPerRound; ++call)
            benchmark::DoNotOptimize(kokoro.encode(chunk));
        kokoroRatios.push_back(bench::secondsSince(start) / floor);
        start = Clock::now();
        for (int call = 0; call < chunksPerRound; ++call)
            benchmark::DoNotOptimize(luxTts.tokenIds(std::string_view(chunk)));
        luxTtsRatios.push_back(bench::secondsSince(start) / floor);
    }
    bench::reportSpread(state, "tessaro_over_scalars", tessaroRatios);
    bench::reportSpread(state, "kokoro_over_scalars", kokoroRatios);
    bench::reportSpread(state, "luxtts_over_scalars", luxTtsRatios);
}
BENCHMARK(BM_ScalarPhonemeReadersOverScalarDecoding)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
