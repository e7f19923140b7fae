// The echo and noise suppressor's variants, call sizes, configuration and errors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sonavex/Enhancement/DoveTone/DovetoneConfig.h"
#include "Sonavex/Enhancement/DoveTone/DovetoneError.h"
#include "Sonavex/ModelNames/ModelNamesVadAndEnhancement.h"

using sonavex::DovetoneChunk;
using sonavex::DovetoneError;
using sonavex::DovetoneVariant;

TEST(DovetoneTypesTest, VariantsAndChunksHaveTheirRawValuesAndSizes) {
    // The size check is fatal because the next line indexes element 0; an empty list has to end
    // the test before that read. The order matters too, since v13 must come first.
    ASSERT_EQ(sonavex::allCases<DovetoneVariant>().size(), 2u);
    EXPECT_EQ(sonavex::allCases<DovetoneVariant>()[0], DovetoneVariant::v13);
    EXPECT_EQ(sonavex::toString(DovetoneVariant::v13), "v1.3");
    EXPECT_EQ(sonavex::toString(DovetoneVariant::v12), "v1.2");
    EXPECT_EQ(sonavex::modelBaseName(DovetoneVariant::v13), "dovetone-v1.3-4.8M");
    EXPECT_EQ(sonavex::modelBaseName(DovetoneVariant::v12), "dovetone-v1.2-1.3M");

    ASSERT_EQ(sonavex::allCases<DovetoneChunk>().size(), 2u);
    EXPECT_EQ(sonavex::allCases<DovetoneChunk>()[0], DovetoneChunk::realtime16ms);
    EXPECT_EQ(sonavex::toString(DovetoneChunk::realtime16ms), "16ms");
    EXPECT_EQ(sonavex::toString(DovetoneChunk::batch256ms), "256ms");
    // The sizes agree with the labels at 16 samples per millisecond: 256 / 16 gives 16 ms and 4096
    // / 16 gives 256 ms. A frame is 256 samples in both cases, so the larger call holds 4096 / 256
    // = 16 frames.
    EXPECT_EQ(sonavex::samplesPerCall(DovetoneChunk::realtime16ms), 256);
    EXPECT_EQ(sonavex::samplesPerCall(DovetoneChunk::batch256ms), 4096);
    EXPECT_EQ(sonavex::framesPerCall(DovetoneChunk::realtime16ms), 1);
    EXPECT_EQ(sonavex::framesPerCall(DovetoneChunk::batch256ms), 16);

    for (const auto variant : sonavex::allCases<DovetoneVariant>()) {
        EXPECT_EQ(sonavex::fromString<DovetoneVariant>(sonavex::toString(variant)), variant);
    }
    for (const auto chunk : sonavex::allCases<DovetoneChunk>()) {
        EXPECT_EQ(sonavex::fromString<DovetoneChunk>(sonavex::toString(chunk)), chunk);
    }
    // Both parsers get the whole list, so a string close to one enumeration must not slip into the
    // other. Matching is exact: a capital letter, a trailing or inner space, or a number without
    // its unit gives an empty result.
    for (const char* other : {"", "V1.3", "v1.3 ", "v13", "16MS", "256", "16 ms"}) {
        EXPECT_FALSE(sonavex::fromString<DovetoneVariant>(other).has_value()) << other;
        EXPECT_FALSE(sonavex::fromString<DovetoneChunk>(other).has_value()) << other;
    }

    // The registry names files after them.
    EXPECT_EQ(
        sonavex::ModelNames::DoveTone::modelFile(DovetoneVariant::v12, DovetoneChunk::realtime16ms),
        "dovetone-v1.2-1.3M-16ms.mlmodelc");
    // The key joins the two raw values with a hyphen, whereas the file name above starts from the
    // base name and so also carries the "1.3M" part.
    EXPECT_EQ(
        sonavex::ModelNames::DoveTone::variantKey(DovetoneVariant::v13, DovetoneChunk::batch256ms),
        "v1.3-256ms");
}

TEST(DovetoneTypesTest, TheDefaultConfigurationIsTheLargeModelInBatchOnTheProcessor) {
    // Nothing is set here, so these are the values a caller gets without choosing; 16 ms calls
    // have to be requested explicitly.
    const sonavex::DovetoneConfig config;
    EXPECT_EQ(config.variant, DovetoneVariant::v13);
    EXPECT_EQ(config.chunk, DovetoneChunk::batch256ms);
    EXPECT_EQ(config.computeUnits, platform::ml::MLComputeUnits::cpuOnly);
}

TEST(DovetoneTypesTest, ErrorsDescribeThemselves) {
    EXPECT_STREQ(DovetoneError::modelLoadingFailed("x.mlmodelc missing after download").what(),
                 "Failed to load DoveTone model: x.mlmodelc missing after download");
    // The two counts differ so that swapped arguments would show up in the message and in both
    // accessors: microphone first, reference second.
    const auto mismatch = DovetoneError::lengthMismatch(1000, 999);
    EXPECT_STREQ(mismatch.what(), "DoveTone mic (1000) and reference (999) sample counts differ");
    EXPECT_EQ(mismatch.micCount(), 1000);
    EXPECT_EQ(mismatch.referenceCount(), 999);
    EXPECT_EQ(mismatch.errorCase(), DovetoneError::Case::lengthMismatch);
    EXPECT_STREQ(DovetoneError::modelProcessingFailed("boom").what(),
                 "DoveTone processing failed: boom");
    EXPECT_STREQ(DovetoneError::notInitialized().what(), "DoveTone not initialized");
}
