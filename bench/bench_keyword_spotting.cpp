// The keyword-spotting programme's cost per cell of its working table: spotting 100 terms of
// 3 to 8 tokens over one full window (188 frames of 1,025 classes) should take at most about
// 5 ns per cell of (T + 1) x (2N + 1), about 1 ms for the window. The cost per cell should not
// change with the number of frames or of tokens (the programme is linear in both), and the
// allocations per term must not grow with the frames: the ratios against the peer of the
// same run say so.
//
// Allocations are counted by replacing the global operator new in this program.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/WordSpotting/CtcDPAlgorithm.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/WordSpotting/CtcKeywordSpotter.h"

#include "CountedAllocations.h"
#include "ElapsedTime.h"

namespace {

using sonavex::CtcDPAlgorithm;
using sonavex::CtcKeywordSpotter;
using sonavex::CtcLogProbs;

constexpr int windowFrames = 188;
constexpr int classes = 1025;
constexpr int blankId = classes - 1;
constexpr int termCount = 100;

// Rows of log-probabilities of random logits: a blank that usually wins, as in speech.
CtcLogProbs logProbs(int frames) {
    std::mt19937 generator(11);
    std::normal_distribution<float> logit(0.0f, 2.0f);
    CtcLogProbs raw(static_cast<std::size_t>(frames), std::vector<float>(classes));
    for (auto& row : raw) {
        for (float& value : row) {
            value = logit(generator);
        }
        row[blankId] += 6.0f;
    }
    return CtcKeywordSpotter::applyLogSoftmax(raw, blankId, 1.0f, 0.0f);
}

// Terms of `minTokens` to `maxTokens` tokens in turn, of ids below the blank.
std::vector<std::vector<int>> terms(int count, int minTokens, int maxTokens) {
    std::mt19937 generator(5);
    std::uniform_int_distribution<int> id(0, blankId - 1);
    std::vector<std::vector<int>> result;
    for (int k = 0; k < count; ++k) {
        std::vector<int> tokens(
            static_cast<std::size_t>(minTokens + k % (maxTokens - minTokens + 1)));
        for (int& token : tokens) {
            token = id(generator);
        }
        result.push_back(std::move(tokens));
    }
    return result;
}

double cells(int frames, const std::vector<std::vector<int>>& tokenLists) {
    double total = 0;
    for (const auto& tokens : tokenLists) {
        total += static_cast<double>(frames + 1) * static_cast<double>(2 * tokens.size() + 1);
    }
    return total;
}

struct Run {
    double seconds = 0;
    long allocations = 0;
    std::size_t hits = 0;
};

// Spots every term over the rows as the spotter does: all terms in one walk over the frames.
Run spotAll(const CtcLogProbs& rows, const std::vector<std::vector<int>>& tokenLists,
            float minScore = -15.0f) {
    std::vector<CtcDPAlgorithm::Search> searches;
    searches.reserve(tokenLists.size());
    for (const auto& tokens : tokenLists) {
        searches.push_back({tokens, minScore});
    }
    Run run;
    const long before = bench::allocationCount.load();
    const auto start = std::chrono::steady_clock::now();
    const auto hits = CtcDPAlgorithm::ctcWordSpotEach(rows, searches, true, blankId);
    run.seconds = bench::secondsSince(start);
    run.allocations = bench::allocationCount.load() - before;
    for (const auto& termHits : hits) {
        run.hits += termHits.size();
    }
    benchmark::DoNotOptimize(hits.data());
    return run;
}

// The allocations of one walk for each term beyond the walk's own two blocks (its terms and
// their lists of hits), with a threshold no score reaches, so that no term keeps hits: then
// nothing depends on the data. A term with hits keeps them in one more block.
double allocationsPerTerm(const CtcLogProbs& rows,
                          const std::vector<std::vector<int>>& tokenLists) {
    return static_cast<double>(spotAll(rows, tokenLists, 1.0f).allocations - 2) /
           static_cast<double>(tokenLists.size());
}

// One window against four: the cost per cell and the allocations per term of both.
void BM_SpotHundredTermsOverOneWindowAgainstFour(benchmark::State& state) {
    const auto tokenLists = terms(termCount, 3, 8);
    const auto window = logProbs(windowFrames);
    const auto fourWindows = logProbs(4 * windowFrames);
    const double windowCells = cells(windowFrames, tokenLists);
    const double fourWindowCells = cells(4 * windowFrames, tokenLists);

    double windowSeconds = 0;
    double fourWindowSeconds = 0;
    std::size_t hits = 0;
    for (auto _ : state) {
        const Run one = spotAll(window, tokenLists);
        windowSeconds += one.seconds;
        hits = one.hits;
        fourWindowSeconds += spotAll(fourWindows, tokenLists).seconds;
    }
    const auto iterations = static_cast<double>(state.iterations());
    const double nsPerCell = windowSeconds / iterations / windowCells * 1e9;
    const double fourNsPerCell = fourWindowSeconds / iterations / fourWindowCells * 1e9;
    const double perTerm = allocationsPerTerm(window, tokenLists);
    const double fourPerTerm = allocationsPerTerm(fourWindows, tokenLists);
    state.counters["window_ms"] = windowSeconds / iterations * 1e3;
    state.counters["cells"] = windowCells;
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["ns_per_cell"] = nsPerCell;
    state.counters["ns_per_cell_4x_frames"] = fourNsPerCell;
    state.counters["ratio_4x_frames"] = fourNsPerCell / nsPerCell;
    state.counters["allocs_per_term"] = perTerm;
    state.counters["allocs_per_term_4x_frames"] = fourPerTerm;
    if (perTerm != fourPerTerm) {
        state.SkipWithError("the allocations per term grew with the frames");
    }
}

// Terms of 3 tokens against terms of 12 over one window: the cost per cell of both.
void BM_SpotShortTermsAgainstLongTerms(benchmark::State& state) {
    const auto window = logProbs(windowFrames);
    const auto shortTerms = terms(termCount, 3, 3);
    const auto longTerms = terms(termCount, 12, 12);
    double shortSeconds = 0;
    double longSeconds = 0;
    for (auto _ : state) {
        shortSeconds += spotAll(window, shortTerms).seconds;
        longSeconds += spotAll(window, longTerms).seconds;
    }
    const auto iterations = static_cast<double>(state.iterations());
    const double shortNs = shortSeconds / iterations / cells(windowFrames, shortTerms) * 1e9;
    const double longNs = longSeconds / iterations / cells(windowFrames, longTerms) * 1e9;
    state.counters["ns_per_cell_3_tokens"] = shortNs;
    state.counters["ns_per_cell_12_tokens"] = longNs;
    state.counters["ratio_12_to_3_tokens"] = longNs / shortNs;
}

// The spotter's whole call over log-probabilities already computed (term selection, the copy
// of the rows into the result, detections) against the bare programme for the same terms.
void BM_SpotVocabularyAgainstTheBareProgramme(benchmark::State& state) {
    const auto window = logProbs(windowFrames);
    const auto tokenLists = terms(termCount, 3, 8);
    sonavex::CustomVocabularyContext vocabulary;
    for (std::size_t k = 0; k < tokenLists.size(); ++k) {
        vocabulary.terms.emplace_back("term" + std::to_string(k), std::nullopt, std::nullopt,
                                      std::nullopt, tokenLists[k]);
    }
    const CtcKeywordSpotter spotter({}, blankId);
    const double frameDuration = 240000.0 / windowFrames / 16000;

    double spotterSeconds = 0;
    double bareSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto result = spotter.spotKeywordsFromLogProbs(window, frameDuration, vocabulary);
        benchmark::DoNotOptimize(result.detections.data());
        spotterSeconds += bench::secondsSince(start);
        bareSeconds += spotAll(window, tokenLists).seconds;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["spotter_ms"] = spotterSeconds / iterations * 1e3;
    state.counters["programme_ms"] = bareSeconds / iterations * 1e3;
    state.counters["ratio"] = spotterSeconds / bareSeconds;
}

// One term at a time, each walking all the frames on its own (what a caller scoring a single
// term does), against all terms walking the frames together.
void BM_SpotTermByTermAgainstTogether(benchmark::State& state) {
    const auto window = logProbs(windowFrames);
    const auto tokenLists = terms(termCount, 3, 8);
    double aloneSeconds = 0;
    double togetherSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& tokens : tokenLists) {
            auto hits = CtcDPAlgorithm::ctcWordSpotMultiple(window, tokens, -15.0f, true, blankId);
            benchmark::DoNotOptimize(hits.data());
        }
        aloneSeconds += bench::secondsSince(start);
        togetherSeconds += spotAll(window, tokenLists).seconds;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["term_by_term_ms"] = aloneSeconds / iterations * 1e3;
    state.counters["together_ms"] = togetherSeconds / iterations * 1e3;
    state.counters["ratio"] = aloneSeconds / togetherSeconds;
}

BENCHMARK(BM_SpotHundredTermsOverOneWindowAgainstFour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpotShortTermsAgainstLongTerms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpotVocabularyAgainstTheBareProgramme)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpotTermByTermAgainstTogether)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
