// The edit-distance tree of vocabulary terms: it answers exactly what comparing the query with
// every term answers, holds the terms as inserting them in list order places them, and copes
// with long chains of equal terms without recursing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/Text/CaseMapping.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/BKTree/BKTree.h"
#include "Sonavex/Shared/StringUtils.h"

using sonavex::BKTree;
using sonavex::CustomVocabularyTerm;
using sonavex::StringUtils;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

std::vector<CustomVocabularyTerm> termsOf(const std::vector<std::string>& texts) {
    std::vector<CustomVocabularyTerm> terms;
    for (const auto& text : texts) {
        terms.emplace_back(text);
    }
    return terms;
}

// (text, distance) of every hit, sorted: the tree does not promise an order.
using Hit = std::tuple<std::string, int>;
std::vector<Hit> hitsOf(const std::vector<BKTree::SearchResult>& results) {
    std::vector<Hit> hits;
    for (const auto& result : results) {
        EXPECT_EQ(result.normalizedText, result.term.textLowercased());
        hits.emplace_back(result.term.text(), result.distance);
    }
    std::sort(hits.begin(), hits.end());
    return hits;
}

// Every term compared with the query, as the tree promises to answer.
std::vector<Hit> scanned(const std::vector<CustomVocabularyTerm>& terms, const std::string& query,
                         int maxDistance) {
    std::vector<Hit> hits;
    const std::string lowered = platform::text::lowercased(query);
    for (const auto& term : terms) {
        const int distance = StringUtils::levenshteinDistance(lowered, term.textLowercased());
        if (distance <= maxDistance) {
            hits.emplace_back(term.text(), distance);
        }
    }
    std::sort(hits.begin(), hits.end());
    return hits;
}

// Checks that everything below the child under key k of a node lies at distance k from that
// node, and returns the number of nodes reached. Walks with stacks of its own.
std::size_t checkInvariant(const BKTree& tree) {
    std::size_t reached = 0;
    std::vector<const BKTree::Node*> nodes;
    if (tree.root() != nullptr) {
        nodes.push_back(tree.root());
    }
    while (!nodes.empty()) {
        const BKTree::Node* node = nodes.back();
        nodes.pop_back();
        ++reached;
        for (const auto& [key, position] : node->children) {
            std::vector<const BKTree::Node*> below{&tree.node(position)};
            while (!below.empty()) {
                const BKTree::Node* descendant = below.back();
                below.pop_back();
                EXPECT_EQ(StringUtils::levenshteinDistance(node->normalizedText,
                                                           descendant->normalizedText),
                          key)
                    << "'" << descendant->normalizedText << "' under '" << node->normalizedText
                    << "' at " << key;
                for (const auto& [k, p] : descendant->children) {
                    below.push_back(&tree.node(p));
                }
            }
            nodes.push_back(&tree.node(position));
        }
    }
    return reached;
}

// The tree inserting the texts one by one gives, written as plainly as it can be: each node's
// text and its children by key.
struct ReferenceNode {
    std::string text;
    std::map<int, std::size_t> children;
};
std::vector<ReferenceNode> insertedOneByOne(const std::vector<std::string>& texts) {
    std::vector<ReferenceNode> nodes;
    for (const auto& text : texts) {
        const std::string lowered = platform::text::lowercased(text);
        nodes.push_back({lowered, {}});
        if (nodes.size() == 1) {
            continue;
        }
        std::size_t current = 0;
        while (true) {
            const int d = StringUtils::levenshteinDistance(nodes[current].text, lowered);
            const auto child = nodes[current].children.find(d);
            if (child == nodes[current].children.end()) {
                nodes[current].children.emplace(d, nodes.size() - 1);
                break;
            }
            current = child->second;
        }
    }
    return nodes;
}

// Whether the tree has the reference's shape: the same text at every node and the same keys
// below it, walked side by side.
void expectShape(const BKTree& tree, const std::vector<ReferenceNode>& reference) {
    ASSERT_EQ(tree.root() == nullptr, reference.empty());
    if (reference.empty()) {
        return;
    }
    std::vector<std::pair<const BKTree::Node*, std::size_t>> pairs{{tree.root(), 0}};
    while (!pairs.empty()) {
        const auto [node, position] = pairs.back();
        pairs.pop_back();
        const ReferenceNode& expected = reference[position];
        ASSERT_EQ(node->normalizedText, expected.text);
        ASSERT_EQ(node->children.size(), expected.children.size()) << expected.text;
        for (const auto& [key, child] : expected.children) {
            ASSERT_TRUE(node->children.contains(key)) << expected.text << " at " << key;
            pairs.emplace_back(&tree.node(node->children.at(key)), child);
        }
    }
}

// A few dozen terms: near neighbours, capitals, accented letters in either form, equal texts,
// several words, an empty one.
const std::vector<std::string> vocabulary = {
    "kubernetes", "Kubernets",  "kube",     "cube",      "tube",     "tuba",   "Zelda",
    "selda",      "Melda",      "zelda",    "zeldas",    "Nvidia",   "nvidea", "envidia",
    "café",       "cafe\u0301", "Cafe",     "caffè",     "naïve",    "naive",  "Pokémon",
    "pokemon",    "deep mind",  "deepmind", "deep mine", "new york", "newark", "york",
    "yolk",       "fork",       "pork",     "Åsa",       "asa",      "osa",    "kubectl",
    "kubelet",    "a",          "ab",       "abc",       "",         "Straße", "strasse",
    "zelda",      "zelda",
};

}  // namespace

