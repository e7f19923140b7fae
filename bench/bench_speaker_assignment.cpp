// The speaker database's assignment against 1,000 speakers, against a floor from the same run
// that does the least any matcher must: one matrix-vector product of the 1,000 main embeddings
// with the new one (aim within 4 times it). Each embedding points halfway between two stored
// speakers, so it matches one of them and only adds its speech (no refinement), and the
// database stays as it is.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Platform/DSP/Blas.h"
#include "Sonavex/Diarizer/Clustering/SpeakerManager.h"
#include "Sonavex/Diarizer/VDSPOperations.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int speakers = 1000;
constexpr int size = 256;

std::vector<float> randomUnitVector(std::mt19937& random) {
    std::normal_distribution<float> normal;
    std::vector<float> vector(size);
    for (float& value : vector) {
        value = normal(random);
    }
    return sonavex::VDSPOperations::l2Normalize(vector);
}

void BM_AssignAgainstAThousandSpeakers(benchmark::State& state) {
    std::mt19937 random(7);
    sonavex::SpeakerManager manager(0.84f, 0.001f, 1.0f, 2.0f);
    std::vector<float> matrix;
    for (int i = 0; i < speakers; ++i) {
        const auto embedding = randomUnitVector(random);
        manager.upsertSpeaker(std::to_string(i + 1), std::nullopt, embedding, 1.0f, {}, 1,
                              std::nullopt, std::nullopt, false);
        matrix.insert(matrix.end(), embedding.begin(), embedding.end());
    }
    std::vector<std::vector<float>> probes;
    for (int i = 0; i < 64; ++i) {
        const auto& first = manager.getAllSpeakers().at(std::to_string(i + 1)).currentEmbedding;
        std::vector<float> probe = randomUnitVector(random);
        for (int j = 0; j < size; ++j) {
            probe[static_cast<std::size_t>(j)] = first[static_cast<std::size_t>(j)] * 0.9f +
                                                 probe[static_cast<std::size_t>(j)] * 0.1f;
        }
        probes.push_back(probe);
    }

    std::vector<float> scores(speakers);
    double assignSeconds = 0;
    double floorSeconds = 0;
    std::size_t calls = 0;
    for (auto _ : state) {
        const auto& probe = probes[calls % probes.size()];
        const auto start = Clock::now();
        benchmark::DoNotOptimize(manager.assignSpeakerId(probe, 1.0f));
        const auto middle = Clock::now();
        platform::dsp::blas::sgemv(platform::dsp::blas::Transpose::none, speakers, size, 1.0f,
                                   matrix.data(), size, probe.data(), 1, 0.0f, scores.data(), 1);
        benchmark::DoNotOptimize(scores.data());
        const auto end = Clock::now();
        assignSeconds += std::chrono::duration<double>(middle - start).count();
        floorSeconds += std::chrono::duration<double>(end - middle).count();
        ++calls;
    }
    state.counters["assign_us"] = assignSeconds / static_cast<double>(calls) * 1e6;
    state.counters["sgemv_us"] = floorSeconds / static_cast<double>(calls) * 1e6;
    state.counters["x_floor"] = assignSeconds / floorSeconds;
    state.counters["speakers"] = static_cast<double>(manager.speakerCount());
}
BENCHMARK(BM_AssignAgainstAThousandSpeakers);

}  // namespace

BENCHMARK_MAIN();
