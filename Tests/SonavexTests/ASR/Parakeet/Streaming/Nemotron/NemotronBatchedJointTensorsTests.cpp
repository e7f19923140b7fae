// The batched joint's tensors of speculative blank decoding: projected frames written into a
// batch of K rows with the rest zeroed, and the batched logits scanned for the first frame that
// is not blank, alike whatever their layout (float32, float16, padded strides), with the
// vocabulary bias able to turn a blank frame into a hit. Shapes that cannot be read are refused.

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronBatchedJointTensors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Sonavex/Shared/ASRError.h"

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using sonavex::NemotronBatchedLogits;
using sonavex::NemotronWindowHit;

// Taken from the code under test, so the shapes here follow it if the width changes.
constexpr std::int64_t projectedWidth = sonavex::nemotronProjectedWidth;
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
// Finite, unlike minus infinity, yet a choice that starts from this value and asks for something
// strictly greater does not accept it.
constexpr float lowest = std::numeric_limits<float>::lowest();

// An array of the shape laid out with the given strides (none: contiguous) over storage it owns.
std::shared_ptr<MLMultiArray> makeArray(const MLShape& shape, MLMultiArrayDataType type,
                                        const MLShape& strides = {}) {
    // Without strides the array allocates its own contiguous storage; the branch below has to
    // bring its own.
    if (strides.empty()) {
        return MLMultiArray::make(shape, type);
    }
    // With strides the storage is larger than the product of the shape whenever there are gaps, so
    // its size is computed from both.
    const auto elements = platform::ml::storageElementCount(shape, strides);
    // The array takes over the storage and frees it through the deleter, whose delete[] on float*
    // matches the new float[]. The trailing () zeroes the elements, gaps included. The storage is
    // made of floats, and the strided layouts in these tests are float32 accordingly.
    return MLMultiArray::wrapping(new float[static_cast<std::size_t>(elements)](), shape, type,
                                  strides, [](void* data) { delete[] static_cast<float*>(data); });
}

// Element (0, t, j) of the projected frames: exact in float16 too.
float projected(std::int64_t t, std::int64_t j) {
    // Frame t holds the whole numbers 8t + 1 to 8t + 8, so frames share no value and none is zero:
    // (2, 5) gives 16 + 5 + 1 = 22. The largest, in frame 13, is 112. A row taken from the wrong
    // frame or wrongly zeroed therefore shows.
    return static_cast<float>(t * 8 + j % 8 + 1);
}

std::shared_ptr<MLMultiArray> encoderProj(std::int64_t frames, MLMultiArrayDataType type,
                                          const MLShape& strides = {}) {
    auto array = makeArray({1, frames, projectedWidth}, type, strides);
    for (std::int64_t t = 0; t < frames; ++t) {
        for (std::int64_t j = 0; j < projectedWidth; ++j) {
            // Written by index, so the same values land in the right place whatever the type and
            // strides.
            array->setValue(MLShape{0, t, j}, projected(t, j));
        }
    }
    return array;
}

std::shared_ptr<MLMultiArray> filledBatch(std::int64_t rows, float value) {
    auto batch = MLMultiArray::make({1, rows, projectedWidth}, MLMultiArrayDataType::float32);
    // Filling through the raw pointer works because the batch was just made as contiguous float32.
    std::fill_n(batch->data<float>(), batch->count(), value);
    return batch;
}

// The caller owns the slot `kept`, and reusableBatch replaces its content only when K changes.
// `first` stays alive through the test, so the comparison with `other` cannot be fooled by a
// reused address.
TEST(NemotronBatchedJointTensors, TheBatchIsMadeOncePerK) {
    std::shared_ptr<MLMultiArray> kept;
    const auto first = sonavex::reusableBatch(kept, 8);
    EXPECT_EQ(first->shape(), (MLShape{1, 8, projectedWidth}));
    EXPECT_EQ(first->dataType(), MLMultiArrayDataType::float32);
    EXPECT_EQ(sonavex::reusableBatch(kept, 8), first);
    // Another K makes a new batch, which is kept from then on.
    const auto other = sonavex::reusableBatch(kept, 3);
    EXPECT_NE(other, first);
    EXPECT_EQ(other->shape(), (MLShape{1, 3, projectedWidth}));
    EXPECT_EQ(kept, other);
    // K = 0 is refused before the slot is touched: the batch of three rows is still kept
    // afterwards.
    EXPECT_THROW(sonavex::reusableBatch(kept, 0), sonavex::ASRError);
    EXPECT_EQ(kept, other);
}

