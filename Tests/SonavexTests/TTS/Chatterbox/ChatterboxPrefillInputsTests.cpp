// The language model's inputs from the tables and its attention outputs as analyzer rows: the
// slice means, the context length, and ids or sizes the tables and outputs do not hold.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxPrefillInputs.h"
#include "SonavexTestSupport/ChatterboxMultilingualAssets.h"
#include "SonavexTests/TTS/Chatterbox/ChatterboxProcessingMessage.h"

namespace inputs = sonavex::ChatterboxPrefillInputs;

namespace {

// A(h, q, k) = 0.1 h + q + k / 4096 over `rows` query rows of 1024 keys.
std::vector<float> numberedAttention(std::int64_t rows) {
    // Three slices of `rows` query rows with 1024 keys each: 3072 values for one row and 6144 for
    // two, the sizes the refusal test below falls one short of.
    std::vector<float> values(static_cast<std::size_t>(3 * rows * 1024));
    for (std::int64_t h = 0; h < 3; ++h) {
        for (std::int64_t q = 0; q < rows; ++q) {
            for (std::int64_t k = 0; k < 1024; ++k) {
                // Slice first, then query row, then key. With two rows, h = 1, q = 0, k = 5 lands
                // at (1 * 2 + 0) * 1024 + 5 = 2053 and holds 0.1 + 0 + 5 / 4096. Since k / 4096
                // stays below 0.25, a mix-up of rows or keys changes the mean.
                values[static_cast<std::size_t>((h * rows + q) * 1024 + k)] =
                    0.1f * static_cast<float>(h) + static_cast<float>(q) +
                    static_cast<float>(k) / 4096.0f;
            }
        }
    }
    return values;
}

// The tests compare floats exactly, so the order of the arithmetic counts: the slices are added
// from 0 to 2 and the sum is divided once. Averaging in another order could differ in the last
// bit.
float sliceMean(const std::vector<float>& a, std::int64_t rows, std::int64_t q, std::int64_t k) {
    const auto at = [&](std::int64_t h) {
        return a[static_cast<std::size_t>((h * rows + q) * 1024 + k)];
    };
    return (at(0) + at(1) + at(2)) / 3.0f;
}

TEST(ChatterboxAttentionRowsTests, PrefillRowsAverageTheSlicesOverTheContext) {
    const auto attention = numberedAttention(2);
    // Only the first 5 of the 1024 keys are context, so each returned row is cut to that length.
    const auto rows = inputs::prefillAlignRows(attention, 5);
    ASSERT_EQ(rows.size(), 2u);
    for (std::int64_t q = 0; q < 2; ++q) {
        ASSERT_EQ(rows[static_cast<std::size_t>(q)].size(), 5u);
        for (std::int64_t k = 0; k < 5; ++k)
            EXPECT_EQ(rows[static_cast<std::size_t>(q)][static_cast<std::size_t>(k)],
                      sliceMean(attention, 2, q, k));
    }
}

TEST(ChatterboxAttentionRowsTests, DecodeRowReusesItsStorageAtEachLength) {
    const auto attention = numberedAttention(1);
    // Starts with 900 values of -1, grows to 1023 and then shrinks to 3. A value left over from
    // the earlier contents, or a length not adjusted, would show in the comparisons.
    std::vector<float> row(900, -1.0f);
    inputs::decodeAlignRow(attention, 1023, row);
    ASSERT_EQ(row.size(), 1023u);
    EXPECT_EQ(row[1022], sliceMean(attention, 1, 0, 1022));
    inputs::decodeAlignRow(attention, 3, row);
    EXPECT_EQ(row, (std::vector<float>{sliceMean(attention, 1, 0, 0), sliceMean(attention, 1, 0, 1),
                                       sliceMean(attention, 1, 0, 2)}));
}

TEST(ChatterboxAttentionRowsTests, ShortOutputsAndLongContextsAreRefused) {
    std::vector<float> row;
    EXPECT_EQ(
        chatterboxProcessingMessage([] { inputs::prefillAlignRows(std::vector<float>(6143), 4); }),
        "align_attn holds 6143 values, 6144 needed");
    EXPECT_EQ(chatterboxProcessingMessage(
                  [&] { inputs::decodeAlignRow(std::vector<float>(3071), 4, row); }),
              "align_attn holds 3071 values, 3072 needed");
    // Here the output has its full 3072 values, so it is the context length that is refused: 1025
    // is one more than the 1024 keys of a row.
    EXPECT_EQ(chatterboxProcessingMessage(
                  [&] { inputs::decodeAlignRow(std::vector<float>(3072), 1025, row); }),
              "align_attn has no 1025 keys");
}

TEST(ChatterboxPrefillEmbedsTests, IdsAndLengthsOutsideTheTablesAreRefused) {
    const auto tables = testsupport::chatterbox::multilingualTables();
    const auto voice = testsupport::chatterbox::multilingualVoice(34, 3);
    // The bad id stands between two good ones, so checking only the first or the last id would
    // miss it.
    const std::vector<std::int32_t> unknownId{255, 2454, 0};
    EXPECT_EQ(
        chatterboxProcessingMessage([&] { inputs::buildPrefillEmbeds(tables, voice, unknownId); }),
        "text_emb has no row 2454 of 1024 values");
    // 34 + 221 = 255 would still fit 256 by itself. The two start rows behind the text bring it to
    // 257, one too many.
    const std::vector<std::int32_t> tooMany(221, 1);
    EXPECT_EQ(
        chatterboxProcessingMessage([&] { inputs::buildPrefillEmbeds(tables, voice, tooMany); }),
        "34 conditioning rows and 221 text ids do not fit the prefill window of 256");
    auto step = inputs::makeStepEmbeds();
    EXPECT_EQ(chatterboxProcessingMessage([&] { inputs::fillStepEmbeds(*step, tables, 8194, 0); }),
              "speech_emb has no row 8194 of 1024 values");
    // Step 1023 asks for position row 1024, because position 0 belongs to the start token and step
    // s uses row s + 1. The speech id 5 is valid, so the message is about the position table.
    EXPECT_EQ(chatterboxProcessingMessage([&] { inputs::fillStepEmbeds(*step, tables, 5, 1023); }),
              "speech_pos_emb has no row 1024 of 1024 values");
}

}  // namespace
