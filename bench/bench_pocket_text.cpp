// The Pocket synthesizer's text and pack-file paths, each against a floor from the same round:
// - encoding 1,000 words with a 4,001-piece model against one hash lookup per word (aim: within
//   10 times);
// - chunking 100 KB and 1 MB of sentences, and of one run without any terminator, reported as
//   milliseconds per MB at each size and the ratio of the two (1 for linear time);
// - loading a pack's 4,001-row embedding table and a 24-layer voice of 125 positions against
//   reading the same files' bytes (aim: within 1.5 times).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ElapsedTime.h"
#include "Platform/Files/FileManager.h"
#include "ProcessCpuClock.h"
#include "RoundSpread.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsConstantsLoader.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextChunker.h"
#include "Sonavex/TTS/PocketTTS/Tokenizer/PocketTtsTokenizer.h"
#include "TestSupport/SafetensorsBytes.h"
#include "TestSupport/TemporaryDirectory.h"
#include "TestSupport/TokenizerModelFile.h"

namespace {

using Clock = std::chrono::steady_clock;

std::uint32_t nextRandom(std::uint32_t& state) {
    state = state * 1664525U + 1013904223U;
    return state >> 8;
}

// Words of 3 to 8 letters from a fixed seed.
std::vector<std::string> randomWords(std::size_t count) {
    std::vector<std::string> words;
    std::uint32_t state = 7;
    while (words.size() < count) {
        std::string word(3 + nextRandom(state) % 6, 'a');
        for (char& letter : word) {
            letter = static_cast<char>('a' + nextRandom(state) % 26);
        }
        words.push_back(word);
    }
    return words;
}

// 4,001 pieces: "▁", the letters, the 256 byte pieces and whole words with their marker.
struct Vocabulary {
    std::vector<std::string> words;
    sonavex::SentencePieceTokenizer tokenizer;
};

Vocabulary vocabulary() {
    std::vector<testsupport::SentencePieceEntry> pieces = {{"\u2581", -2.0F}};
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        pieces.push_back({std::string(1, letter), -5.0F});
    }
    for (int byte = 0; byte < 256; ++byte) {
        char text[8];
        std::snprintf(text, sizeof text, "<0x%02X>", byte);
        pieces.push_back({text, -9.0F});
    }
    const std::vector<std::string> words = randomWords(4001 - pieces.size());
    for (const std::string& word : words) {
        pieces.push_back({"\u2581" + word, -3.0F});
    }
    return {words, sonavex::SentencePieceTokenizer(testsupport::sentencePieceModel(pieces))};
}

void BM_EncodeAgainstWordLookup(benchmark::State& state) {
    const Vocabulary model = vocabulary();
    std::unordered_map<std::string, int> floorTable;
    for (std::size_t i = 0; i < model.words.size(); ++i) {
        floorTable.emplace(model.words[i], static_cast<int>(i));
    }
    // 1,000 words: most in the vocabulary, one in ten not.
    std::vector<std::string> words;
    std::uint32_t seed = 3;
    const std::vector<std::string> unknown = randomWords(5000);
    for (int i = 0; i < 1000; ++i) {
        words.push_back(i % 10 == 9 ? unknown[nextRandom(seed) % unknown.size()]
                                    : model.words[nextRandom(seed) % model.words.size()]);
    }
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(model.tokenizer.encode(text));
        const double encoding = bench::secondsSince(start);
        start = Clock::now();
        long found = 0;
        for (const std::string& word : words) {
            found += floorTable.count(word) > 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
        ratios.push_back(encoding / bench::secondsSince(start));
    }
    bench::reportSpread(state, "encode_over_lookup", ratios);
}
BENCHMARK(BM_EncodeAgainstWordLookup)->Unit(benchmark::kMicrosecond)->Iterations(15);

