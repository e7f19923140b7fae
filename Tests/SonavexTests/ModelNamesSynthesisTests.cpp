/*
 * Checks which model files the speech-synthesis catalogues ask for, and how a precision,
 * placement, token count or output capacity changes that set. The tests call the catalogue
 * functions directly and compare the returned names with spelled-out sets, sizes or one another,
 * so no model is loaded or fetched. A closing table compares base names with their compiled file
 * names. The tests share no state and can run in any order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Sonavex/ModelNames/ModelNamesChatterbox.h"
#include "Sonavex/ModelNames/ModelNamesOtherSynthesizers.h"
#include "Sonavex/ModelNames/ModelNamesPocketTTS.h"
#include "Sonavex/ModelNames/ModelNamesStyleTTS2.h"
#include "Sonavex/ModelNames/ModelNamesSupertonic3.h"

namespace {

namespace ModelNames = sonavex::ModelNames;
using sonavex::ChatterboxNanoOutputCapacity;
using sonavex::PocketTtsModelPlacement;
using sonavex::PocketTtsPrecision;
using testing::AllOf;
using testing::Contains;
using testing::Not;
using testing::UnorderedElementsAre;

// The ane and aneState placements must give one set whatever the precision, while the int8 set on
// gpu carries its own step file.
TEST(ModelNamesPocketTTSTest, PlacementChoosesTheModelSet) {
    namespace Pocket = ModelNames::PocketTTS;
    EXPECT_EQ(Pocket::flowlmStepFile(PocketTtsPrecision::fp16), "flowlm_step.mlmodelc");
    EXPECT_EQ(Pocket::flowlmStepFile(PocketTtsPrecision::int8), "flowlm_stepv2.mlmodelc");

    EXPECT_THAT(Pocket::requiredModels(PocketTtsPrecision::int8, PocketTtsModelPlacement::gpu),
                UnorderedElementsAre("cond_prefill.mlmodelc", "flowlm_stepv2.mlmodelc",
                                     "flow_decoder_fused.mlmodelc", "mimi_decoder.mlmodelc",
                                     "constants_bin"));
    // Left-out arguments mean fp16 and gpu, and the loop below shows that the placement default
    // holds for either precision.
    EXPECT_EQ(Pocket::requiredModels(),
              Pocket::requiredModels(PocketTtsPrecision::fp16, PocketTtsModelPlacement::gpu));
    for (const auto precision : {PocketTtsPrecision::fp16, PocketTtsPrecision::int8}) {
        EXPECT_EQ(Pocket::requiredModels(precision),
                  Pocket::requiredModels(precision, PocketTtsModelPlacement::gpu));
    }

    const auto ane = Pocket::requiredModels(PocketTtsPrecision::fp16, PocketTtsModelPlacement::ane);
    EXPECT_EQ(ane, Pocket::requiredModels(PocketTtsPrecision::int8, PocketTtsModelPlacement::ane));
    EXPECT_THAT(ane,
                AllOf(Contains("cond_prefill_ane.mlmodelc"), Contains("flowlm_step_ane.mlmodelc"),
                      Contains("mimi_decoder.mlmodelc"), Contains("constants_bin")));
    // Four names are checked above, so the count is what catches an entry added to or dropped from
    // the ane set.
    EXPECT_EQ(ane.size(), 5u);

    // The stateful set is the smallest at three files: pocket_state.mlmodelc stands where the gpu
    // set has its prefill, step and flow decoder files.
    const auto stateful =
        Pocket::requiredModels(PocketTtsPrecision::int8, PocketTtsModelPlacement::aneState);
    EXPECT_THAT(stateful, UnorderedElementsAre("pocket_state.mlmodelc", "mimi_decoder.mlmodelc",
                                               "constants_bin"));
    EXPECT_EQ(stateful,
              Pocket::requiredModels(PocketTtsPrecision::fp16, PocketTtsModelPlacement::aneState));
}

TEST(ModelNamesStyleTTS2Test, OnlyTheThreeTokenCountsHaveBuckets) {
    namespace StyleTTS2 = ModelNames::StyleTTS2;
    // A count without a bucket yields an empty set rather than the nearest bucket: 100 is not
    // rounded up to 128.
    EXPECT_TRUE(StyleTTS2::bucketModels(100).empty());
    EXPECT_TRUE(StyleTTS2::bucketModels(0).empty());
    EXPECT_THAT(StyleTTS2::bucketModels(128),
                UnorderedElementsAre("bert_fp16_t128.mlmodelc",
                                     "fused_diffusion_sampler_fp16_t128.mlmodelc"));
    // This is a copy that the loop grows. merge() leaves names already present behind in the
    // temporary, so an overlap between buckets and required models would show up as a total below
    // 14.
    std::set<std::string> all = StyleTTS2::requiredModels();
    for (const int t : {64, 128, 256}) {
        all.merge(StyleTTS2::bucketModels(t));
    }
    // The bucket files are not part of the required set: 8 required names plus 2 for each of the 3
    // token counts make the 14 in allModels().
    EXPECT_EQ(StyleTTS2::requiredModels().size(), 8u);
    EXPECT_EQ(StyleTTS2::allModels(), all);
    EXPECT_EQ(all.size(), 14u);
}

TEST(ModelNamesTessaroTest, OneSynthesizerPerFrameBucketAndTheEncoder) {
    const auto& models = ModelNames::Tessaro::requiredModels();
    // Nine entries leave eight beside the encoder. Only three of those are named below, so the
    // count guards the rest.
    EXPECT_EQ(models.size(), 9u);
    EXPECT_THAT(models,
                AllOf(Contains("synthesizer_f256.mlmodelc"), Contains("synthesizer_f384.mlmodelc"),
                      Contains("synthesizer_f2048.mlmodelc"), Contains("encoder.mlmodelc")));
    // The frame count goes into the name as plain digits.
    EXPECT_EQ(ModelNames::Tessaro::synthesizerFile(640), "synthesizer_f640.mlmodelc");
}

TEST(ModelNamesChatterboxTest, CapacityChoosesFlowAndVocoder) {
    namespace Nano = ModelNames::ChatterboxNano;
    // Calling without a capacity means standard.
    EXPECT_EQ(Nano::requiredModels(ChatterboxNanoOutputCapacity::standard), Nano::requiredModels());
    // Extended swaps N500 for N1000 and T1000 for T2000. The sets are alternatives, which is why
    // the standard one is checked for the absence of the T2000 file.
    EXPECT_THAT(Nano::requiredModels(ChatterboxNanoOutputCapacity::extended),
                UnorderedElementsAre("T3Nano-Prefill-T512-M1536-fp16.mlmodelc",
                                     "T3Nano-Decode-M1536-fp16-stateful.mlmodelc",
                                     "FlowMean-N1000-fp16.mlmodelc", "HiFT-T2000-fp16.mlmodelc"));
    EXPECT_THAT(Nano::requiredModels(),
                AllOf(Contains("FlowMean-N500-fp16.mlmodelc"), Contains("HiFT-T1000-fp16.mlmodelc"),
                      Not(Contains("HiFT-T2000-fp16.mlmodelc"))));
}

TEST(ModelNamesChatterboxTest, AuxiliaryFilesAreInNoRequiredSet) {
    for (const auto file : ModelNames::Chatterbox::auxFiles) {
        EXPECT_THAT(ModelNames::Chatterbox::requiredModels(), Not(Contains(std::string(file))));
    }
    // Both capacities are tried, since each builds a different set and an auxiliary file could
    // slip into just one.
    for (const auto file : ModelNames::ChatterboxNano::auxFiles) {
        for (const auto capacity :
             {ChatterboxNanoOutputCapacity::standard, ChatterboxNanoOutputCapacity::extended}) {
            EXPECT_THAT(ModelNames::ChatterboxNano::requiredModels(capacity),
                        Not(Contains(std::string(file))));
        }
    }
    EXPECT_THAT(ModelNames::NeuTts::requiredModels(),
                Not(Contains(std::string(ModelNames::NeuTts::tokenizerFile))));
    EXPECT_EQ(ModelNames::NeuTts::requiredModels().size(), 3u);
    // Corvina differs from the catalogues above: its vocabulary file is required along with the
    // models.
    EXPECT_THAT(ModelNames::Corvina::requiredModels(), Contains("vocab.json"));
}

// A member with File appended must stay its base name plus ".mlmodelc": loaders open one
// and downloads fetch the other.
TEST(ModelNamesSynthesisCatalogueTest, CompanionsFollowTheirBaseNames) {
    namespace Pocket = ModelNames::PocketTTS;
    namespace StyleTTS2 = ModelNames::StyleTTS2;
    namespace Supertonic3 = ModelNames::Supertonic3;
    // Each row pairs a base name with its companion. A new member needs its own row, as nothing
    // here finds members by itself.
    const struct {
        std::string_view base;
        std::string_view companion;
    } pairs[] = {
        {Pocket::condStep, Pocket::condStepFile},
        {Pocket::condPrefill, Pocket::condPrefillFile},
        {Pocket::flowlmStep, Pocket::flowlmStepFile()},
        {Pocket::flowlmStepV2, Pocket::flowlmStepV2File},
        {Pocket::flowDecoder, Pocket::flowDecoderFile},
        {Pocket::flowDecoderFused, Pocket::flowDecoderFusedFile},
        {Pocket::flowlmStepAne, Pocket::flowlmStepAneFile},
        {Pocket::condPrefillAne, Pocket::condPrefillAneFile},
        {Pocket::pocketState, Pocket::pocketStateFile},
        {Pocket::mimiDecoder, Pocket::mimiDecoderFile},
        {Pocket::mimiEncoder, Pocket::mimiEncoderFile},
        {Pocket::mimiEncoderV3, Pocket::mimiEncoderV3File},
        {StyleTTS2::textEncoder, StyleTTS2::textEncoderFile},
        {StyleTTS2::bert, StyleTTS2::bertFile},
        {StyleTTS2::refEncoder, StyleTTS2::refEncoderFile},
        {StyleTTS2::fusedDiffusionSampler, StyleTTS2::fusedDiffusionSamplerFile},
        {StyleTTS2::durationPredictor, StyleTTS2::durationPredictorFile},
        {StyleTTS2::fusedF0nHarSource, StyleTTS2::fusedF0nHarSourceFile},
        {StyleTTS2::decoderPre, StyleTTS2::decoderPreFile},
        {StyleTTS2::decoderUpsample, StyleTTS2::decoderUpsampleFile},
        {Supertonic3::textEncoder, Supertonic3::textEncoderFile},
        {Supertonic3::durationPredictor, Supertonic3::durationPredictorFile},
        {Supertonic3::vocoder, Supertonic3::vocoderFile},
    };
    // The base is turned into a std::string first because the suffix is appended with +.
    for (const auto& pair : pairs) {
        EXPECT_EQ(pair.companion, std::string(pair.base) + ".mlmodelc");
    }
    // Called without an argument, the function must return the bare base name plus the extension,
    // with nothing in between.
    EXPECT_EQ(Supertonic3::vectorEstimatorFile(),
              std::string(Supertonic3::vectorEstimator) + ".mlmodelc");
}

}  // namespace
