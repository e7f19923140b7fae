// The byte-pair merges derived from an ONNX export's vocabulary, which the keyword spotter's
// load writes into its tokenizer, per byte of the vocabulary: for 8,192 pieces of the sizes
// real vocabularies have, and for the same pieces with one more of 640 KB (their words over
// and over). The derivation must grow with the vocabulary's bytes, not with the square of a
// piece's length (aim: the long piece's vocabulary at most 1 times the other's cost per
// byte), and on the ordinary vocabulary cost no more than its definition spelt out, every
// split of every piece looked up (aim: at most 1 times; the definition is not run on the long
// piece, where it takes seconds).
//
// Reported, from one run: ns per byte of each vocabulary and the ratio of the two; the
// definition's ns per byte on the ordinary one and the derivation's time over it. Times are
// the process's CPU time, so that a loaded machine does not tilt the ratios.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "ProcessCpuClock.h"
#include "Sonavex/ASR/Parakeet/OnnxExports/ExportTokenizer.h"
#include "SonavexTestSupport/BytePairMergesByDefinition.h"

namespace {

using Clock = bench::ProcessCpuClock;
using sonavex::ExportVocabulary;

const std::string mark = "\xE2\x96\x81";
const std::vector<std::string> syllables = {"kel", "mor", "va",  "zin", "tor", "bel", "qua",
                                            "rix", "dan", "sol", "ven", "ith", "gar", "lum"};

// Word starts and inner pieces of syllables, their pairs and triples, as many as fit in 8,192.
ExportVocabulary ordinaryVocabulary() {
    ExportVocabulary vocabulary;
    std::int64_t id = 0;
    const auto add = [&](const std::string& piece) {
        if (id < 8192) {
            vocabulary.pieces.emplace(id++, piece);
        }
    };
    for (const auto& first : syllables) {
        add(mark + first);
        add(first);
    }
    for (const auto& first : syllables) {
        for (const auto& second : syllables) {
            add(mark + first + second);
            add(first + second);
            for (const auto& third : syllables) {
                add(mark + first + second + third);
                add(first + second + third);
            }
        }
    }
    vocabulary.blankId = id;
    return vocabulary;
}

std::size_t bytesOf(const ExportVocabulary& vocabulary) {
    std::size_t bytes = 0;
    for (const auto& [id, piece] : vocabulary.pieces) {
        bytes += piece.size();
    }
    return bytes;
}

// The ordinary pieces, then one of 640 KB made of them.
ExportVocabulary withALongPiece(ExportVocabulary vocabulary) {
    std::string longPiece;
    for (auto piece = vocabulary.pieces.begin(); longPiece.size() < 640 * 1024; ++piece) {
        if (piece == vocabulary.pieces.end()) {
            piece = vocabulary.pieces.begin();
        }
        longPiece += piece->second;
    }
    vocabulary.pieces.emplace(vocabulary.blankId, longPiece);
    ++vocabulary.blankId;
    return vocabulary;
}

template <typename Derivation>
double secondsPerByte(const ExportVocabulary& vocabulary, Derivation derive) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(derive(vocabulary).size());
    return bench::secondsSince(start) / static_cast<double>(bytesOf(vocabulary));
}

void BM_MergesPerByteWithALongPiece(benchmark::State& state) {
    const auto ordinary = ordinaryVocabulary();
    const auto withLong = withALongPiece(ordinary);
    double ordinarySeconds = 0;
    double longSeconds = 0;
    double definitionSeconds = 0;
    for (auto _ : state) {
        ordinarySeconds += secondsPerByte(ordinary, sonavex::bytePairMerges);
        longSeconds += secondsPerByte(withLong, sonavex::bytePairMerges);
        definitionSeconds += secondsPerByte(ordinary, testsupport::bytePairMergesByDefinition);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["ordinary_ns_per_byte"] = ordinarySeconds / iterations * 1e9;
    state.counters["long_piece_ns_per_byte"] = longSeconds / iterations * 1e9;
    state.counters["long_to_ordinary"] = longSeconds / ordinarySeconds;
    state.counters["definition_ns_per_byte"] = definitionSeconds / iterations * 1e9;
    state.counters["ordinary_to_definition"] = ordinarySeconds / definitionSeconds;
}

}  // namespace

BENCHMARK(BM_MergesPerByteWithALongPiece)->Iterations(10)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
