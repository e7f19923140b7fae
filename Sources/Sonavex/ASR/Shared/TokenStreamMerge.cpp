#include "Sonavex/ASR/Shared/TokenStreamMerge.h"

#include <algorithm>

namespace sonavex {

std::vector<int> mergeTokenStreams(std::span<const int> prefix, std::span<const int> suffix,
                                   std::size_t windowTokens, std::size_t minMatch) {
    if (prefix.empty() || suffix.empty()) {
        return std::vector<int>(prefix.empty() ? suffix.begin() : prefix.begin(),
                                prefix.empty() ? suffix.end() : prefix.end());
    }
    const std::size_t tailLength = std::min(windowTokens, prefix.size());
    const auto tail = prefix.subspan(prefix.size() - tailLength);
    const auto head = suffix.first(std::min(windowTokens, suffix.size()));

    // run[j + 1]: the length of the common run ending at tail[i] and head[j], one row kept.
    std::vector<std::size_t> run(head.size() + 1, 0);
    std::vector<std::size_t> previous(head.size() + 1, 0);
    std::size_t bestLength = 0;
    std::size_t bestTailEnd = 0;  // just after the run in the tail
    std::size_t bestHeadEnd = 0;  // just after the run in the head
    for (std::size_t i = 0; i < tail.size(); ++i) {
        for (std::size_t j = 0; j < head.size(); ++j) {
            run[j + 1] = tail[i] == head[j] ? previous[j] + 1 : 0;
            const std::size_t length = run[j + 1];
            // Later tail ends win ties; for one tail end, the earliest head end.
            if (length > 0 &&
                (length > bestLength || (length == bestLength && i + 1 > bestTailEnd))) {
                bestLength = length;
                bestTailEnd = i + 1;
                bestHeadEnd = j + 1;
            }
        }
        std::swap(run, previous);
    }
    if (bestLength < minMatch) {
        std::vector<int> merged(prefix.begin(), prefix.end());
        merged.insert(merged.end(), suffix.begin(), suffix.end());
        return merged;
    }
    const std::size_t keptPrefix = prefix.size() - tailLength + bestTailEnd;
    std::vector<int> merged(prefix.begin(),
                            prefix.begin() + static_cast<std::ptrdiff_t>(keptPrefix));
    merged.insert(merged.end(), suffix.begin() + static_cast<std::ptrdiff_t>(bestHeadEnd),
                  suffix.end());
    return merged;
}

}  // namespace sonavex