TEST(NemotronBatchedJointTensors, AWindowFillsItsRowsAndZeroesTheRest) {
    struct Layout {
        const char* name;
        MLMultiArrayDataType type;
        MLShape strides;
    };
    // The padded layout leaves a gap after each frame: frame 2, column 5 lies at 2 * 700 + 5 =
    // 1405. In the last layout neighbouring frames are adjacent and columns lie 14 apart, so the
    // same element is at 2 + 5 * 14 = 72 and a frame cannot be copied as one block.
    const Layout layouts[] = {
        {"contiguous", MLMultiArrayDataType::float32, {}},
        {"float16", MLMultiArrayDataType::float16, {}},
        {"padded rows", MLMultiArrayDataType::float32, {14 * 700, 700, 1}},
        {"frame-major columns", MLMultiArrayDataType::float32, {14 * projectedWidth, 1, 14}},
    };
    struct Window {
        std::int64_t rows;    // K
        std::int64_t first;   // t
        std::int64_t frames;  // w
    };
    // Written as K, t, w over 14 frames. {1, 13, 1} is the last frame alone, {8, 8, 6} ends
    // exactly at frame 14 and leaves two rows to zero, {8, 11, 3} leaves five, and {3, 2, 0} takes
    // no frame, so the whole batch becomes zero.
    const Window windows[] = {{1, 0, 1}, {1, 13, 1}, {8, 0, 8}, {8, 8, 6}, {8, 11, 3}, {3, 2, 0}};
    for (const auto& layout : layouts) {
        const auto source = encoderProj(14, layout.type, layout.strides);
        for (const auto& window : windows) {
            // A batch reused from an earlier window: everything in it is overwritten.
            auto batch = filledBatch(window.rows, 7.5f);
            sonavex::fillProjectedBatch(*batch, source, window.first, window.frames);
            for (std::int64_t row = 0; row < window.rows; ++row) {
                for (const std::int64_t j :
                     {std::int64_t{0}, std::int64_t{5}, projectedWidth - 1}) {
                    // For {8, 11, 3} row 2 is frame 13, so column 5 must be 104 + 5 + 1 = 110, and
                    // rows 3 to 7 must be 0. A leftover 7.5 matches neither, as the projected
                    // values are whole numbers.
                    const float expected =
                        row < window.frames ? projected(window.first + row, j) : 0.0f;
                    ASSERT_EQ(batch->value(MLShape{0, row, j}), expected)
                        << layout.name << " K " << window.rows << " t " << window.first << " row "
                        << row << " j " << j;
                }
            }
        }
    }
}

