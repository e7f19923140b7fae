// The text tokenizers of the Chatterbox and StyleTTS2 voices, each against the Unicode pass it
// cannot do without, from the same round: ChatterboxTokenizer::encode and puncNorm of 1,000
// words against the ICU pass of the tokenizer's split pattern alone over the same text, and
// StyleTTS2TextCleaner::encode of 1 MB of IPA against graphemeClusters of it.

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
#include "RoundSpread.h"
#include "Sonavex/TTS/Chatterbox/Tokenizer/ChatterboxTokenizer.h"
#include "Sonavex/TTS/FrontEnd/English/StyleTTS2TextCleaner.h"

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

std::string megabyteOfIPA() {
    const std::string sentence = "ðə kwɪk bɹaʊn fɑks dʒʌmps ˈoʊvɚ ðə leɪzi dɔɡ, ɪts ɡɔn. ";
    std::string text;
    while (text.size() < 1'000'000)
        text += sentence;
    return text;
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

}  // namespace

BENCHMARK_MAIN();
