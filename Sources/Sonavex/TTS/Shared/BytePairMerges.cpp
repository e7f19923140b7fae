#include "Sonavex/TTS/Shared/BytePairMerges.h"

#include <functional>
#include <queue>
#include <tuple>
#include <utility>

#include "Platform/Coding/JSON.h"

namespace sonavex::BytePairMerges {

Ranks ranks(const platform::json::Value& merges) {
    Ranks result;
    if (!merges.is_array())
        return result;
    for (std::size_t rank = 0; rank < merges.size(); ++rank) {
        const platform::json::Value& merge = merges[rank];
        if (merge.is_string()) {
            result[merge.get<std::string>()] = rank;
        } else if (merge.is_array() && merge.size() == 2 && merge[0].is_string() &&
                   merge[1].is_string()) {
            result[merge[0].get<std::string>() + " " + merge[1].get<std::string>()] = rank;
        }
    }
    return result;
}

// Symbols live in place and are linked to their right neighbour; a merge empties the right one.
// A queued pair is taken only while both of its symbols are still the ones it was queued with:
// the left one still links to the right one and their joint length is unchanged (a symbol only
// ever grows, by taking in its right neighbour).
std::vector<std::string> merged(std::vector<std::string> symbols, const Ranks& ranks) {
    const std::size_t count = symbols.size();
    if (count < 2 || ranks.empty())
        return symbols;
    std::vector<std::size_t> next(count);
    std::vector<std::size_t> previous(count);
    for (std::size_t i = 0; i < count; ++i) {
        next[i] = i + 1;
        previous[i] = i - 1;  // wraps for the first symbol, which is never read
    }

    // Rank, left position, right position, joint length: the smallest rank first, then the
    // leftmost pair.
    using Candidate = std::tuple<std::size_t, std::size_t, std::size_t, std::size_t>;
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>> queue;
    std::string key;
    const auto enqueue = [&](std::size_t left) {
        const std::size_t right = next[left];
        if (right >= count)
            return;
        key.assign(symbols[left]).append(" ").append(symbols[right]);
        const auto rank = ranks.find(key);
        if (rank != ranks.end())
            queue.emplace(rank->second, left, right, symbols[left].size() + symbols[right].size());
    };
    for (std::size_t i = 0; i + 1 < count; ++i)
        enqueue(i);
    while (!queue.empty()) {
        const auto [rank, left, right, length] = queue.top();
        queue.pop();
        if (symbols[left].empty() || next[left] != right ||
            symbols[left].size() + symbols[right].size() != length)
            continue;
        symbols[left] += symbols[right];
        symbols[right].clear();
        next[left] = next[right];
        if (next[left] < count)
            previous[next[left]] = left;
        if (left > 0)
            enqueue(previous[left]);
        enqueue(left);
    }
    std::vector<std::string> result;
    for (std::size_t i = 0; i < count; i = next[i])
        result.push_back(std::move(symbols[i]));
    return result;
}

}  // namespace sonavex::BytePairMerges
