/*
 * Pins how a variant string selects the vector estimator files that are downloaded beside a fixed
 * set of five companions. The prefix "ane-" asks for one estimator per length bucket, "dyn-" asks
 * for a single one, and in both cases the rest of the string becomes the file suffix. The other
 * strings tried here fall back to the plain estimator. File names are built from an optional
 * bucket and an optional suffix, in that order.
 */
#include "Sonavex/ModelNames/ModelNamesSupertonic3.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace Supertonic3 = sonavex::ModelNames::Supertonic3;
using testing::AllOf;
using testing::Contains;
using testing::IsSupersetOf;
using testing::Not;
using testing::UnorderedElementsAre;

TEST(ModelNamesSupertonic3Test, VectorEstimatorNamesCarryBucketThenSuffix) {
    // Having a bucket or a suffix moves the file into the variants folder. An empty suffix differs
    // from an absent one: it still adds its underscore, giving "VectorEstimator_", and still
    // counts as a variant.
    const struct {
        std::optional<std::string_view> suffix;
        std::optional<int> bucket;
        std::string_view name;
        std::string_view file;
    } cases[] = {
        {std::nullopt, std::nullopt, "VectorEstimator", "VectorEstimator.mlmodelc"},
        {std::nullopt, 256, "VectorEstimator_L256",
         "VectorEstimatorVariants/VectorEstimator_L256.mlmodelc"},
        {"int8", 128, "VectorEstimator_L128_int8",
         "VectorEstimatorVariants/VectorEstimator_L128_int8.mlmodelc"},
        {"fp16", std::nullopt, "VectorEstimator_fp16",
         "VectorEstimatorVariants/VectorEstimator_fp16.mlmodelc"},
        {"", std::nullopt, "VectorEstimator_", "VectorEstimatorVariants/VectorEstimator_.mlmodelc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Supertonic3::vectorEstimatorName(c.suffix, c.bucket), c.name);
        EXPECT_EQ(Supertonic3::vectorEstimatorFile(c.suffix, c.bucket), c.file);
    }
}

TEST(ModelNamesSupertonic3Test, NeuralEngineVariantNeedsOneEstimatorPerBucket) {
    // "ane-int8" leaves the suffix "int8", used with buckets 128, 256 and 512. Three estimators
    // and five companions make eight files, and the matcher rejects extras, so the plain estimator
    // must be absent.
    const auto files = Supertonic3::requiredFiles("ane-int8");
    EXPECT_THAT(files,
                UnorderedElementsAre("VectorEstimatorVariants/VectorEstimator_L128_int8.mlmodelc",
                                     "VectorEstimatorVariants/VectorEstimator_L256_int8.mlmodelc",
                                     "VectorEstimatorVariants/VectorEstimator_L512_int8.mlmodelc",
                                     "TextEncoder.mlmodelc", "DurationPredictor.mlmodelc",
                                     "Vocoder.mlmodelc", "tts.json", "unicode_indexer.json"));
    // With nothing after the prefix the suffix is empty but present, so the names end in an
    // underscore and the list does not fall back to the plain estimator.
    EXPECT_THAT(Supertonic3::requiredFiles("ane-"),
                AllOf(Contains("VectorEstimatorVariants/VectorEstimator_L128_.mlmodelc"),
                      Not(Contains("VectorEstimator.mlmodelc"))));
}

TEST(ModelNamesSupertonic3Test, DynamicVariantNeedsOneEstimatorAndIsTestedFirst) {
    const auto sharedAndCompanions =
        std::vector<std::string>{"TextEncoder.mlmodelc", "DurationPredictor.mlmodelc",
                                 "Vocoder.mlmodelc", "tts.json", "unicode_indexer.json"};
    const auto dynamic = Supertonic3::requiredFiles("dyn-int8");
    // Five companions plus one estimator; a list that also kept the plain estimator would have
    // seven.
    EXPECT_EQ(dynamic.size(), 6u);
    EXPECT_THAT(dynamic, IsSupersetOf(sharedAndCompanions));
    EXPECT_THAT(dynamic, Contains("VectorEstimatorVariants/VectorEstimator_int8.mlmodelc"));
    // The string begins with "dyn-", so "ane-int8" stays whole as the suffix. Its inner "ane-"
    // must not trigger the per-bucket list.
    EXPECT_THAT(Supertonic3::requiredFiles("dyn-ane-int8"),
                Contains("VectorEstimatorVariants/VectorEstimator_ane-int8.mlmodelc"));
}

TEST(ModelNamesSupertonic3Test, OtherVariantsNeedThePlainEstimator) {
    const auto& plain = Supertonic3::requiredFiles();
    EXPECT_EQ(plain.size(), 6u);
    EXPECT_THAT(plain, Contains("VectorEstimator.mlmodelc"));
    // Prefixes are case-sensitive and need their hyphen: "ANE-int8" and "dyn" match neither, and
    // "int8" alone isn't taken as a suffix. An absent and an empty variant give this same list.
    for (const auto variant :
         {std::optional<std::string_view>(), {"int8"}, {"ANE-int8"}, {"dyn"}, {""}}) {
        EXPECT_EQ(Supertonic3::requiredFiles(variant), plain) << variant.value_or("(none)");
    }
}

}  // namespace
