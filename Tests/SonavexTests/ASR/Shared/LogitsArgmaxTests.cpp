/*
 * Writes known scores into small arrays of shape 1 x 3 x 4 and checks which class is picked for
 * each frame. The same scores are laid out packed, with gaps between frames, with gaps between
 * classes, and as float16, and the answers must agree. A second test covers the arrays and frame
 * counts that are refused.
 */
#include "Sonavex/ASR/Shared/LogitsArgmax.h"

#include <gtest/gtest.h>

#include <vector>

using platform::ml::MLMultiArray;
using platform::ml::MLShape;
using sonavex::LogitsArgmax;
using Type = platform::ml::MLMultiArrayDataType;

namespace {

// Three frames of four classes: best 2, a tie between 1 and 3 (1 wins), all equal (0 wins).
const std::vector<double> scores{0.1, -1, 5, 4.9, 2, 7, -3, 7, 0.5, 0.5, 0.5, 0.5};
const std::vector<int> bestClasses{2, 1, 0};

// The float32 array lies over the caller's storage, which must stay alive and unresized while the
// array is used. The float16 array has memory of its own and ignores the strides.
std::shared_ptr<MLMultiArray> logitsOf(Type type, MLShape strides, std::vector<float>& storage) {
    storage.assign(64, 100.0f);  // padding that would win if it were read
    auto array = type == Type::float32
                     ? MLMultiArray::wrapping(storage.data(), {1, 3, 4}, type, std::move(strides))
                     : MLMultiArray::make({1, 3, 4}, type);
    for (std::size_t i = 0; i < scores.size(); ++i) {
        // The index counts elements in logical order, not in memory: with strides {48, 16, 1},
        // score 4 is the first class of frame 1 and belongs at storage[16].
        array->setValue(static_cast<std::int64_t>(i), scores[i]);
    }
    return array;
}

}  // namespace

TEST(LogitsArgmaxTest, PicksTheFirstBestClassOfEachFrame) {
    std::vector<float> storage;
    struct Case {
        const char* label;
        Type type;
        MLShape strides;
    };
    const Case cases[] = {
        {"packed float32", Type::float32, {12, 4, 1}},
        {"padded frames", Type::float32, {48, 16, 1}},
        {"strided classes", Type::float32, {24, 8, 2}},
        {"float16", Type::float16, {12, 4, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto logits = logitsOf(c.type, c.strides, storage);
        EXPECT_EQ(LogitsArgmax::argmaxPerFrame(*logits, 3), bestClasses);
        EXPECT_EQ(LogitsArgmax::argmaxPerFrame(*logits, 1), std::vector<int>{2});
        EXPECT_TRUE(LogitsArgmax::argmaxPerFrame(*logits, 0).empty());
    }
}

// The array has three frames, so 4 is one too many. The later cases ask for a single frame,
// leaving the missing batch dimension, the integer type or the empty batch as the reason for the
// refusal.
TEST(LogitsArgmaxTest, RefusesWhatItCannotReadSafely) {
    const auto logits = MLMultiArray::make({1, 3, 4}, Type::float32);
    EXPECT_THROW(LogitsArgmax::argmaxPerFrame(*logits, 4), std::invalid_argument);
    EXPECT_THROW(LogitsArgmax::argmaxPerFrame(*logits, -1), std::invalid_argument);
    EXPECT_THROW(LogitsArgmax::argmaxPerFrame(*MLMultiArray::make({3, 4}, Type::float32), 1),
                 std::invalid_argument);
    EXPECT_THROW(LogitsArgmax::argmaxPerFrame(*MLMultiArray::make({1, 3, 4}, Type::int32), 1),
                 std::invalid_argument);
    EXPECT_THROW(LogitsArgmax::argmaxPerFrame(*MLMultiArray::make({0, 3, 4}, Type::float32), 1),
                 std::invalid_argument);
}
