/*
 * Checks that feature providers hand arrays from one model to the next without copying them.
 * Chaining takes a named output and offers it under the input name of the next model, and the
 * diarizer variant can add further features. Batching pairs waveforms with masks by position. The
 * tests compare shared pointers, so an equal but copied array would fail.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Sonavex/Shared/ZeroCopyDiarizerFeatureProvider.h"
#include "Sonavex/Shared/ZeroCopyFeatureProvider.h"

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using sonavex::ZeroCopyDiarizerFeatureProvider;
using sonavex::ZeroCopyFeatureProvider;
using Type = platform::ml::MLMultiArrayDataType;

namespace {

// Each call makes a separate array, so two results never compare equal as pointers even though
// their shape and type agree.
std::shared_ptr<MLMultiArray> anArray() {
    return MLMultiArray::make({1, 4}, Type::float32);
}

}  // namespace

TEST(ZeroCopyFeatureProviderTest, ChainingPassesTheSameArrayOnUnderTheNewName) {
    const auto encoded = anArray();
    const MLDictionaryFeatureProvider encoderOutput(
        {{"encoder", MLFeatureValue::fromMultiArray(encoded)},
         {"encoder_length", MLFeatureValue::fromInt64(4)}});

    const auto chained = ZeroCopyFeatureProvider::chain(encoderOutput, "encoder", "encoder_step");
    ASSERT_NE(chained, nullptr);
    EXPECT_EQ(chained->featureNames(), std::set<std::string>{"encoder_step"});
    EXPECT_EQ(chained->featureValue("encoder_step")->multiArrayValue(), encoded);
    // The old name is gone after chaining, and encoder_length is not carried along either, as the
    // set of names above shows.
    EXPECT_EQ(chained->featureValue("encoder"), std::nullopt);

    // A source without the requested output gives a null provider instead of an exception, so
    // callers have to check the result.
    EXPECT_EQ(ZeroCopyFeatureProvider::chain(encoderOutput, "logits", "x"), nullptr);
}

TEST(ZeroCopyFeatureProviderTest, DiarizerChainingAddsFeaturesAndThePassedValueWins) {
    const auto segments = anArray();
    const auto stale = anArray();
    const MLDictionaryFeatureProvider segmentation(
        {{"segments", MLFeatureValue::fromMultiArray(segments)}});

    // Both the renamed segments and the added features claim the name mask. The array taken from
    // the source must win, and the stale one must not reach the next model.
    const auto chained = ZeroCopyDiarizerFeatureProvider::chain(
        segmentation, "segments", "mask",
        {{"mask", MLFeatureValue::fromMultiArray(stale)},
         {"waveform", MLFeatureValue::fromMultiArray(anArray())}});
    ASSERT_NE(chained, nullptr);
    EXPECT_EQ(chained->featureNames(), (std::set<std::string>{"mask", "waveform"}));
    EXPECT_EQ(chained->featureValue("mask")->multiArrayValue(), segments);

    EXPECT_EQ(ZeroCopyDiarizerFeatureProvider::chain(segmentation, "embeddings", "x"), nullptr);
}

TEST(ZeroCopyFeatureProviderTest, BatchesPairWaveformsWithMasksUpToTheShorterList) {
    // Three waveforms meet two masks, so two providers come out and the third waveform is left
    // without one.
    const std::vector waveforms{anArray(), anArray(), anArray()};
    const std::vector masks{anArray(), anArray()};
    const auto batch = ZeroCopyDiarizerFeatureProvider::batchProvider(waveforms, masks);
    ASSERT_EQ(batch.size(), 2u);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        EXPECT_EQ(batch[i]->featureNames(), (std::set<std::string>{"mask", "waveform"}));
        EXPECT_EQ(batch[i]->featureValue("waveform")->multiArrayValue(), waveforms[i]);
        EXPECT_EQ(batch[i]->featureValue("mask")->multiArrayValue(), masks[i]);
    }
}
