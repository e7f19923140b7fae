#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyTerm.h"

namespace sonavex {

// An index of vocabulary terms by edit distance (a Burkhard-Keller tree), so that the terms
// near a word are found without comparing the word with every term. Every node holds one term
// by its lower-cased text; the child under key k of a node, and everything below that child,
// lies at edit distance exactly k from the node's text, counted in user-perceived characters.
// By the triangle inequality a search within distance m of a query at distance d from a node
// need only enter the children keyed d - m to d + m.
//
// The tree is the one that inserting the terms one by one, in list order, gives; terms with
// equal texts form a chain of children at distance 0. It is a value, immutable once built: it
// may be copied and searched from any thread. Nodes live in one list and refer to their
// children by position, so that neither building, searching nor releasing a tree recurses,
// however deep a chain of equal terms runs.
class BKTree {
  public:
    struct Node {
        CustomVocabularyTerm term{};
        // The term's textLowercased.
        std::string normalizedText{};
        // Each child's position in the tree's nodes, by its edit distance from this node.
        std::map<int, std::size_t> children{};
    };

    struct SearchResult {
        CustomVocabularyTerm term{};
        std::string normalizedText{};
        // Edit distance from the lower-cased query.
        int distance = 0;

        bool operator==(const SearchResult&) const = default;
    };

    // The empty tree.
    BKTree() = default;
    explicit BKTree(std::span<const CustomVocabularyTerm> terms);

    // Every term within `maxDistance` of the query lower-cased, in the order the search meets
    // them (not sorted): nodes are taken from a stack, last pushed first, starting at the
    // root, and of a node's children those the distance band admits are pushed from the
    // farthest key to the nearest, so the nearest is entered first. A negative distance finds
    // nothing.
    std::vector<SearchResult> search(std::string_view query, int maxDistance) const;

    // Whether the tree has no root (no terms at all).
    bool isEmpty() const { return nodes_.empty(); }
    // The number of terms given when it was built.
    std::size_t count() const { return termCount_; }
    std::size_t termCount() const { return termCount_; }

    // The first term's node; none in an empty tree.
    const Node* root() const { return nodes_.empty() ? nullptr : &nodes_.front(); }
    // The node at a position that a node's `children` names.
    const Node& node(std::size_t position) const { return nodes_.at(position); }

  private:
    // A text as the distance compares it: one id per lower-cased, composed character.
    using Characters = std::vector<std::uint32_t>;

    // What a search reads of a node, kept apart from the terms in compact arrays laid out in
    // the order a search walks them, so that a search that visits most of the tree does not
    // chase its nodes all over memory.
    struct SearchNode {
        // The node's characters in characterPool_ and its children in edges_.
        std::uint32_t charactersBegin = 0;
        std::uint32_t charactersEnd = 0;
        std::uint32_t edgesBegin = 0;
        std::uint32_t edgesEnd = 0;
        // The node's position in nodes_.
        std::uint32_t position = 0;
    };
    struct Edge {
        int key = 0;
        // The child's place in searchNodes_.
        std::uint32_t child = 0;
    };

    // The ids of a term's text, giving each character not met before an id of its own.
    Characters termCharacters(std::string_view text);
    // The ids of a query: a character no term holds matches nothing, whatever it is, so all
    // such characters share one id that no term character has.
    Characters queryCharacters(std::string_view text) const;
    // Lays the built tree out for searching.
    void layOutForSearch(const std::vector<Characters>& characters);

    std::vector<Node> nodes_;
    std::vector<SearchNode> searchNodes_;
    // Each node's children, sorted by key.
    std::vector<Edge> edges_;
    std::vector<std::uint32_t> characterPool_;
    // Each character the terms hold, by its id.
    std::unordered_map<std::string, std::uint32_t> characterIds_;
    std::size_t termCount_ = 0;
};

}  // namespace sonavex
