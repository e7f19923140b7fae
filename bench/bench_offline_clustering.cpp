// The offline clustering's two heavy steps against floors from the same run:
// - agglomerative clustering of n 256-value embeddings (n = 500 to 4,000) against all n × n
//   squared distances by one matrix product into a buffer it reuses (aim within 4 times; each
//   side's best of several runs), with the peak memory the clustering adds (linear in n);
// - VBx on 5,000 rows of 128 values with K = 10 for 20 iterations against the iterations'
//   matrix products alone (aim within 2 times).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "PeakMemory.h"
#include "Platform/DSP/Blas.h"
#include "Sonavex/Diarizer/Offline/Clustering/AHCClustering.h"
#include "Sonavex/Diarizer/Offline/Clustering/VBxClustering.h"

namespace {

namespace blas = platform::dsp::blas;

std::vector<std::vector<double>> randomRows(std::size_t rows, std::size_t columns,
                                            std::uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> normal;
    std::vector<std::vector<double>> result(rows, std::vector<double>(columns));
    for (auto& row : result) {
        for (auto& value : row) {
            value = normal(random);
        }
    }
    return result;
}

void BM_AgglomerativeClustering(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    constexpr std::size_t dimension = 256;
    const auto embeddings = randomRows(n, dimension, 7);
    std::vector<double> flat;
    for (const auto& row : embeddings) {
        flat.insert(flat.end(), row.begin(), row.end());
    }
    const sonavex::AHCClustering ahc;
    const double memoryBefore = bench::peakResidentMegabytes();
    // The floor's n × n distances go to one buffer, made and touched before the floor is
    // timed, so that it measures the arithmetic and not first touches of up to 128 MB.
    std::vector<double> gram;
    std::vector<double> norms(n);
    const auto allDistances = [&] {
        blas::dgemm(blas::Transpose::none, blas::Transpose::transposed, static_cast<int>(n),
                    static_cast<int>(n), static_cast<int>(dimension), 1.0, flat.data(),
                    static_cast<int>(dimension), flat.data(), static_cast<int>(dimension), 0.0,
                    gram.data(), static_cast<int>(n));
        for (std::size_t i = 0; i < n; ++i) {
            norms[i] = gram[i * n + i];
        }
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                gram[i * n + j] = norms[i] + norms[j] - 2 * gram[i * n + j];
            }
        }
        benchmark::DoNotOptimize(gram.data());
    };
    // Each side's best of a few runs (more for the smaller, quicker sizes): the clustering's
    // first runs in a process pay for first touches of its working memory too (tens of
    // microseconds a page on a virtual machine), until the allocator keeps that memory mapped
    // between calls.
    const int runs = static_cast<int>(3 * 4000 / n);
    double clustering = std::numeric_limits<double>::infinity();
    double floor = std::numeric_limits<double>::infinity();
    double peakAdded = 0;
    for (auto _ : state) {
        for (int run = 0; run < runs; ++run) {
            clustering = std::min(clustering, bench::secondsOf([&] {
                                      benchmark::DoNotOptimize(ahc.cluster(embeddings, 0.6));
                                  }));
            if (gram.empty()) {
                // Before the floor's buffer, whose n × n distances would hide the clustering's
                // own memory.
                peakAdded = bench::peakResidentMegabytes() - memoryBefore;
                gram.resize(n * n);
                allDistances();
            }
            floor = std::min(floor, bench::secondsOf(allDistances));
        }
    }
    state.counters["ratio_to_floor"] = clustering / floor;
    state.counters["peak_added_MB"] = peakAdded;
}
BENCHMARK(BM_AgglomerativeClustering)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_VBx(benchmark::State& state) {
    constexpr int rows = 5000;
    constexpr int dimension = 128;
    constexpr int speakers = 10;
    constexpr int iterations = 20;
    const auto features = randomRows(rows, dimension, 11);
    std::vector<int> labels(rows);
    for (int t = 0; t < rows; ++t) {
        labels[static_cast<std::size_t>(t)] = t % speakers;
    }
    sonavex::OfflineDiarizerConfig config;
    config.vbx.maxIterations = iterations;
    config.vbx.convergenceTolerance = 1e-300;
    const sonavex::VBxClustering vbx(
        config, sonavex::PLDATransform(nullptr, std::vector<double>(dimension, 2.0)));
    std::vector<double> flat;
    for (const auto& row : features) {
        flat.insert(flat.end(), row.begin(), row.end());
    }
    std::vector<double> gamma(rows * speakers, 0.1);
    std::vector<double> ones(rows, 1.0);
    std::vector<double> totals(speakers);
    std::vector<double> weighted(speakers * dimension);
    std::vector<double> scores(rows * speakers);

    double refinement = 0;
    double floor = 0;
    std::size_t elbos = 0;
    for (auto _ : state) {
        refinement += bench::secondsOf([&] { elbos = vbx.refine(features, labels).elbos.size(); });
        floor += bench::secondsOf([&] {
            for (int i = 0; i < iterations; ++i) {
                blas::dgemv(blas::Transpose::transposed, rows, speakers, 1.0, gamma.data(),
                            speakers, ones.data(), 1, 0.0, totals.data(), 1);
                blas::dgemm(blas::Transpose::transposed, blas::Transpose::none, speakers, dimension,
                            rows, 1.0, gamma.data(), speakers, flat.data(), dimension, 0.0,
                            weighted.data(), dimension);
                blas::dgemm(blas::Transpose::none, blas::Transpose::transposed, rows, speakers,
                            dimension, 1.0, flat.data(), dimension, weighted.data(), dimension, 0.0,
                            scores.data(), speakers);
                blas::dgemv(blas::Transpose::transposed, rows, speakers, 1.0, gamma.data(),
                            speakers, ones.data(), 1, 0.0, totals.data(), 1);
            }
            benchmark::DoNotOptimize(scores.data());
        });
    }
    state.counters["ratio_to_floor"] = refinement / floor;
    state.counters["iterations"] = static_cast<double>(elbos);
}
BENCHMARK(BM_VBx)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