TEST(NemotronBatchedJointTensors, ABatchThatCannotBeFilledIsRefusedUntouched) {
    struct Case {
        const char* name;
        std::shared_ptr<MLMultiArray> source;
        std::shared_ptr<MLMultiArray> batch;
        std::int64_t first;
        std::int64_t frames;
    };
    const auto good = encoderProj(14, MLMultiArrayDataType::float32);
    // Each row breaks one condition. "past the frames" asks for frames 8 to 14 although 13 is the
    // last, and "more frames than rows" puts five frames into four rows.
    const Case cases[] = {
        {"narrow source", makeArray({1, 14, 639}, MLMultiArrayDataType::float32),
         filledBatch(8, 7.5f), 0, 8},
        {"rank 2 source", makeArray({14, projectedWidth}, MLMultiArrayDataType::float32),
         filledBatch(8, 7.5f), 0, 8},
        {"integer source", makeArray({1, 14, projectedWidth}, MLMultiArrayDataType::int32),
         filledBatch(8, 7.5f), 0, 8},
        {"past the frames", good, filledBatch(8, 7.5f), 8, 7},
        {"negative frame", good, filledBatch(8, 7.5f), -1, 2},
        {"more frames than rows", good, filledBatch(4, 7.5f), 0, 5},
        {"narrow batch", good, makeArray({1, 8, 639}, MLMultiArrayDataType::float32), 0, 8},
        {"float16 batch", good, makeArray({1, 8, projectedWidth}, MLMultiArrayDataType::float16), 0,
         8},
        {"no source", nullptr, filledBatch(8, 7.5f), 0, 8},
    };
    for (const auto& c : cases) {
        // A float16 batch cannot be filled through a float pointer, so it keeps the values it was
        // made with.
        if (c.batch->dataType() == MLMultiArrayDataType::float32) {
            std::fill_n(c.batch->data<float>(), c.batch->count(), 7.5f);
        }
        // Element 0 belongs to row 0, the first row a window fills, so it stands for the batch: a
        // fill from frame 0 of the good source would have put 1 there.
        const auto before = c.batch->value(0);
        EXPECT_THROW(sonavex::fillProjectedBatch(*c.batch, c.source, c.first, c.frames),
                     sonavex::ASRError)
            << c.name;
        EXPECT_EQ(c.batch->value(0), before) << c.name;
    }
}

// Batched logits [1, K, 1, V] of the rows given, in one of several layouts.
struct LogitsLayout {
    const char* name;
    MLMultiArrayDataType type;
    // Strides for K rows of V logits; none for contiguous.
    MLShape (*strides)(std::int64_t rows, std::int64_t vocabulary);
};

// For K = 3 and V = 6 the padded layout has the strides {27, 9, 9, 1}, three unused floats after
// each frame. The strided one ends as {18, 1, 1, 3}, with the logits of one frame three apart:
// frame 1, token 2 lies at 1 + 2 * 3 = 7.
const LogitsLayout logitsLayouts[] = {
    {"contiguous float32", MLMultiArrayDataType::float32, nullptr},
    {"float16", MLMultiArrayDataType::float16, nullptr},
    {"padded frames", MLMultiArrayDataType::float32,
     [](std::int64_t rows, std::int64_t vocabulary) {
         return MLShape{rows * (vocabulary + 3), vocabulary + 3, vocabulary + 3, 1};
     }},
    {"strided vocabulary", MLMultiArrayDataType::float32,
     [](std::int64_t rows, std::int64_t) {
         // The 0 is a placeholder; batchedLogits replaces it with K * V before the array is made.
         return MLShape{0, 1, 1, rows};
     }},
};

