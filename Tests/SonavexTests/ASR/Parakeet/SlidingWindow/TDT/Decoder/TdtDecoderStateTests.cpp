/*
 * Checks the recurrent state that decoding carries between windows: how it is created, copied and
 * updated. Creation either yields zeroed arrays or throws a recognizer error. Plain copies and
 * updates work by sharing array pointers, whereas an independent copy duplicates the recurrent
 * arrays, so the tests compare pointers as well as contents.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderState.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <limits>
#include <string>

#include "Platform/ML/MLFeatureProvider.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/MLMultiArrayData.h"

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using sonavex::TdtDecoderState;

namespace {

// Compares exactly, which suits the small whole numbers used here. An array without elements
// counts as equal.
bool allElementsEqual(const MLMultiArray& array, double value) {
    for (std::int64_t i = 0; i < array.count(); ++i) {
        if (array.value(i) != value) {
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(TdtDecoderStateTest, AFreshStateHoldsZerosSizedByTheLayerCount) {
    for (const int layers : {1, 2}) {
        const TdtDecoderState state(layers);
        for (const auto* array : {state.hiddenState.get(), state.cellState.get()}) {
            EXPECT_EQ(array->shape(), (MLShape{layers, 1, 640}));
            EXPECT_EQ(array->dataType(), MLMultiArrayDataType::float32);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array->dataPointer()) % 64, 0u);
            EXPECT_TRUE(allElementsEqual(*array, 0));
        }
        // Two separate arrays are required, or writing the hidden state would also change the cell
        // state.
        EXPECT_NE(state.hiddenState, state.cellState);
        EXPECT_FALSE(state.lastToken);
        EXPECT_FALSE(state.predictorOutput);
        EXPECT_FALSE(state.timeJump);
    }
}

// Zero is the nearest refused count; the error must quote the number as it was given.
TEST(TdtDecoderStateTest, ALayerCountBelowOneIsRefused) {
    for (const int layers : {0, -3}) {
        try {
            TdtDecoderState::make(layers);
            ADD_FAILURE() << "no error for " << layers;
        } catch (const sonavex::ASRError& error) {
            EXPECT_EQ(error.detail(),
                      "Decoder layer count must be at least 1, got " + std::to_string(layers));
        }
    }
}

TEST(TdtDecoderStateTest, MakingAStateTheMachineCannotHoldThrowsInsteadOfStopping) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator ends the process on impossible sizes";
#else
    // Address space capped well below the 5.5 TB such a state needs; this test has the
    // process to itself.
    const rlimit cap{rlim_t{4} << 30, rlim_t{4} << 30};
    // The hard limit is lowered along with the soft one, so an unprivileged process cannot raise
    // it again and the cap lasts until the process ends.
    ASSERT_EQ(setrlimit(RLIMIT_AS, &cap), 0);
    try {
        TdtDecoderState::make(std::numeric_limits<int>::max());
        ADD_FAILURE() << "no error";
    } catch (const sonavex::ASRError& error) {
        EXPECT_EQ(error.errorCase(), sonavex::ASRError::Case::processingFailed);
        // Finding the text at position 0 makes this a prefix check; whatever follows the prefix is
        // left open.
        EXPECT_EQ(error.detail().rfind("Failed to allocate decoder state: ", 0), 0u)
            << error.detail();
    }
    // Below the cap everything still works.
    EXPECT_NO_THROW(TdtDecoderState::make(2));
#endif
}

// An independent copy keeps the recurrent contents, last token and time jump but drops the
// projection. Decoding with such a copy therefore has to rerun the prediction network on its last
// token first.
TEST(TdtDecoderStateTest, CopiesOfTheRecordShareArraysButAnIndependentCopyDoesNot) {
    TdtDecoderState state(2);
    sonavex::resetData(*state.hiddenState, 3);
    sonavex::resetData(*state.cellState, 4);
    state.lastToken = 77;
    state.timeJump = -2;
    // Set so that its absence from the independent copy means something; on a fresh state it would
    // be empty anyway.
    state.predictorOutput = MLMultiArray::make({1, 640, 1}, MLMultiArrayDataType::float32);

    const TdtDecoderState shared = state;
    EXPECT_EQ(shared.hiddenState, state.hiddenState);

    const TdtDecoderState copy = TdtDecoderState::from(state);
    EXPECT_NE(copy.hiddenState, state.hiddenState);
    EXPECT_NE(copy.cellState, state.cellState);
    EXPECT_EQ(copy.hiddenState->shape(), (MLShape{2, 1, 640}));
    EXPECT_TRUE(allElementsEqual(*copy.hiddenState, 3));
    EXPECT_TRUE(allElementsEqual(*copy.cellState, 4));
    EXPECT_EQ(copy.lastToken, 77);
    EXPECT_EQ(copy.timeJump, -2);
    EXPECT_FALSE(copy.predictorOutput);

    // Writing to the original after copying proves that the storage is separate, which equal
    // contents alone would not.
    sonavex::resetData(*state.hiddenState, 9);
    EXPECT_TRUE(allElementsEqual(*copy.hiddenState, 3));
}

// Only h_out is supplied. The state adopts that very array, without copying it, and keeps its
// earlier cell array because no replacement came.
TEST(TdtDecoderStateTest, UpdateTakesEachRecurrentOutputThatIsThere) {
    TdtDecoderState state(1);
    const auto originalCell = state.cellState;
    const auto hidden = MLMultiArray::make({1, 1, 640}, MLMultiArrayDataType::float32);
    state.update(platform::ml::MLDictionaryFeatureProvider(
        {{"h_out", platform::ml::MLFeatureValue::fromMultiArray(hidden)}}));
    EXPECT_EQ(state.hiddenState, hidden);
    EXPECT_EQ(state.cellState, originalCell);
}