std::string sentences(std::size_t bytes, bool terminated) {
    const std::vector<std::string> words = randomWords(500);
    std::string text;
    std::uint32_t state = 11;
    for (int i = 1; text.size() < bytes; ++i) {
        text += words[nextRandom(state) % words.size()];
        text += terminated && i % 12 == 0 ? ". " : (i % 7 == 0 ? ", " : " ");
    }
    return text;
}

// Chunking 100 KB and 1 MB of the same kind of text in each round, timed in process CPU time
// (the machine may be shared): milliseconds per MB at each size, and the 1 MB figure over the
// 100 KB one, which stays near 1 while the time is linear in the length.
void BM_ChunkPerMegabyte(benchmark::State& state) {
    const Vocabulary model = vocabulary();
    const bool terminated = state.range(0) == 1;
    const std::string small = sentences(100 * 1024, terminated);
    const std::string large = sentences(1024 * 1024, terminated);
    std::size_t chunks = 0;
    const auto msPerMegabyte = [&](const std::string& text) {
        const auto start = bench::ProcessCpuClock::now();
        chunks = sonavex::PocketTtsSynthesizer::chunkTextWithMetadata(
                     text, model.tokenizer, 511, 50, 126, sonavex::PocketTtsLanguage::english)
                     .size();
        const double seconds = (bench::ProcessCpuClock::now() - start).count();
        return seconds * 1000 / (static_cast<double>(text.size()) / (1 << 20));
    };
    std::vector<double> atSmall;
    std::vector<double> atLarge;
    std::vector<double> largeOverSmall;
    for (auto _ : state) {
        atSmall.push_back(msPerMegabyte(small));
        atLarge.push_back(msPerMegabyte(large));
        largeOverSmall.push_back(atLarge.back() / atSmall.back());
    }
    bench::reportSpread(state, "ms_per_MB_at_100KB", atSmall);
    bench::reportSpread(state, "ms_per_MB_at_1MB", atLarge);
    bench::reportSpread(state, "1MB_over_100KB_per_MB", largeOverSmall);
    state.counters["chunks_of_1MB"] = static_cast<double>(chunks);
    state.SetLabel(terminated ? "sentences" : "no terminator");
}
BENCHMARK(BM_ChunkPerMegabyte)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadAgainstReading(benchmark::State& state) {
    testsupport::TemporaryDirectory root;
    const auto table =
        root.write("constants_bin/text_embed_table.bin",
                   testsupport::float32Bytes(std::vector<float>(4001 * 1024, 0.25F)));
    root.write("constants_bin/bos_emb.bin", testsupport::float32Bytes(std::vector<float>(32)));
    const auto model = testsupport::sentencePieceModel({{"\u2581", -1.0F}});
    root.write("constants_bin/tokenizer.model", std::string(model.begin(), model.end()));
    std::vector<testsupport::SafetensorsTensor> layers;
    for (int i = 0; i < 24; ++i) {
        const std::string name = "transformer.layers." + std::to_string(i) + ".self_attn/";
        layers.push_back({name + "cache",
                          "F32",
                          {2, 1, 125, 16, 64},
                          testsupport::float32Bytes(std::vector<float>(125 * 2048, 1.0F))});
        layers.push_back({name + "offset", "I64", {1}, testsupport::int64Bytes(125)});
    }
    const auto voice =
        root.write("constants_bin/alba.safetensors", testsupport::safetensorsBytes(layers));
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(sonavex::PocketTtsConstantsLoader::load(root.path()));
        benchmark::DoNotOptimize(sonavex::PocketTtsConstantsLoader::loadVoice("alba", root.path()));
        const double loading = bench::secondsSince(start);
        start = Clock::now();
        benchmark::DoNotOptimize(platform::files::readContents(table));
        benchmark::DoNotOptimize(platform::files::readContents(voice));
        ratios.push_back(loading / bench::secondsSince(start));
    }
    bench::reportSpread(state, "load_over_read", ratios);
}
BENCHMARK(BM_LoadAgainstReading)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace

BENCHMARK_MAIN();
