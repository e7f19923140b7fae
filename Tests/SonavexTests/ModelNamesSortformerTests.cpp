/*
 * Checks the link between model variants, their files and the configurations that fit them. A
 * variant and a precision give a path, with the precision choosing the folder; a configuration
 * gives the same path through the variant it names. Compatibility is a separate question, decided
 * by sizes and not by the variant or precision stored in the configuration. The presets are
 * therefore pinned by number as well as by identity.
 */
#include "Sonavex/ModelNames/ModelNamesSortformer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Sonavex/Diarizer/Sortformer/SortformerConfig.h"

namespace {

namespace Sortformer = sonavex::ModelNames::Sortformer;
using sonavex::allCases;
using sonavex::fromString;
using sonavex::SortformerConfig;
using Sortformer::ModelPrecision;

// Total mel frames for one chunk: left context, chunk and right context are added in encoder
// frames, then scaled by the subsampling factor.
int chunkMelFrames(const SortformerConfig& config) {
    return (config.chunkLeftContext + config.chunkLen + config.chunkRightContext) *
           SortformerConfig::subsamplingFactor;
}

TEST(ModelNamesSortformerTest, EachVariantHasItsFileInEachBuildFolder) {
    std::set<std::string> files;
    for (const Sortformer::Variant variant : allCases<Sortformer::Variant>()) {
        const std::string name(Sortformer::name(variant));
        EXPECT_EQ(Sortformer::fileName(variant), "v3/fp16/" + name + ".mlmodelc");
        EXPECT_EQ(Sortformer::fileName(variant, ModelPrecision::palettized),
                  "v3/palettized/" + name + ".mlmodelc");
        EXPECT_EQ(Sortformer::bundle(variant, ModelPrecision::palettized),
                  Sortformer::fileName(variant, ModelPrecision::palettized));
        // The set serves two purposes: a failed insert reveals two variants sharing a file, and
        // the finished set is what requiredModels must equal below. It holds fp16 paths alone, so
        // palettized files are not among the required ones.
        EXPECT_TRUE(files.insert(Sortformer::fileName(variant)).second) << name;
    }
    EXPECT_EQ(Sortformer::requiredModels(), files);
    EXPECT_EQ(Sortformer::bundle(Sortformer::defaultVariant), Sortformer::defaultBundle);
}

TEST(ModelNamesSortformerTest, OfflineBundleFollowsThePrecision) {
    const auto palettized = fromString<ModelPrecision>("palettized");
    ASSERT_EQ(palettized, ModelPrecision::palettized);
    EXPECT_EQ(Sortformer::offlineBundle(*palettized),
              "v3/palettized/SortformerOffline_v2.1.mlmodelc");
    EXPECT_EQ(Sortformer::offlineBundle(ModelPrecision::fp16),
              "v3/fp16/SortformerOffline_v2.1.mlmodelc");
}

TEST(ModelNamesSortformerTest, ConfigurationBundleNeedsAVariant) {
    // A default configuration names no variant, so there is no file to point to and the result is
    // empty, not a default bundle.
    EXPECT_EQ(Sortformer::bundle(SortformerConfig{}), std::nullopt);

    SortformerConfig config = SortformerConfig::highContextV2_1();
    EXPECT_EQ(Sortformer::bundle(config), "v3/fp16/SortformerNvidiaHigh_v2.1.mlmodelc");
    // Changing the precision alone moves the path from the fp16 folder to the palettized one; the
    // file name stays the same.
    config.precision = ModelPrecision::palettized;
    EXPECT_EQ(Sortformer::bundle(config), "v3/palettized/SortformerNvidiaHigh_v2.1.mlmodelc");
}

TEST(ModelNamesSortformerTest, EachVariantOwnsItsPreset) {
    for (const Sortformer::Variant variant : allCases<Sortformer::Variant>()) {
        const SortformerConfig& preset = Sortformer::defaultConfiguration(variant);
        EXPECT_EQ(preset.modelVariant, variant) << Sortformer::name(variant);
        EXPECT_EQ(preset.precision, ModelPrecision::fp16);
        // A variant must accept its own preset, otherwise its default configuration would be
        // refused by its own model.
        EXPECT_TRUE(Sortformer::isCompatible(variant, preset)) << Sortformer::name(variant);
    }
    // The model inputs are sized from these: 112 mel frames per chunk for the fast and
    // balanced models, 3048 for the high-context ones and 264 for the efficient one.
    EXPECT_EQ(chunkMelFrames(SortformerConfig::fastV2()), 112);
    EXPECT_EQ(chunkMelFrames(SortformerConfig::balancedV2_1()), 112);
    EXPECT_EQ(chunkMelFrames(SortformerConfig::highContextV2()), 3048);
    EXPECT_EQ(chunkMelFrames(SortformerConfig::efficientV2_1()), 264);
    // The queue length is pinned too, because compatibility depends on it as well as on the frames
    // per chunk.
    EXPECT_EQ(SortformerConfig::balancedV2().fifoLen, 188);
    EXPECT_EQ(SortformerConfig::fastV2_1().fifoLen, 40);
}

TEST(ModelNamesSortformerTest, CompatibilityComparesChunkFramesAndBufferLengths) {
    const Sortformer::Variant variant = Sortformer::Variant::fastV2_1;
    const SortformerConfig& preset = Sortformer::defaultConfiguration(variant);

    SortformerConfig traded = preset;
    // Swapping the chunk length with its left context leaves the sum unchanged, so the total frame
    // count still matches. Clearing the variant and switching the precision must not matter
    // either.
    std::swap(traded.chunkLen, traded.chunkLeftContext);
    traded.modelVariant.reset();
    traded.precision = ModelPrecision::palettized;
    EXPECT_TRUE(Sortformer::isCompatible(variant, traded));

    // Each copy differs from the preset by one in a single field, so each of the three comparisons
    // has to reject on its own; a longer queue and a shorter cache both count as mismatches.
    SortformerConfig longerChunk = preset;
    longerChunk.chunkRightContext += 1;
    SortformerConfig longerFifo = preset;
    longerFifo.fifoLen += 1;
    SortformerConfig shorterCache = preset;
    shorterCache.spkcacheLen -= 1;
    for (const SortformerConfig* config : {&longerChunk, &longerFifo, &shorterCache}) {
        EXPECT_FALSE(Sortformer::isCompatible(variant, *config));
    }

    EXPECT_FALSE(
        Sortformer::isCompatible(Sortformer::Variant::balancedV2, SortformerConfig::fastV2()));
    EXPECT_FALSE(
        Sortformer::isCompatible(Sortformer::Variant::highContextV2, SortformerConfig::fastV2()));
    // The v2 model accepts the v2.1 preset because the compared sizes are equal; the version takes
    // no part in the decision.
    EXPECT_TRUE(
        Sortformer::isCompatible(Sortformer::Variant::fastV2, SortformerConfig::fastV2_1()));
}

}  // namespace
