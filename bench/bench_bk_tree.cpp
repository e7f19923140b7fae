// Looking up the vocabulary terms near a word: the edit-distance tree against comparing the
// word with every term, with the same distance (the edit distance over the lower-cased,
// composed characters, prepared once per term and once per query on both sides). Terms are
// random words of 4 to 12 letters; queries are 4 to 10 letters, half of them terms with one or
// two letters changed, half unrelated. The ratio is the scan's time over the tree's: how many
// times faster the tree finds the same terms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ElapsedTime.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/BKTree/BKTree.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerText.h"
#include "Sonavex/Shared/StringUtils.h"

namespace {

using sonavex::BKTree;
using sonavex::CustomVocabularyTerm;

class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint32_t next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state_ >> 33);
    }
    int between(int low, int high) { return low + static_cast<int>(next() % (high - low + 1)); }
    char letter() { return static_cast<char>('a' + next() % 26); }

  private:
    std::uint64_t state_;
};

std::string randomWord(Random& random, int low, int high) {
    std::string word;
    const int length = random.between(low, high);
    for (int i = 0; i < length; ++i) {
        word += random.letter();
    }
    return word;
}

std::vector<CustomVocabularyTerm> makeTerms(std::size_t count) {
    Random random(count);
    std::vector<CustomVocabularyTerm> terms;
    terms.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        terms.emplace_back(randomWord(random, 4, 12));
    }
    return terms;
}

std::vector<std::string> makeQueries(const std::vector<CustomVocabularyTerm>& terms) {
    Random random(7);
    std::vector<std::string> queries;
    while (queries.size() < 200) {
        if (queries.size() % 2 == 0) {
            std::string word = terms[random.next() % terms.size()].text();
            if (word.size() > 10) {
                word.resize(10);
            }
            const int changes = random.between(1, 2);
            for (int c = 0; c < changes; ++c) {
                word[random.next() % word.size()] = random.letter();
            }
            queries.push_back(word);
        } else {
            queries.push_back(randomWord(random, 4, 10));
        }
    }
    return queries;
}

// The scan: every term's characters prepared once, the query's once per lookup, then the
// distance to every term.
class Scan {
  public:
    explicit Scan(const std::vector<CustomVocabularyTerm>& terms) {
        for (const auto& term : terms) {
            characters_.push_back(idsOf(term.textLowercased(), true));
        }
    }

    std::size_t hits(const std::string& query, int maxDistance) {
        const auto text = idsOf(query, false);
        std::size_t found = 0;
        for (const auto& term : characters_) {
            const int distance =
                term == text ? 0 : sonavex::StringUtils::levenshteinDistance(term, text);
            found += distance <= maxDistance ? 1 : 0;
        }
        return found;
    }

  private:
    std::vector<std::uint32_t> idsOf(const std::string& text, bool add) {
        std::vector<std::uint32_t> ids;
        for (auto& character : sonavex::VocabularyRescorerText::similarityCharacters(text)) {
            const auto found = ids_.find(character);
            if (found != ids_.end()) {
                ids.push_back(found->second);
            } else if (add) {
                const auto id = static_cast<std::uint32_t>(ids_.size());
                ids_.emplace(std::move(character), id);
                ids.push_back(id);
            } else {
                ids.push_back(UINT32_MAX);
            }
        }
        return ids;
    }

    std::unordered_map<std::string, std::uint32_t> ids_;
    std::vector<std::vector<std::uint32_t>> characters_;
};

void BM_TreeAgainstScan(benchmark::State& state) {
    const auto terms = makeTerms(static_cast<std::size_t>(state.range(0)));
    const int radius = static_cast<int>(state.range(1));
    const auto queries = makeQueries(terms);
    const BKTree tree(terms);
    Scan scan(terms);

    double treeSeconds = 0;
    double scanSeconds = 0;
    std::size_t treeHits = 0;
    std::size_t scanHits = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const auto& query : queries) {
            treeHits += tree.search(query, radius).size();
        }
        treeSeconds += bench::secondsSince(start);

        start = std::chrono::steady_clock::now();
        for (const auto& query : queries) {
            scanHits += scan.hits(query, radius);
        }
        scanSeconds += bench::secondsSince(start);
    }
    if (treeHits != scanHits) {
        state.SkipWithError("the tree and the scan found different terms");
        return;
    }
    const auto lookups = static_cast<double>(state.iterations() * queries.size());
    state.counters["tree_us_per_query"] = treeSeconds / lookups * 1e6;
    state.counters["scan_us_per_query"] = scanSeconds / lookups * 1e6;
    state.counters["hits_per_query"] = static_cast<double>(treeHits) / lookups;
    state.counters["speedup"] = scanSeconds / treeSeconds;
}

BENCHMARK(BM_TreeAgainstScan)
    ->ArgNames({"terms", "radius"})
    ->ArgsProduct({{1000, 10000}, {1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
