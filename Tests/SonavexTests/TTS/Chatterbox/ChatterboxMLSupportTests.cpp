// Reading model outputs into floats through their strides, and seeding a stateful decode
// model's float16 key/value caches from a prefill's outputs.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "Platform/DSP/Float16.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/MLState.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxMLSupport.h"
#include "SonavexTests/TTS/Chatterbox/ChatterboxProcessingMessage.h"
#include "TestSupport/MultiArrayValues.h"

using platform::dsp::floatToHalf;
using platform::dsp::HalfBits;
using platform::ml::MLFeatureDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using platform::ml::MLState;
using sonavex::ChatterboxMLSupport::floatBuffer;
using sonavex::ChatterboxMLSupport::seedState;

namespace {

// An array over its own storage of `storageCount` elements numbered 0, 1, 2, … in storage
// order, laid out by the given strides.
template <typename Element>
std::shared_ptr<MLMultiArray> numbered(MLShape shape, MLShape strides, std::size_t storageCount,
                                       MLMultiArrayDataType type) {
    // The array takes over this buffer and frees it through the deleter below, which must cast
    // back to the same Element type for delete[] to be valid.
    auto* storage = new Element[storageCount];
    for (std::size_t i = 0; i < storageCount; ++i) {
        // Halves are stored as bits, so the index has to be converted to the half that represents
        // it. The small indices used here are exact in half precision.
        if constexpr (std::is_same_v<Element, HalfBits>) {
            storage[i] = floatToHalf(static_cast<float>(i));
        } else {
            storage[i] = static_cast<Element>(i);
        }
    }
    return MLMultiArray::wrapping(storage, std::move(shape), type, std::move(strides),
                                  [](void* data) { delete[] static_cast<Element*>(data); });
}

// Rows of 4 start 8 elements apart, at 0, 8 and 16. Because each element holds its own storage
// index, the expected list shows directly which places were read.
TEST(ChatterboxFloatBufferTests, SkipsThePaddingBetweenRows) {
    const auto padded = numbered<float>({3, 4}, {8, 1}, 24, MLMultiArrayDataType::float32);
    EXPECT_EQ(floatBuffer(*padded), (std::vector<float>{0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19}));
}

// Row starts combine both outer strides: 0, 4, 10 and 14. The gaps between them are uneven, so
// stepping by one fixed row stride would read the wrong elements.
TEST(ChatterboxFloatBufferTests, DecomposesRowsOverEveryOuterDimension) {
    const auto padded = numbered<float>({2, 2, 3}, {10, 4, 1}, 20, MLMultiArrayDataType::float32);
    EXPECT_EQ(floatBuffer(*padded), (std::vector<float>{0, 1, 2, 4, 5, 6, 10, 11, 12, 14, 15, 16}));
}

TEST(ChatterboxFloatBufferTests, WidensFloat16DenseOrPadded) {
    const auto dense = numbered<HalfBits>({2, 3}, {3, 1}, 6, MLMultiArrayDataType::float16);
    EXPECT_EQ(floatBuffer(*dense), (std::vector<float>{0, 1, 2, 3, 4, 5}));
    const auto padded = numbered<HalfBits>({2, 2}, {5, 1}, 10, MLMultiArrayDataType::float16);
    EXPECT_EQ(floatBuffer(*padded), (std::vector<float>{0, 1, 5, 6}));
}

// A zero-sized float array yields an empty vector, but a zero-sized integer array still throws:
// the type is checked before emptiness can end the read early.
TEST(ChatterboxFloatBufferTests, ReadsSingleValuesAndZeroSizedArrays) {
    const auto scalar = testsupport::filled({1}, {2.5}, MLMultiArrayDataType::float16);
    EXPECT_EQ(floatBuffer(*scalar), (std::vector<float>{2.5f}));
    const auto empty = MLMultiArray::make({2, 0, 3}, MLMultiArrayDataType::float32);
    EXPECT_TRUE(floatBuffer(*empty).empty());
    const auto emptyIntegers = MLMultiArray::make({0, 3}, MLMultiArrayDataType::int32);
    EXPECT_EQ(chatterboxProcessingMessage([&] { floatBuffer(*emptyIntegers); }),
              "unexpected MLMultiArray dataType 131104");
}

// Rows are read as contiguous runs, so the innermost stride must be 1. Here it is 3, and the
// message lists all strides. Integers and doubles are refused rather than converted.
TEST(ChatterboxFloatBufferTests, RefusesTransposedViewsAndOtherTypes) {
    const auto transposed = numbered<float>({3, 2}, {1, 3}, 6, MLMultiArrayDataType::float32);
    EXPECT_EQ(chatterboxProcessingMessage([&] { floatBuffer(*transposed); }),
              "innermost stride [1, 3] unsupported");
    const auto integers = MLMultiArray::make({2}, MLMultiArrayDataType::int32);
    EXPECT_EQ(chatterboxProcessingMessage([&] { floatBuffer(*integers); }),
              "unexpected MLMultiArray dataType 131104");
    const auto doubles = MLMultiArray::make({2}, MLMultiArrayDataType::float64);
    EXPECT_EQ(chatterboxProcessingMessage([&] { floatBuffer(*doubles); }),
              "unexpected MLMultiArray dataType 65600");
}

constexpr std::int64_t layerCount = 2;
// Matches the default state shape of cacheStates, 1 * 2 * 3; changing one without the other makes
// the sizes disagree.
constexpr std::int64_t layerElements = 6;

// Builds a key state and a value state per layer, named with the layer's index from 0. The shape
// and type can be overridden to produce states that seeding must refuse.
std::map<std::string, MLFeatureDescription> cacheStates(
    std::int64_t layers, MLShape bufferShape = {1, 2, 3},
    MLMultiArrayDataType type = MLMultiArrayDataType::float16) {
    std::map<std::string, MLFeatureDescription> states;
    for (std::int64_t layer = 0; layer < layers; ++layer) {
        for (const std::string prefix : {"kv_k_", "kv_v_"}) {
            const auto name = prefix + std::to_string(layer);
            states.emplace(name, MLFeatureDescription::state(name, type, bufferShape));
        }
    }
    return states;
}

std::vector<double> stateValues(const MLState& state, const std::string& name) {
    return testsupport::valuesOf(*state.multiArray(name));
}

// Returns count consecutive numbers beginning at first, so counting(6, 6) is 6 to 11.
std::vector<double> counting(double first, std::size_t count) {
    std::vector<double> values(count);
    std::iota(values.begin(), values.end(), first);
    return values;
}

TEST(ChatterboxSeedStateTests, WritesEachLayerOfBothCachesAsFloat16) {
    MLState state(cacheStates(layerCount));
    // Keys dense float32 valued 0 … 11; values float16 with two elements of padding per row,
    // storage valued 0 … 23, so row r holds 8r … 8r + 5.
    const auto keys = numbered<float>({2, 6}, {6, 1}, 12, MLMultiArrayDataType::float32);
    // The second layer's row starts at storage index 8, not 6, so kv_v_1 must hold 8 to 13. A copy
    // that ignored the strides would put 6 to 11 there, the same as in the key cache.
    const auto values = numbered<HalfBits>({2, 1, 6}, {8, 8, 1}, 16, MLMultiArrayDataType::float16);
    seedState(state, *keys, *values, layerCount, layerElements);
    EXPECT_EQ(stateValues(state, "kv_k_0"), counting(0, 6));
    EXPECT_EQ(stateValues(state, "kv_k_1"), counting(6, 6));
    EXPECT_EQ(stateValues(state, "kv_v_0"), counting(0, 6));
    EXPECT_EQ(stateValues(state, "kv_v_1"), counting(8, 6));
}

// The inputs cover the cases of narrowing: 0.1 and 1/3 are inexact, 1e-8 is too small and becomes
// zero, 70000 is beyond the largest half, 65504, and becomes infinity, while -2.5 and 0 are exact.
// Comparing the stored halves holds seedState to the same rounding as floatToHalf.
TEST(ChatterboxSeedStateTests, RoundsFloat32ToTheNearestHalf) {
    MLState state(cacheStates(1));
    const auto keys = testsupport::filled({6}, {0.1, 1e-8, 70000, -2.5, 1.0 / 3, 0});
    const auto values = MLMultiArray::make({6}, MLMultiArrayDataType::float32);
    seedState(state, *keys, *values, 1, layerElements);
    const auto* halves = state.multiArray("kv_k_0")->data<HalfBits>();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(halves[i], floatToHalf(keys->data<float>()[i])) << i;
    }
}