std::shared_ptr<MLMultiArray> batchedLogits(const std::vector<std::vector<float>>& rows,
                                            const LogitsLayout& layout) {
    const auto k = static_cast<std::int64_t>(rows.size());
    // At least one row is needed, and the rows must be as long as the first, whose length sets V.
    const auto v = static_cast<std::int64_t>(rows.front().size());
    MLShape strides = layout.strides ? layout.strides(k, v) : MLShape{};
    if (!strides.empty() && strides[0] == 0) {
        strides[0] = k * v;
    }
    auto array = makeArray({1, k, 1, v}, layout.type, strides);
    for (std::int64_t i = 0; i < k; ++i) {
        for (std::int64_t j = 0; j < v; ++j) {
            array->setValue(MLShape{0, i, 0, j},
                            rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
        }
    }
    return array;
}

// The last of the six logits used in these tests.
constexpr std::int64_t jointBlank = 5;

TEST(NemotronBatchedJointTensors, ThePlainChoiceIsTheSameInEveryLayout) {
    struct Case {
        const char* name;
        std::vector<float> logits;
        std::int64_t blankId;
        std::int64_t expected;
    };
    // Among equal maxima the lowest index wins, even over the blank: {0, 4, 1, 4, 2, 4} gives 1,
    // not 5. When no logit beats minus infinity the answer is the blank id passed in, which the
    // row with id 6, outside the six logits, tells apart from any index.
    const Case cases[] = {
        {"largest", {0, 1, 7, 3, 2, 6}, jointBlank, 2},
        {"lowest of equal maxima", {0, 4, 1, 4, 2, 4}, jointBlank, 1},
        {"blank wins", {0, 1, 2, 3, 2, 6}, jointBlank, jointBlank},
        {"negative values", {-3, -2, -9, -1, -8, -4}, jointBlank, 3},
        {"NaNs never win", {nan, -2, nan, -1, nan, -4}, jointBlank, 3},
        {"all minus infinity",
         {-infinity, -infinity, -infinity, -infinity, -infinity, -infinity},
         jointBlank,
         jointBlank},
        {"minus infinity and NaN",
         {-infinity, nan, -infinity, nan, -infinity, nan},
         jointBlank,
         jointBlank},
        {"blank beyond the logits",
         {-infinity, -infinity, -infinity, -infinity, -infinity, -infinity},
         6,
         6},
        {"infinity wins", {0, infinity, 2, infinity, 1, 0}, jointBlank, 1},
    };
    for (const auto& layout : logitsLayouts) {
        for (const auto& c : cases) {
            // The case's row is frame 1 of three; the others must not matter.
            const std::vector<float> other(c.logits.size(), 100.0f);
            const NemotronBatchedLogits logits(batchedLogits({other, c.logits, other}, layout), 3);
            EXPECT_EQ(logits.vocabularySize(), 6);
            EXPECT_EQ(logits.plainChoice(1, c.blankId), c.expected)
                << layout.name << ": " << c.name;
        }
    }
    // The most negative finite float is no better than nothing, in float32 (float16 cannot hold
    // it).
    for (const auto& layout : {logitsLayouts[0], logitsLayouts[3]}) {
        const std::vector<float> row(6, lowest);
        EXPECT_EQ(NemotronBatchedLogits(batchedLogits({row}, layout), 1).plainChoice(0, jointBlank),
                  jointBlank)
            << layout.name;
    }
}

TEST(NemotronBatchedJointTensors, TheScanStopsAtTheFirstFrameThatIsNotBlank) {
    // K rows of blank frames, with non-blank tokens at the given frames; the window covers
    // only the first `window` of them.
    struct Case {
        std::int64_t rows;
        std::int64_t window;
        std::map<std::int64_t, std::int64_t> tokens;  // frame -> token
        std::optional<NemotronWindowHit> expected;
    };
    // The first number is K, the second the window. With tokens at frames 4 and 6 the scan reports
    // 4 and goes no further; token 0 at frame 7 shows that a zero token is still a hit.
    const Case cases[] = {
        {8, 8, {}, std::nullopt},
        {8, 8, {{0, 3}}, NemotronWindowHit{0, 3}},
        {8, 8, {{4, 2}, {6, 1}}, NemotronWindowHit{4, 2}},
        {8, 8, {{7, 0}}, NemotronWindowHit{7, 0}},
        // Rows past the window are zero rows of the batch and never read.
        {8, 3, {{3, 2}}, std::nullopt},
        {8, 3, {{2, 2}, {3, 1}}, NemotronWindowHit{2, 2}},
        {1, 1, {{0, 4}}, NemotronWindowHit{0, 4}},
        {1, 1, {}, std::nullopt},
    };
    for (const auto& layout : logitsLayouts) {
        for (const auto& c : cases) {
            // The blank, token 5, leads with 2 against 0, and a token placed below gets 3, so one
            // assignment is enough to make its frame a hit.
            std::vector<std::vector<float>> rows(static_cast<std::size_t>(c.rows),
                                                 {0, 0, 0, 0, 0, 2});
            for (const auto& [frame, token] : c.tokens) {
                rows[static_cast<std::size_t>(frame)][static_cast<std::size_t>(token)] = 3;
            }
            // The array has K frames but the reader is told the window, which is what keeps it
            // from the rows behind.
            const NemotronBatchedLogits logits(batchedLogits(rows, layout), c.window);
            const auto hit = logits.firstNonBlank(jointBlank, nullptr, {});
            // Stops here if just one side has a value, so that the expected hit is not read when
            // it is empty.
            ASSERT_EQ(hit.has_value(), c.expected.has_value()) << layout.name << " K " << c.rows;
            if (hit) {
                EXPECT_EQ(hit->frame, c.expected->frame) << layout.name;
                EXPECT_EQ(hit->token, c.expected->token) << layout.name;
            }
        }
    }
}

TEST(NemotronBatchedJointTensors, ABoostedCandidateTurnsABlankFrameIntoAHit) {
    const std::string mark = "\xE2\x96\x81";
    // ▁ku (0) begins "kubectl"; ▁x (3) is another word.
    const std::map<std::int64_t, std::string> pieces = {{0, mark + "ku"}, {3, mark + "x"}};
    for (const auto& layout : logitsLayouts) {
        // The term has no weight of its own and so takes the default of 4.5 passed here. A bias is
        // made anew for each layout, so no match state carries over.
        auto bias = sonavex::NemotronVocabularyBias::make(
            {sonavex::CustomVocabularyTerm("kubectl")}, pieces, 4.5f);
        ASSERT_NE(bias, nullptr);
        // Frame 0: ▁ku at -1 + 4.5 only ties the blank's 3.5. Frame 1: 0.25 + 4.5 beats it.
        const NemotronBatchedLogits logits(
            batchedLogits({{-1, -9, -9, -9, -9, 3.5f}, {0.25f, -9, -9, -9, -9, 3.5f}}, layout), 2);
        const sonavex::NemotronBiasTrace trace{true, jointBlank, nullptr};
        // The trace goes to standard error, so the capture has to surround the scan.
        testing::internal::CaptureStderr();
        const auto hit = logits.firstNonBlank(jointBlank, bias.get(), trace);
        const std::string traced = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(hit.has_value()) << layout.name;
        EXPECT_EQ(hit->frame, 1) << layout.name;
        EXPECT_EQ(hit->token, 0) << layout.name;
        // One line for two frames: the tie in frame 0 is no flip and prints nothing. The value
        // shown for the winner is its raw logit 0.25, not the boosted 4.75 that beat 3.5.
        EXPECT_EQ(traced, "bias-flip: '<blank>'(3.5) -> '?'(0.25)\n") << layout.name;
        // Without the bias the window is blank.
        EXPECT_FALSE(logits.firstNonBlank(jointBlank, nullptr, {}).has_value()) << layout.name;
    }
}

TEST(NemotronBatchedJointTensors, LogitsThatCannotBeReadAreRefused) {
    struct Case {
        const char* name;
        std::shared_ptr<MLMultiArray> logits;
        std::int64_t window;
    };
    // The last member is the window. "too few frames" asks for three of an array that has two; the
    // other rows ask for one frame, so the shape, the type or the missing array is what gets them
    // refused.
    const Case cases[] = {
        {"three dimensions", makeArray({1, 8, 6}, MLMultiArrayDataType::float32), 1},
        {"too few frames", makeArray({1, 2, 1, 6}, MLMultiArrayDataType::float32), 3},
        {"an empty vocabulary", makeArray({1, 8, 1, 0}, MLMultiArrayDataType::float32), 1},
        {"integers", makeArray({1, 8, 1, 6}, MLMultiArrayDataType::int32), 1},
        {"missing", nullptr, 1},
    };
    for (const auto& c : cases) {
        // Caught by hand, as the message is examined as well as the type. An exception of another
        // type is not caught here and fails the test.
        try {
            NemotronBatchedLogits logits(c.logits, c.window);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const sonavex::ASRError& error) {
            EXPECT_NE(std::string(error.what()).find("logits"), std::string::npos) << c.name;
        }
    }
}

}  // namespace
