// Loading a vocabulary of 131,072 pieces, the size of the largest token sets, written both ways a
// vocabulary file may be: as an array of pieces indexed by id, and as an object from id texts to
// pieces. Every model load parses one, so the object form must cost about what the array form
// does: an object's keys are looked up as they are read, and a parser that searched them one
// by one would make the object form quadratic.
//
// Reported: the mean time of each form over the same iterations of one run, and the object
// form's time as a multiple of the array form's.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "ElapsedTime.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int pieceCount = 131072;

std::string piece(int id) {
    return "\xE2\x96\x81piece" + std::to_string(id);
}

struct VocabularyFiles {
    VocabularyFiles() {
        std::string array = "[";
        std::string object = "{";
        for (int id = 0; id < pieceCount; ++id) {
            const std::string separator = id == 0 ? "" : ", ";
            array += separator + "\"" + piece(id) + "\"";
            object += separator + "\"" + std::to_string(id) + "\": \"" + piece(id) + "\"";
        }
        arrayFile = folder.write("array_vocab.json", array + "]");
        objectFile = folder.write("object_vocab.json", object + "}");
    }

    testsupport::TemporaryDirectory folder;
    std::filesystem::path arrayFile;
    std::filesystem::path objectFile;
};

double secondsToParse(const std::filesystem::path& file) {
    const auto start = Clock::now();
    const auto vocabulary = sonavex::AsrModels::parseVocabulary(file);
    const double seconds = bench::secondsSince(start);
    if (vocabulary.size() != pieceCount) {
        throw std::runtime_error("the vocabulary lost pieces");
    }
    return seconds;
}

void BM_ObjectVocabularyAgainstArray(benchmark::State& state) {
    const VocabularyFiles files;
    double arraySeconds = 0;
    double objectSeconds = 0;
    for (auto _ : state) {
        arraySeconds += secondsToParse(files.arrayFile);
        objectSeconds += secondsToParse(files.objectFile);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["array_ms"] = arraySeconds / iterations * 1000;
    state.counters["object_ms"] = objectSeconds / iterations * 1000;
    state.counters["object_to_array"] = objectSeconds / arraySeconds;
}

}  // namespace

BENCHMARK(BM_ObjectVocabularyAgainstArray)->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