// One way for seeding to fail: the states and keys to use and the exact message expected. The
// value cache is not part of the case because the test supplies a good one, so each fault lies in
// the states or the keys.
struct SeedFaultCase {
    const char* name;
    std::map<std::string, MLFeatureDescription> states;
    std::shared_ptr<MLMultiArray> keys;
    std::string message;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SeedFaultCase& testCase, std::ostream* stream) {
    *stream << testCase.name;
}

class ChatterboxSeedStateFaultTests : public ::testing::TestWithParam<SeedFaultCase> {};

// Everything has to be validated before the first write, since a partly seeded state would mix two
// requests' caches. The new state starts at zero and the filled sources count from 1, so even a
// single copied element shows.
TEST_P(ChatterboxSeedStateFaultTests, FailBeforeWritingAnything) {
    MLState state(GetParam().states);
    const auto values = testsupport::filled({12}, counting(1, 12));
    EXPECT_EQ(chatterboxProcessingMessage(
                  [&] { seedState(state, *GetParam().keys, *values, layerCount, layerElements); }),
              GetParam().message);
    // Walks the names the state really has, which lets the case with a missing state share this
    // check.
    for (const auto& name : state.stateNames()) {
        for (const auto value : stateValues(state, name))
            EXPECT_EQ(value, 0.0) << name;
    }
}

