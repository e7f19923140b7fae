// Integrate-and-fire over hand-made alphas and rows: the worked examples, weights above 1 that
// fire several tokens each taking only what it needs, the tail, and the token cap.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Sonavex/ASR/Paraformer/ParaformerCif.h"

using sonavex::ParaformerCif::integrateAndFireWithFireFrames;

namespace {

// Row i is the unit vector i, so an embedding reads as the weight it took of each row.
std::vector<float> unitRows(std::size_t count) {
    // The matrix is flat and row by row, the layout the function under test takes, so row i starts
    // at i * count.
    std::vector<float> rows(count * count, 0.0f);
    for (std::size_t i = 0; i < count; ++i) {
        rows[i * count + i] = 1.0f;
    }
    return rows;
}

}  // namespace

TEST(ParaformerCifTest, TokensFireWhereTheWeightFillsOne) {
    struct Case {
        const char* name;
        // One weight per row. The expected embeddings have one entry per row too, and a fire frame
        // equal to the number of rows marks a token completed by the tail.
        std::vector<float> alphas;
        std::vector<std::vector<float>> embeddings;
        std::vector<int> fireFrames;
    };
    // The tail adds 0.45 after the last row. In the second case 0.2 + 0.4 + 0.45 = 1.05 fires at
    // frame 3, but the embedding holds only the real weights 0.2 and 0.4. In the sixth, row 1
    // gives 0.5 to finish the first token, then a whole 1.0, and its last 0.7 reaches 1.15 with
    // the tail.
    const std::vector<Case> cases = {
        {"the second row completes the first token", {0.6f, 0.6f}, {{0.6f, 0.4f}}, {1}},
        {"the tail completes the second token",
         {0.6f, 0.6f, 0.4f},
         {{0.6f, 0.4f, 0.0f}, {0.0f, 0.2f, 0.4f}},
         {1, 3}},
        {"a remainder under 0.55 never fires", {0.3f, 0.2f}, {}, {}},
        {"exactly one fires at once and leaves nothing", {1.0f, 0.0f}, {{1.0f, 0.0f}}, {0}},
        {"a weight of 2.5 fires twice on its own row and carries 0.5",
         {2.5f, 0.3f},
         {{1.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, 0.3f}},
         {0, 0, 2}},
        {"a carried weight completes its token before the large one takes whole rows",
         {0.5f, 2.2f},
         {{0.5f, 0.5f}, {0.0f, 1.0f}, {0.0f, 0.7f}},
         {1, 1, 2}},
        {"no rows", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t count = c.alphas.size();
        const auto result =
            integrateAndFireWithFireFrames(unitRows(count), count, count, c.alphas, 1000);
        EXPECT_EQ(result.fireFrames, c.fireFrames);
        // This has to stop the test on a mismatch, because the loop indexes the expected
        // embeddings by the actual count.
        ASSERT_EQ(result.count(), c.embeddings.size());
        for (std::size_t k = 0; k < result.count(); ++k) {
            const auto embedding = result.embedding(k);
            for (std::size_t d = 0; d < count; ++d) {
                EXPECT_NEAR(embedding[d], c.embeddings[k][d], 1e-6)
                    << "token " << k << " row " << d;
                // The tolerance above would accept a tiny negative weight left by float
                // subtraction; this line does not.
                EXPECT_GE(embedding[d], 0.0f);
            }
        }
    }
}

TEST(ParaformerCifTest, TheTokenCapBoundsEvenAHugeWeight) {
    const auto rows = unitRows(2);
    // Taking 1 from 1e30 leaves the same float, so the weight never runs down and only the cap
    // ends the firing. That is why the last token still belongs to row 0.
    const auto capped =
        integrateAndFireWithFireFrames(rows, 2, 2, std::vector<float>{1e30f, 1.0f}, 128);
    EXPECT_EQ(capped.count(), 128u);
    EXPECT_EQ(capped.fireFrames.back(), 0);

    // 130 whole tokens, one per row: only the first 128 come out.
    const auto many = unitRows(130);
    const auto limited =
        integrateAndFireWithFireFrames(many, 130, 130, std::vector<float>(130, 1.0f), 128);
    ASSERT_EQ(limited.count(), 128u);
    EXPECT_EQ(limited.fireFrames.back(), 127);
    EXPECT_EQ(limited.embedding(127)[127], 1.0f);
}

TEST(ParaformerCifTest, EmptyRowsFireEmptyEmbeddingsAndMismatchesAreRefused) {
    // With a width of 0 there are no values to mix, but firing depends on the weights alone: 0.7 +
    // 0.7 passes 1 at row 1, and the remaining 0.4 is too little even with the tail.
    const auto result =
        integrateAndFireWithFireFrames({}, 2, 0, std::vector<float>{0.7f, 0.7f}, 10);
    EXPECT_EQ(result.fireFrames, std::vector<int>{1});
    EXPECT_TRUE(result.embedding(0).empty());

    // First one weight for two rows, then three rows of width 2, which need six values where four
    // are given.
    EXPECT_THROW(integrateAndFireWithFireFrames(unitRows(2), 2, 2, std::vector<float>{0.5f}, 10),
                 std::invalid_argument);
    EXPECT_THROW(integrateAndFireWithFireFrames(unitRows(2), 3, 2, std::vector<float>(3, 0.5f), 10),
                 std::invalid_argument);
}
