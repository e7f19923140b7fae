// The multilingual streaming transducer's vocabulary bias with 100 terms over a vocabulary of
// the real model's size (13,087 pieces and the blank: 13,088 logits). Every joint step of a
// biased stream chooses its token through the bias, most of them blank steps on a candidate
// list that is already cached, so that choice must cost little more than the plain argmax
// (aim: under 10 % added per step). After each emitted token the list is built afresh from the
// match state (aim: under 100 µs).
//
// Reported, from one run:
//   BM_BiasedChoiceAgainstArgmax: the plain argmax and the biased choice per step (ns), the
//     biased choice as a multiple of the argmax, and the candidate count;
//   BM_CandidatesAfterEmission: one emitted token observed and the new list built (µs);
//   BM_LongTermAgainstShort: a term of 300 words and one of 30 spoken word by word, each word
//     one token, observed and the list built: µs per token of each and the long term's as a
//     multiple of the short one's (aim: near 1, the cost of a token not growing with the
//     term's length, as it did when every start of the tail was matched afresh), in the
//     process's CPU time, so that a loaded machine does not tilt it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "ProcessCpuClock.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronTokenSelection.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronVocabularyBias.h"

namespace {

using Clock = std::chrono::steady_clock;
using sonavex::CustomVocabularyTerm;
using sonavex::NemotronVocabularyBias;

constexpr std::int64_t vocabSize = 13087;
constexpr std::int64_t blankId = vocabSize;
const std::string mark = "\xE2\x96\x81";
const std::vector<std::string> syllables = {"kel", "mor", "va",  "zin", "tor", "bel", "qua",
                                            "rix", "dan", "sol", "ven", "ith", "gar", "lum"};

// Words made of three syllables, so a vocabulary of syllable pieces spells them.
std::string word(std::size_t index) {
    const auto count = syllables.size();
    return syllables[index % count] + syllables[(index / count) % count] +
           syllables[(index / count / count) % count];
}

// 100 terms of two words each, some with an alias.
std::vector<CustomVocabularyTerm> terms() {
    std::vector<CustomVocabularyTerm> result;
    for (std::size_t index = 0; index < 100; ++index) {
        std::optional<std::vector<std::string>> aliases;
        if (index % 4 == 0) {
            aliases = std::vector<std::string>{word(index * 7 + 3)};
        }
        result.emplace_back(word(index * 13 + 1) + " " + word(index * 17 + 5), std::nullopt,
                            aliases);
    }
    return result;
}

// Word-start and inner pieces of every syllable and syllable pair, then filler words.
std::map<std::int64_t, std::string> pieces() {
    std::vector<std::string> list;
    for (const auto& first : syllables) {
        list.push_back(mark + first);
        list.push_back(first);
        for (const auto& second : syllables) {
            list.push_back(mark + first + second);
            list.push_back(first + second);
        }
    }
    std::map<std::int64_t, std::string> result;
    for (std::int64_t id = 0; id < vocabSize; ++id) {
        result[id] = id < static_cast<std::int64_t>(list.size())
                         ? list[static_cast<std::size_t>(id)]
                         : mark + "filler" + std::to_string(id);
    }
    return result;
}

// A blank step's logits: the blank well ahead, the rest spread below it.
std::vector<float> blankStepLogits() {
    std::vector<float> logits(static_cast<std::size_t>(vocabSize + 1));
    for (std::size_t index = 0; index < logits.size(); ++index) {
        logits[index] = -8.0f + 4.0f * std::sin(static_cast<float>(index) * 0.37f);
    }
    logits[static_cast<std::size_t>(blankId)] = 9.0f;
    return logits;
}

std::unique_ptr<NemotronVocabularyBias> makeBias() {
    auto bias = NemotronVocabularyBias::make(terms(), pieces(), 4.5f);
    if (!bias) {
        throw std::runtime_error("no usable term");
    }
    return bias;
}

void BM_BiasedChoiceAgainstArgmax(benchmark::State& state) {
    auto bias = makeBias();
    const auto logits = blankStepLogits();
    // The first word-start piece of the first term: its continuations join the list.
    bias->observe(0);
    const auto candidates = bias->candidates().size();
    constexpr int steps = 2000;
    double plainSeconds = 0;
    double biasedSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int step = 0; step < steps; ++step) {
            benchmark::DoNotOptimize(sonavex::selectToken(logits, nullptr, {}));
        }
        plainSeconds += bench::secondsSince(start);
        start = Clock::now();
        for (int step = 0; step < steps; ++step) {
            benchmark::DoNotOptimize(sonavex::selectToken(logits, bias.get(), {}));
        }
        biasedSeconds += bench::secondsSince(start);
    }
    const double stepsRun = static_cast<double>(state.iterations()) * steps;
    state.counters["argmax_ns"] = plainSeconds / stepsRun * 1e9;
    state.counters["biased_ns"] = biasedSeconds / stepsRun * 1e9;
    state.counters["biased_to_argmax"] = biasedSeconds / plainSeconds;
    state.counters["candidates"] = static_cast<double>(candidates);
}

