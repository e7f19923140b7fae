/*
 * Pins down the facts that hang on a model version: its repository and cache folder, decoder and
 * encoder sizes, file names, platform needs and the wording of loading errors. Tables hold one row
 * per version, or per version and precision, and loops compare each row with the free functions
 * and the static functions of AsrModels. No model is loaded, so a failure here points to a wrong
 * table entry or rule. The facts depend on one another: a fused encoder, for example, also removes
 * the encoder from the required files.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelVersion.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Sonavex/ASR/Parakeet/AsrModelsError.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"

using sonavex::AsrModels;
using sonavex::AsrModelVersion;
using sonavex::ParakeetEncoderPrecision;
using sonavex::Repo;
using Files = std::set<std::string>;

TEST(AsrModelVersionTest, EachVersionHasItsRepositoryAndModelFacts) {
    struct Case {
        AsrModelVersion version;
        Repo repo;
        const char* folder;
        int blankId;
        int decoderLayers;
        int encoderHiddenSize;
        bool fused;
        bool v3Family;
        bool macOS15;
    };
    // The four versions of the v3 family share blank id 8192, two decoder layers and hidden size
    // 1024. tdtCtc110m stands apart with one layer, size 512 and a fused encoder. Belonging to the
    // v3 family does not decide the macOS 15 need: v3 and ultra do without it.
    const Case cases[] = {
        {AsrModelVersion::v2, Repo::parakeetV2, "parakeet-tdt-0.6b-v2", 1024, 2, 1024, false, false,
         false},
        {AsrModelVersion::v3, Repo::parakeetV3, "parakeet-tdt-0.6b-v3", 8192, 2, 1024, false, true,
         false},
        {AsrModelVersion::vellix, Repo::parakeetVellix, "parakeet-vellix", 8192, 2, 1024, false,
         true, true},
        {AsrModelVersion::ultra, Repo::parakeetUltra, "parakeet-ultra", 8192, 2, 1024, false, true,
         false},
        {AsrModelVersion::quorin2, Repo::quorin2, "quorin-2", 8192, 2, 1024, false, true, true},
        {AsrModelVersion::tdtCtc110m, Repo::parakeetTdtCtc110m, "parakeet-tdt-ctc-110m", 1024, 1,
         512, true, false, false},
        {AsrModelVersion::tdtJa, Repo::parakeetJa, "parakeet-ja", 3072, 2, 1024, false, false,
         false},
    };
    // A version added to the enumeration fails here until it gets a row, so none can go unchecked
    // by being forgotten.
    ASSERT_EQ(std::size(cases), sonavex::allCases<AsrModelVersion>().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(sonavex::toString(c.version)));
        EXPECT_EQ(sonavex::repo(c.version), c.repo);
        EXPECT_EQ(sonavex::cacheFolderName(c.version), c.folder);
        EXPECT_EQ(sonavex::blankId(c.version), c.blankId);
        EXPECT_EQ(sonavex::decoderLayers(c.version), c.decoderLayers);
        EXPECT_EQ(sonavex::encoderHiddenSize(c.version), c.encoderHiddenSize);
        EXPECT_EQ(sonavex::hasFusedEncoder(c.version), c.fused);
        // Only the version is set and no model is present, so the answer has to follow from the
        // version and not from whether an encoder was loaded.
        EXPECT_EQ(AsrModels{.version = c.version}.usesSplitFrontend(), !c.fused);
        EXPECT_EQ(sonavex::isV3Family(c.version), c.v3Family);
        EXPECT_EQ(sonavex::requiresMacOS15(c.version), c.macOS15);
        // The name has to lead back to the same version, so two versions cannot share one.
        EXPECT_EQ(sonavex::fromString<AsrModelVersion>(sonavex::toString(c.version)), c.version);
    }
}

TEST(AsrModelVersionTest, EachVersionNamesItsFilesAndOnlyV3FollowsThePrecision) {
    struct Case {
        AsrModelVersion version;
        ParakeetEncoderPrecision precision;
        AsrModels::FileNames names;
        // The names include the vocabulary but not the preprocessor; the required set is the
        // reverse, holding just the compiled models.
        Files required;
    };
    const AsrModels::FileNames english = {"Encoder.mlmodelc", "Decoder.mlmodelc",
                                          "JointDecision.mlmodelc", "parakeet_vocab.json"};
    // Differs from the English set in the joint model alone.
    const AsrModels::FileNames multilingual = {"Encoder.mlmodelc", "Decoder.mlmodelc",
                                               "JointDecisionv3.mlmodelc", "parakeet_vocab.json"};
    const Files multilingualSet = {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc",
                                   "JointDecisionv3.mlmodelc"};
    // Versions other than v3 are mostly paired with a precision that would rename v3's encoder,
    // such as int4 for v2 and ultra, and still keep "Encoder.mlmodelc". For v3 the precision
    // changes the encoder name and nothing else. tdtCtc110m still names an encoder file but does
    // not require it, because its encoder is fused.
    const Case cases[] = {
        {AsrModelVersion::v2,
         ParakeetEncoderPrecision::int4,
         english,
         {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc",
          "JointDecision.mlmodelc"}},
        {AsrModelVersion::v3, ParakeetEncoderPrecision::int8, multilingual, multilingualSet},
        {AsrModelVersion::v3,
         ParakeetEncoderPrecision::int8V2,
         {"Encoder_v2.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc",
          "parakeet_vocab.json"},
         {"Preprocessor.mlmodelc", "Encoder_v2.mlmodelc", "Decoder.mlmodelc",
          "JointDecisionv3.mlmodelc"}},
        {AsrModelVersion::v3,
         ParakeetEncoderPrecision::int4,
         {"EncoderInt4.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc",
          "parakeet_vocab.json"},
         {"Preprocessor.mlmodelc", "EncoderInt4.mlmodelc", "Decoder.mlmodelc",
          "JointDecisionv3.mlmodelc"}},
        {AsrModelVersion::vellix, ParakeetEncoderPrecision::int8V2, multilingual, multilingualSet},
        {AsrModelVersion::ultra, ParakeetEncoderPrecision::int4, multilingual, multilingualSet},
        {AsrModelVersion::quorin2, ParakeetEncoderPrecision::int8, multilingual, multilingualSet},
        {AsrModelVersion::tdtCtc110m,
         ParakeetEncoderPrecision::int4,
         english,
         {"Preprocessor.mlmodelc", "Decoder.mlmodelc", "JointDecision.mlmodelc"}},
        {AsrModelVersion::tdtJa,
         ParakeetEncoderPrecision::int8,
         {"Encoder.mlmodelc", "Decoderv2.mlmodelc", "Jointerv2.mlmodelc", "vocab.json"},
         {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoderv2.mlmodelc", "Jointerv2.mlmodelc"}},
    };
    // v3 appears three times, so the trace needs the precision as well to identify a failing row.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(sonavex::toString(c.version)) + " " +
                     std::string(sonavex::toString(c.precision)));
        EXPECT_EQ(AsrModels::getModelFileNames(c.version, c.precision), c.names);
        EXPECT_EQ(AsrModels::getRequiredModels(c.version, c.precision), c.required);
    }
    // Without arguments the answer is that for v2 at int8.
    EXPECT_EQ(AsrModels::requiredModelNames(),
              AsrModels::getRequiredModels(AsrModelVersion::v2, ParakeetEncoderPrecision::int8));
}

TEST(AsrModelVersionTest, TheRepositoryPathIsTheVersionsFolderBesideTheGivenOne) {
    // Only the last component is replaced, and it need not name a known version: "anything" gives
    // way to "parakeet-ultra" under the same parent.
    EXPECT_EQ(AsrModels::repoPath("/cache/Models/anything", AsrModelVersion::ultra),
              std::filesystem::path("/cache/Models/parakeet-ultra"));
    EXPECT_EQ(AsrModels::repoPath("/cache/Models/parakeet-ultra", AsrModelVersion::ultra),
              std::filesystem::path("/cache/Models/parakeet-ultra"));
    // The trailing slash must not count as a level. The parent_path of "/cache/Models/other/" is
    // "/cache/Models/other", so taking it directly would put the folder one level too deep.
    EXPECT_EQ(AsrModels::repoPath("/cache/Models/other/", AsrModelVersion::tdtJa),
              std::filesystem::path("/cache/Models/parakeet-ja"));
}

TEST(AsrModelVersionTest, CompressedEncodersNeedTheOperationsOfMacOS15) {
    for (const auto version : sonavex::allCases<AsrModelVersion>()) {
        EXPECT_NO_THROW(AsrModels::checkPlatformSupport(version));
        // The second argument says whether the macOS 15 operations are available; when they are,
        // no version is refused.
        EXPECT_NO_THROW(AsrModels::checkPlatformSupport(version, true));
    }
    // ultra has to pass without those operations, since the refusals below send the caller to it.
    EXPECT_NO_THROW(AsrModels::checkPlatformSupport(AsrModelVersion::ultra, false));
    // The messages use display names, which differ from the enumeration's own spelling.
    const std::pair<AsrModelVersion, std::string> refused[] = {
        {AsrModelVersion::vellix, "Parakeet Vellix"}, {AsrModelVersion::quorin2, "Quorin-2"}};
    for (const auto& [version, name] : refused) {
        try {
            AsrModels::checkPlatformSupport(version, false);
            // Reached only if nothing was thrown; without it a version that is wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << name;
        } catch (const sonavex::AsrModelsError& error) {
            EXPECT_EQ(error.errorCase(), sonavex::AsrModelsError::Case::loadingFailed);
            // detail() is the bare reason. The prefix "Failed to load ASR models: " is added by
            // what(), as the error test below shows.
            EXPECT_EQ(error.detail(),
                      name +
                          " requires iOS 18 / macOS 15 (its compressed encoder uses iOS 18 "
                          "Core ML ops). Use AsrModelVersion.ultra on iOS 17 / macOS 14.");
        }
    }
}

TEST(AsrModelsErrorTest, EachCaseCarriesItsMessage) {
    // what() returns a C string, so the texts are compared by their characters; EXPECT_EQ would
    // compare addresses. The message names the file and then its full path.
    EXPECT_STREQ(
        sonavex::AsrModelsError::modelNotFound("vocab.json", "/m/parakeet-ja/vocab.json").what(),
        "ASR model 'vocab.json' not found at: /m/parakeet-ja/vocab.json");
    EXPECT_STREQ(sonavex::AsrModelsError::downloadFailed("offline").what(),
                 "Failed to download ASR models: offline");
    EXPECT_STREQ(sonavex::AsrModelsError::loadingFailed("x").what(),
                 "Failed to load ASR models: x");
    // Of the four messages only this one adds advice after the detail it is given.
    EXPECT_STREQ(sonavex::AsrModelsError::modelCompilationFailed("y").what(),
                 "Failed to compile ASR models: y. Try deleting the models and re-downloading.");
}
