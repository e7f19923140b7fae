#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/BKTree/BKTree.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerText.h"
#include "Sonavex/Shared/StringUtils.h"

namespace sonavex {

namespace {

constexpr std::uint32_t unknownCharacter = std::numeric_limits<std::uint32_t>::max();

int distance(std::span<const std::uint32_t> first, std::span<const std::uint32_t> second) {
    if (std::ranges::equal(first, second)) {
        return 0;
    }
    return StringUtils::levenshteinDistance(first, second);
}

}  // namespace

BKTree::BKTree(std::span<const CustomVocabularyTerm> terms) : termCount_(terms.size()) {
    if (terms.empty()) {
        return;
    }
    nodes_.reserve(terms.size());
    std::vector<Characters> characters;
    characters.reserve(terms.size());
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
        characters.push_back(termCharacters(term.textLowercased()));
        chainEnd.push_back(position);
        if (position == 0) {
            continue;
        }
        const Characters& text = characters[position];
        std::size_t current = 0;
        while (true) {
            const int d = distance(characters[current], text);
            if (d == 0) {
                nodes_[chainEnd[current]].children.emplace(0, position);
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
    layOutForSearch(characters);
}

void BKTree::layOutForSearch(const std::vector<Characters>& characters) {
    // The order a search that enters every child would visit the nodes in: depth first, the
    // nearest key first.
    std::vector<std::uint32_t> order;
    order.reserve(nodes_.size());
    std::vector<std::size_t> stack{0};
    while (!stack.empty()) {
        const std::size_t position = stack.back();
        stack.pop_back();
        order.push_back(static_cast<std::uint32_t>(position));
        const auto& children = nodes_[position].children;
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            stack.push_back(child->second);
        }
    }
    std::vector<std::uint32_t> placeOf(nodes_.size());
    for (std::size_t place = 0; place < order.size(); ++place) {
        placeOf[order[place]] = static_cast<std::uint32_t>(place);
    }

    searchNodes_.reserve(order.size());
    edges_.reserve(nodes_.size() - 1);
    for (const std::uint32_t position : order) {
        SearchNode node;
        node.position = position;
        node.charactersBegin = static_cast<std::uint32_t>(characterPool_.size());
        characterPool_.insert(characterPool_.end(), characters[position].begin(),
                              characters[position].end());
        node.charactersEnd = static_cast<std::uint32_t>(characterPool_.size());
        node.edgesBegin = static_cast<std::uint32_t>(edges_.size());
        for (const auto& [key, child] : nodes_[position].children) {
            edges_.push_back({key, placeOf[child]});
        }
        node.edgesEnd = static_cast<std::uint32_t>(edges_.size());
        searchNodes_.push_back(node);
    }
}

std::vector<BKTree::SearchResult> BKTree::search(std::string_view query, int maxDistance) const {
    std::vector<SearchResult> results;
    if (searchNodes_.empty() || maxDistance < 0) {
        return results;
    }
    const Characters text = queryCharacters(query);

    struct Visit {
        std::uint32_t place;
        // The node's distance when it is already known: a child at key 0 has its parent's
        // text, and so its parent's distance from the query.
        int knownDistance;
    };
    std::vector<Visit> stack{{0, -1}};
    while (!stack.empty()) {
        const Visit visit = stack.back();
        stack.pop_back();
        const SearchNode& node = searchNodes_[visit.place];
        const int d = visit.knownDistance >= 0
                          ? visit.knownDistance
                          : distance(std::span<const std::uint32_t>(
                                         characterPool_.data() + node.charactersBegin,
                                         characterPool_.data() + node.charactersEnd),
                                     text);
        if (d <= maxDistance) {
            const Node& found = nodes_[node.position];
            results.push_back({found.term, found.normalizedText, d});
        }
        const int lowest = std::max(d - maxDistance, 0);
        const int highest = d + maxDistance;
        const Edge* const first = edges_.data() + node.edgesBegin;
        const Edge* const last = edges_.data() + node.edgesEnd;
        // Farthest first onto the stack, so the nearest key is entered first.
        for (const Edge* edge = last; edge != first;) {
            --edge;
            if (edge->key >= lowest && edge->key <= highest) {
                stack.push_back({edge->child, edge->key == 0 ? d : -1});
            }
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

}  // namespace sonavex
