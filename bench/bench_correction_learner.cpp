// The correction learner at its bound: a pasted and an edited text of 400 words each that
// differ in one word, so the word diff fills its whole table of 401 x 401 entries. Reported:
// the time of a whole `corrections` call and of the word diff alone on the same lower-case
// words (its peer, and the ratio of the two: what tokenizing, lower-casing, pairing and the
// tests of the one stretch add), the largest single allocation, which is the diff's table, and
// the allocations per call. The aim is under 2 ms and 1 MB.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "Platform/Text/CaseMapping.h"
#include "TalvoroKit/CorrectionLearner.h"

namespace {

using talvoro::kit::CorrectionLearner;

constexpr std::size_t kWords = CorrectionLearner::maximumTokens;

// Dictation-like text: a small vocabulary in a fixed pseudo-random order, with punctuation.
std::string pastedText() {
    static const std::vector<std::string_view> vocabulary = {
        "the",   "meeting", "we",     "should", "move",  "to",      "Friday", "and",
        "then",  "send",    "report", "about",  "cloud", "costs",   "team",   "deploy",
        "fixed", "again,",  "later.", "please", "check", "numbers", "in",     "sheet",
        "call",  "Anna",    "back",   "when",   "you",   "get",     "this",   "message."};
    std::string text;
    std::uint32_t seed = 12345;
    for (std::size_t index = 0; index < kWords; ++index) {
        seed = seed * 1664525 + 1013904223;
        text += index == kWords / 2 ? "Kubernetis" : vocabulary[(seed >> 16) % vocabulary.size()];
        text += ' ';
    }
    return text;
}

bool neverKnown(std::string_view) {
    return false;
}

void BM_CorrectionsAtTheBound(benchmark::State& state) {
    const std::string original = pastedText();
    std::string edited = original;
    edited.replace(edited.find("Kubernetis"), 10, "Kubernetes");

    std::vector<std::string> pastedKeys;
    std::vector<std::string> editedKeys;
    for (const auto& token : CorrectionLearner::tokens(original)) {
        pastedKeys.push_back(platform::text::lowercased(token.key));
    }
    for (const auto& token : CorrectionLearner::tokens(edited)) {
        editedKeys.push_back(platform::text::lowercased(token.key));
    }
    if (pastedKeys.size() != kWords || editedKeys.size() != kWords ||
        CorrectionLearner::corrections(original, edited, &neverKnown).size() != 1) {
        state.SkipWithError("the texts are not at the bound or the correction is not found");
        return;
    }

    double correctionsSeconds = 0;
    double diffSeconds = 0;
    long allocations = 0;
    for (auto _ : state) {
        const long before = bench::allocationCount.load();
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(CorrectionLearner::corrections(original, edited, &neverKnown));
        correctionsSeconds += bench::secondsSince(start);
        allocations += bench::allocationCount.load() - before;

        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(CorrectionLearner::replaceHunks(pastedKeys, editedKeys));
        diffSeconds += bench::secondsSince(start);
    }
    bench::largestAllocation.store(0);
    benchmark::DoNotOptimize(CorrectionLearner::replaceHunks(pastedKeys, editedKeys));
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["corrections_ms"] = correctionsSeconds / iterations * 1e3;
    state.counters["diff_ms"] = diffSeconds / iterations * 1e3;
    state.counters["ratio_to_diff"] = correctionsSeconds / diffSeconds;
    state.counters["table_bytes"] = static_cast<double>(bench::largestAllocation.load());
    state.counters["allocations_per_call"] = static_cast<double>(allocations) / iterations;
}

BENCHMARK(BM_CorrectionsAtTheBound)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
