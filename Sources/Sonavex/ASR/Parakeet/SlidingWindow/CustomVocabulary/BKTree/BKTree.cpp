#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/BKTree/BKTree.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerText.h"
#include "Sonavex/Shared/StringUtils.h"

namespace sonavex {

namespace {

constexpr std::uint32_t unknownCharacter = std::numeric_limits<std::uint32_t>::max();

}  // namespace

BKTree::BKTree(std::span<const CustomVocabularyTerm> terms) : termCount_(terms.size()) {
    if (terms.empty()) {
        return;
    }
    nodes_.reserve(terms.size());
    characters_.reserve(terms.size());
    // For each node, the last node of the chain of equal texts hanging from it at distance 0.
    // A term equal to a node's text walks that whole chain (every node on it is at distance 0
    // from the term); jumping to its end builds the same tree without walking it, so that
    // thousands of equal terms do not cost a number of comparisons that grows with their
    // square.
    std::vector<std::size_t> chainEnd;
    chainEnd.reserve(terms.size());

    for (const CustomVocabularyTerm& term : terms) {
        const std::size_t position = nodes_.size();
        nodes_.push_back({term, term.textLowercased(), {}});
        characters_.push_back(termCharacters(term.textLowercased()));
        chainEnd.push_back(position);
        if (position == 0) {
            continue;
        }
        const Characters& text = characters_[position];
        std::size_t current = 0;
        while (true) {
            const int d = distance(characters_[current], text);
            if (d == 0) {
                const std::size_t end = chainEnd[current];
                nodes_[end].children.emplace(0, position);
                chainEnd[current] = position;
                break;
            }
            auto& children = nodes_[current].children;
            const auto child = children.find(d);
            if (child == children.end()) {
                children.emplace(d, position);
                break;
            }
            current = child->second;
        }
    }
}

std::vector<BKTree::SearchResult> BKTree::search(std::string_view query, int maxDistance) const {
    std::vector<SearchResult> results;
    if (nodes_.empty() || maxDistance < 0) {
        return results;
    }
    const Characters text = queryCharacters(query);

    struct Visit {
        std::size_t position;
        // The node's distance when it is already known: a child at key 0 has its parent's
        // text, and so its parent's distance from the query.
        int knownDistance;
    };
    std::vector<Visit> stack{{0, -1}};
    while (!stack.empty()) {
        const Visit visit = stack.back();
        stack.pop_back();
        const Node& current = nodes_[visit.position];
        const int d = visit.knownDistance >= 0 ? visit.knownDistance
                                               : distance(characters_[visit.position], text);
        if (d <= maxDistance) {
            results.push_back({current.term, current.normalizedText, d});
        }
        const int lowest = std::max(d - maxDistance, 0);
        const int highest = d + maxDistance;
        const auto first = current.children.lower_bound(lowest);
        const auto last = current.children.upper_bound(highest);
        // Farthest first onto the stack, so the nearest key is entered first.
        for (auto child = std::make_reverse_iterator(last);
             child != std::make_reverse_iterator(first); ++child) {
            stack.push_back({child->second, child->first == 0 ? d : -1});
        }
    }
    return results;
}

BKTree::Characters BKTree::termCharacters(std::string_view text) {
    Characters ids;
    for (std::string& character : VocabularyRescorerText::similarityCharacters(text)) {
        const auto next = static_cast<std::uint32_t>(characterIds_.size());
        ids.push_back(characterIds_.try_emplace(std::move(character), next).first->second);
    }
    return ids;
}

BKTree::Characters BKTree::queryCharacters(std::string_view text) const {
    Characters ids;
    for (const std::string& character : VocabularyRescorerText::similarityCharacters(text)) {
        const auto found = characterIds_.find(character);
        ids.push_back(found == characterIds_.end() ? unknownCharacter : found->second);
    }
    return ids;
}

int BKTree::distance(const Characters& first, const Characters& second) {
    if (first == second) {
        return 0;
    }
    return StringUtils::levenshteinDistance(first, second);
}

}  // namespace sonavex
