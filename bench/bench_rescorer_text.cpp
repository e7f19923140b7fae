// The cost of the rescorer's text similarity against the bare edit distance of the same
// lower-case letters. The rescorer compares every heard word and span with every term's forms,
// so what surrounds the distance table (lower-casing, splitting into user-perceived
// characters) should stay small beside it: a ratio near 1 for plain English words.

#include <benchmark/benchmark.h>

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerText.h"
#include "Sonavex/Shared/StringUtils.h"

namespace {

const std::vector<std::string> heardWords = {
    "Kubernetes", "cluster", "deployed", "yesterday", "by",  "Anthropic", "engineers",
    "with",       "Nvidia",  "graphics", "cards",     "and", "Claude",    "models"};
const std::vector<std::string> terms = {"kubernetes", "anthropic", "nvidia",  "claude",
                                        "tensorflow", "pytorch",   "grafana", "prometheus"};

void BM_SimilarityAgainstBareDistance(benchmark::State& state) {
    double similaritySeconds = 0;
    double distanceSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const auto& word : heardWords) {
            for (const auto& term : terms) {
                benchmark::DoNotOptimize(
                    sonavex::VocabularyRescorerText::stringSimilarity(word, term));
            }
        }
        similaritySeconds += bench::secondsSince(start);

        start = std::chrono::steady_clock::now();
        for (const auto& word : heardWords) {
            for (const auto& term : terms) {
                benchmark::DoNotOptimize(sonavex::StringUtils::levenshteinDistance(
                    std::span<const char>(word), std::span<const char>(term)));
            }
        }
        distanceSeconds += bench::secondsSince(start);
    }
    const auto pairs = static_cast<double>(state.iterations() * heardWords.size() * terms.size());
    state.counters["similarity_ns_per_pair"] = similaritySeconds / pairs * 1e9;
    state.counters["distance_ns_per_pair"] = distanceSeconds / pairs * 1e9;
    state.counters["ratio"] = similaritySeconds / distanceSeconds;
}

BENCHMARK(BM_SimilarityAgainstBareDistance)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