TEST(BKTreeTest, AnEmptyTreeFindsNothing) {
    const BKTree tree(std::vector<CustomVocabularyTerm>{});
    EXPECT_TRUE(tree.isEmpty());
    EXPECT_EQ(tree.count(), 0u);
    EXPECT_EQ(tree.root(), nullptr);
    EXPECT_THAT(tree.search("anything", 3), IsEmpty());
    EXPECT_THAT(tree.search("", 0), IsEmpty());
    EXPECT_TRUE(BKTree().isEmpty());
}

TEST(BKTreeTest, ATreeOfOneTermFindsItWithinTheDistanceOnly) {
    const BKTree tree(termsOf({"Zelda"}));
    EXPECT_FALSE(tree.isEmpty());
    EXPECT_EQ(tree.count(), 1u);
    ASSERT_NE(tree.root(), nullptr);
    EXPECT_EQ(tree.root()->normalizedText, "zelda");

    EXPECT_THAT(hitsOf(tree.search("selda", 1)), ElementsAre(Hit{"Zelda", 1}));
    EXPECT_THAT(tree.search("selda", 0), IsEmpty());
    EXPECT_THAT(tree.search("salda", 1), IsEmpty());
    EXPECT_THAT(tree.search("zelda", -1), IsEmpty());
}

TEST(BKTreeTest, TheQueryIsLowerCased) {
    const BKTree tree(termsOf({"kube", "tube"}));
    EXPECT_THAT(hitsOf(tree.search("KUBE", 0)), ElementsAre(Hit{"kube", 0}));
    // The distance counts characters, not bytes: "É" lower-cases to one character.
    const BKTree accented(termsOf({"café"}));
    EXPECT_THAT(hitsOf(accented.search("CAFÉ", 0)), ElementsAre(Hit{"café", 0}));
    EXPECT_THAT(hitsOf(accented.search("CAFE", 1)), ElementsAre(Hit{"café", 1}));
}

TEST(BKTreeTest, TheTreeAnswersWhatAScanOfEveryTermAnswers) {
    const auto terms = termsOf(vocabulary);
    const BKTree tree(terms);
    ASSERT_EQ(tree.count(), terms.size());

    const std::vector<std::string> queries = {
        "zelda",      "ZELDA",       "selda",
        "kubernetes", "kuber netes", "kubernets",
        "cube",       "tub",         "cafe",
        "CAFÉ",       "caffe",       "naive",
        "pokemon",    "deep mind",   "deepmine",
        "york",       "nyork",       "asa",
        "ÅSA",        "a",           "",
        "x",          "strasse",     "STRASSE",
        "nvidia",     "envydia",     "zzzzzzzzzzzzzzzz",
    };
    for (const auto& query : queries) {
        for (const int radius : {0, 1, 2, 3, 4, 6}) {
            SCOPED_TRACE("'" + query + "' within " + std::to_string(radius));
            EXPECT_EQ(hitsOf(tree.search(query, radius)), scanned(terms, query, radius));
        }
    }
}

TEST(BKTreeTest, TheTreeIsTheOneThatInsertingInListOrderGives) {
    const auto terms = termsOf(vocabulary);
    const BKTree tree(terms);
    ASSERT_NE(tree.root(), nullptr);
    EXPECT_EQ(tree.root()->term, terms.front());
    // Every term is a node of its own, and each lies at its key's distance from its parent.
    EXPECT_EQ(checkInvariant(tree), terms.size());

    expectShape(tree, insertedOneByOne(vocabulary));
}

TEST(BKTreeTest, EqualTermsFormAChainAtDistanceZero) {
    const auto terms = termsOf({"zelda", "Zelda", "ZELDA", "selda", "zelda"});
    const BKTree tree(terms);

    std::vector<std::string> chain;
    const BKTree::Node* node = tree.root();
    while (node != nullptr) {
        chain.push_back(node->term.text());
        const auto next = node->children.find(0);
        node = next == node->children.end() ? nullptr : &tree.node(next->second);
    }
    EXPECT_THAT(chain, ElementsAre("zelda", "Zelda", "ZELDA", "zelda"));
    EXPECT_THAT(hitsOf(tree.search("zelda", 0)),
                ElementsAre(Hit{"ZELDA", 0}, Hit{"Zelda", 0}, Hit{"zelda", 0}, Hit{"zelda", 0}));
}

TEST(BKTreeTest, ThousandsOfEqualTermsBuildSearchCopyAndGoWithoutRecursing) {
    // A chain as deep as the list is long: building, searching, copying and releasing it must
    // not recurse once per node.
    constexpr std::size_t equalTerms = 50000;
    std::vector<CustomVocabularyTerm> terms(equalTerms, CustomVocabularyTerm("zelda"));
    terms.emplace_back("selda");
    terms.emplace_back("zelda");

    auto tree = std::make_unique<BKTree>(terms);
    EXPECT_EQ(tree->count(), equalTerms + 2);

    std::size_t depth = 0;
    for (const BKTree::Node* node = tree->root(); node != nullptr; ++depth) {
        const auto next = node->children.find(0);
        node = next == node->children.end() ? nullptr : &tree->node(next->second);
    }
    EXPECT_EQ(depth, equalTerms + 1);

    EXPECT_EQ(tree->search("zelda", 0).size(), equalTerms + 1);
    const auto near = tree->search("zeldo", 1);
    EXPECT_EQ(near.size(), equalTerms + 1);
    EXPECT_TRUE(
        std::all_of(near.begin(), near.end(), [](const auto& hit) { return hit.distance == 1; }));
    EXPECT_EQ(tree->search("selda", 1).size(), equalTerms + 2);

    const BKTree copy = *tree;
    tree.reset();
    EXPECT_EQ(copy.search("selda", 0).size(), 1u);
}
