// The byte-pair merges an export's vocabulary stands for, held to their definition (every
// split of a piece, at a character boundary, into two pieces of the vocabulary, ranked by the
// piece's id and then its halves') on random vocabularies, and a piece far longer than any
// real one.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/OnnxExports/ExportTokenizer.h"
#include "SonavexTestSupport/BytePairMergesByDefinition.h"

namespace sonavex::testing {
namespace {

// Pieces of one to five characters over a few letters of one, two and three bytes, so that
// many pieces split into others, and some pieces come twice. The two bytes of "é" also stand
// alone, so that some splits fall inside a character.
ExportVocabulary randomVocabulary(std::mt19937& random) {
    const std::vector<std::string> characters = {"a",    "b",   "\xC3\xA9", "\xE2\x96\x81",
                                                 "\xC3", "\xA9"};
    std::uniform_int_distribution<std::size_t> character(0, characters.size() - 1);
    std::uniform_int_distribution<int> length(1, 5);
    std::uniform_int_distribution<int> count(1, 120);
    ExportVocabulary vocabulary;
    const int pieces = count(random);
    for (int id = 0; id < pieces; ++id) {
        std::string piece;
        for (int index = length(random); index > 0; --index) {
            piece += characters[character(random)];
        }
        vocabulary.pieces.emplace(id, piece);
    }
    vocabulary.blankId = pieces;
    return vocabulary;
}

TEST(ExportTokenizerMergesTest, RandomVocabulariesGiveTheMergesOfTheirDefinition) {
    std::mt19937 random(48);
    std::size_t merges = 0;
    for (int round = 0; round < 300; ++round) {
        const auto vocabulary = randomVocabulary(random);
        const auto expected = testsupport::bytePairMergesByDefinition(vocabulary);
        ASSERT_EQ(bytePairMerges(vocabulary), expected) << "round " << round;
        merges += expected.size();
    }
    EXPECT_GT(merges, 3000u) << "the vocabularies should split often";
}

TEST(ExportTokenizerMergesTest, APieceOfHundredsOfKilobytesSplitsWhereItsHalvesArePieces) {
    // Splitting it at every byte and looking both halves up took seconds at every load.
    const std::string left(320'000, 'x');
    const std::string right(320'000, 'y');
    ExportVocabulary vocabulary;
    vocabulary.pieces = {{0, "x"}, {1, "y"}, {2, left}, {3, right}, {4, left + right}};
    vocabulary.blankId = 5;
    EXPECT_EQ(bytePairMerges(vocabulary), (std::vector<BpeTokenizer::Merge>{{left, right}}));
}

}  // namespace
}  // namespace sonavex::testing