// The tokens of the first words of some terms, as the decoder would emit them: the word start
// and its first inner syllable pair's piece ("▁morkel", then the third syllable's "kel").
std::vector<std::int64_t> emittedTokens() {
    std::map<std::string, std::int64_t> ids;
    for (const auto& [id, piece] : pieces()) {
        ids.emplace(piece, id);
    }
    std::vector<std::int64_t> tokens;
    const auto count = syllables.size();
    for (std::size_t index = 0; index < 6; ++index) {
        const std::size_t first = index * 13 + 1;
        tokens.push_back(
            ids.at(mark + syllables[first % count] + syllables[(first / count) % count]));
        tokens.push_back(ids.at(syllables[(first / count / count) % count]));
    }
    return tokens;
}

void BM_CandidatesAfterEmission(benchmark::State& state) {
    auto bias = makeBias();
    const auto emitted = emittedTokens();
    std::size_t next = 0;
    std::size_t candidates = 0;
    for (auto _ : state) {
        bias->observe(emitted[next]);
        next = (next + 1) % emitted.size();
        candidates += bias->candidates().size();
    }
    state.counters["candidates"] =
        static_cast<double>(candidates) / static_cast<double>(state.iterations());
}

// The words of `count` syllable triples, each one token of the vocabulary, as a term and the
// ids that speak it.
struct SpokenTerm {
    CustomVocabularyTerm term;
    std::vector<std::int64_t> tokens;
};

SpokenTerm spokenTerm(std::size_t count, const std::map<std::int64_t, std::string>& vocabulary) {
    std::map<std::string, std::int64_t> ids;
    for (const auto& [id, piece] : vocabulary) {
        ids.emplace(piece, id);
    }
    std::string text;
    std::vector<std::int64_t> tokens;
    for (std::size_t index = 0; index < count; ++index) {
        const auto spelling = word(index * 7 + 2);
        text += (text.empty() ? "" : " ") + spelling;
        tokens.push_back(ids.at(mark + spelling));
    }
    return {CustomVocabularyTerm(text), tokens};
}

// Seconds per token to speak the term through once, over `rounds` rounds.
double secondsPerToken(const SpokenTerm& spoken,
                       const std::map<std::int64_t, std::string>& vocabulary, int rounds) {
    auto bias = NemotronVocabularyBias::make({spoken.term}, vocabulary, 4.5f);
    if (!bias) {
        throw std::runtime_error("no usable term");
    }
    std::size_t candidates = 0;
    const auto start = bench::ProcessCpuClock::now();
    for (int round = 0; round < rounds; ++round) {
        bias->resetMatchState();
        for (const auto token : spoken.tokens) {
            bias->observe(token);
            candidates += bias->candidates().size();
        }
    }
    benchmark::DoNotOptimize(candidates);
    return bench::secondsSince(start) / static_cast<double>(rounds * spoken.tokens.size());
}

void BM_LongTermAgainstShort(benchmark::State& state) {
    // The syllable vocabulary and a whole-word piece for each word the terms use.
    auto vocabulary = pieces();
    std::int64_t next = vocabSize;
    for (std::size_t index = 0; index < 300; ++index) {
        vocabulary[next++] = mark + word(index * 7 + 2);
    }
    const auto longTerm = spokenTerm(300, vocabulary);
    const auto shortTerm = spokenTerm(30, vocabulary);
    double longSeconds = 0;
    double shortSeconds = 0;
    for (auto _ : state) {
        longSeconds += secondsPerToken(longTerm, vocabulary, 3);
        shortSeconds += secondsPerToken(shortTerm, vocabulary, 30);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["long_us_per_token"] = longSeconds / iterations * 1e6;
    state.counters["short_us_per_token"] = shortSeconds / iterations * 1e6;
    state.counters["long_to_short"] = longSeconds / shortSeconds;
}

}  // namespace

BENCHMARK(BM_BiasedChoiceAgainstArgmax)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CandidatesAfterEmission)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongTermAgainstShort)->Iterations(20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