// Takes the map by value, so the entry is erased from a copy.
std::map<std::string, MLFeatureDescription> without(
    std::map<std::string, MLFeatureDescription> states, const std::string& name) {
    states.erase(name);
    return states;
}

// Twelve values are exactly two layers of six, and none of them is zero.
std::shared_ptr<MLMultiArray> goodKeys() {
    return testsupport::filled({12}, counting(1, 12));
}

// The missing state is the value cache of the last layer, so a seeder that checked each layer just
// before writing it would already have changed layer 0. The float32 states and the transposed keys
// have the right number of values, which shows that type and layout are checked besides size.
// Where every state is wrong, the message names kv_k_0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChatterboxSeedStateFaultTests,
    ::testing::Values(
        SeedFaultCase{"MissingLastLayer", without(cacheStates(layerCount), "kv_v_1"), goodKeys(),
                      "state 'kv_v_1' missing"},
        SeedFaultCase{"StateOfAnotherSize", cacheStates(layerCount, {1, 5}), goodKeys(),
                      "state 'kv_k_0' is not 6 float16 values (float16 (65552), 5 values)"},
        SeedFaultCase{"StateOfAnotherType",
                      cacheStates(layerCount, {6}, MLMultiArrayDataType::float32), goodKeys(),
                      "state 'kv_k_0' is not 6 float16 values (float32 (65568), 6 values)"},
        SeedFaultCase{"ShortCache", cacheStates(layerCount),
                      testsupport::filled({11}, counting(1, 11)),
                      "key cache holds 11 values, 12 needed"},
        SeedFaultCase{"TransposedCache", cacheStates(layerCount),
                      numbered<float>({6, 2}, {1, 6}, 12, MLMultiArrayDataType::float32),
                      "innermost stride [1, 6] unsupported"},
        SeedFaultCase{"IntegerCache", cacheStates(layerCount),
                      MLMultiArray::make({12}, MLMultiArrayDataType::int32),
                      "unexpected MLMultiArray dataType 131104"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
