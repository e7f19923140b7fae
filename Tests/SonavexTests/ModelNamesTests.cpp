/*
 * Checks how getRequiredModelNames turns a repository entry and an optional variant text into the
 * set of file names that entry needs. Some tests sweep all entries for general rules, and others
 * compare single entries with spelled-out sets or with the catalogue functions behind them.
 * Variant texts are matched by exact case, and in the cases tried an unknown text falls back to
 * the entry's default set instead of failing. The last test compares base names with their
 * compiled and package file names. The tests share no state and can run in any order.
 */
#include "Sonavex/ModelNames/ModelNames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Sonavex/ModelNames/DovetoneChunk.h"
#include "Sonavex/ModelNames/DovetoneVariant.h"
#include "Sonavex/ModelNames/ModelNamesChatterbox.h"
#include "Sonavex/ModelNames/ModelNamesDiarization.h"
#include "Sonavex/ModelNames/ModelNamesKokoro.h"
#include "Sonavex/ModelNames/ModelNamesLSEEND.h"
#include "Sonavex/ModelNames/ModelNamesParakeet.h"
#include "Sonavex/ModelNames/ModelNamesRecognizers.h"
#include "Sonavex/ModelNames/ModelNamesSortformer.h"
#include "Sonavex/ModelNames/ModelNamesStreaming.h"
#include "Sonavex/ModelNames/ModelNamesStyleTTS2.h"
#include "Sonavex/ModelNames/ModelNamesSupertonic3.h"
#include "Sonavex/ModelNames/ModelNamesSynthesisFrontEnd.h"
#include "Sonavex/ModelNames/ModelNamesVadAndEnhancement.h"

namespace {

namespace ModelNames = sonavex::ModelNames;
using ModelNames::getRequiredModelNames;
using sonavex::allCases;
using sonavex::Repo;
using testing::AllOf;
using testing::Contains;
using testing::Each;
using testing::Not;
using testing::StartsWith;
using testing::UnorderedElementsAre;
using Names = std::set<std::string>;

// Holds for every entry without a variant. The names are relative paths, so a leading slash or a
// ".." could lead out of the entry's folder, and a trailing slash would name a folder instead of a
// file.
TEST(ModelNamesResolverTest, EveryEntryNeedsRelativeFileNames) {
    for (const Repo repo : allCases<Repo>()) {
        const Names names = getRequiredModelNames(repo, std::nullopt);
        EXPECT_FALSE(names.empty()) << toString(repo);
        for (const std::string& name : names) {
            // The search for ".." covers the whole text, so even a harmless name such as "a..b"
            // would fail.
            EXPECT_FALSE(name.empty() || name.starts_with('/') || name.ends_with('/') ||
                         name.find("..") != std::string::npos)
                << toString(repo) << ": " << name;
        }
    }
}

// For entries outside the list below, any of the sampled variant texts must give the same set as
// no variant at all.
TEST(ModelNamesResolverTest, EntriesWithoutVariantsIgnoreTheVariantText) {
    // An entry that starts to react to one of the sampled texts has to be added here, or the loop
    // below fails for it. Listed entries are skipped, so they need tests of their own.
    const std::set<Repo> variantAware{
        Repo::doveTone,
        Repo::parakeetV3,
        Repo::senseVoiceSmall,
        Repo::parakeetUnified,
        Repo::diarizer,
        Repo::sortformer,
        Repo::nemotron3Diarization,
        Repo::lseendAmi,
        Repo::lseendCallHome,
        Repo::lseendDihard2,
        Repo::lseendDihard3,
        Repo::canary1bV2,
        Repo::styletts2,
        Repo::supertonic3,
        Repo::luxtts,
        Repo::chatterboxNano,
    };
    for (const Repo repo : allCases<Repo>()) {
        if (variantAware.contains(repo)) {
            continue;
        }
        const Names plain = getRequiredModelNames(repo, std::nullopt);
        // Several of these texts select something in other entries, such as "int4" for parakeetV3
        // or "extended" for chatterboxNano, which makes them likely to expose a variant handled in
        // the wrong place.
        for (const std::string_view variant :
             {"", "int4", "int8-v2", "fp16", "offline", "extended", "all", "ane-int8"}) {
            EXPECT_EQ(getRequiredModelNames(repo, variant), plain)
                << toString(repo) << " with " << variant;
        }
    }
}

TEST(ModelNamesResolverTest, ParakeetV3PicksTheEncoderByVariant) {
    // "INT4" and "fast" show the fallback: neither matches a known text exactly, so both give the
    // plain encoder, as does no variant.
    const struct {
        std::optional<std::string_view> variant;
        std::string_view encoder;
    } cases[] = {
        {std::nullopt, "Encoder.mlmodelc"}, {"int8", "Encoder.mlmodelc"},
        {"INT4", "Encoder.mlmodelc"},       {"fast", "Encoder.mlmodelc"},
        {"int8-v2", "Encoder_v2.mlmodelc"}, {"int4", "EncoderInt4.mlmodelc"},
    };
    for (const auto& c : cases) {
        // Adds the variant to failure messages from this pass of the loop. The placeholder stands
        // in for an absent variant, which has no text to print.
        SCOPED_TRACE(std::string(c.variant.value_or("(none)")));
        // Only the encoder changes between variants. The matcher is exact, so a set holding two
        // encoders would fail.
        EXPECT_THAT(getRequiredModelNames(Repo::parakeetV3, c.variant),
                    UnorderedElementsAre("Preprocessor.mlmodelc", std::string(c.encoder),
                                         "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"));
    }
}

// These entries share the v3 file set but not its choice of encoder: "int4" and "int8-v2" switch
// the file for parakeetV3 and must have no effect here.
TEST(ModelNamesResolverTest, TheOtherV3LayoutsAlwaysUseThePlainEncoder) {
    const Names v3 = getRequiredModelNames(Repo::parakeetV3, std::nullopt);
    for (const Repo repo : {Repo::parakeetVellix, Repo::parakeetUltra, Repo::quorin2}) {
        // The first element fixes the list's type as an optional string_view, and the braced texts
        // are converted to it.
        for (const auto variant : {std::optional<std::string_view>(), {"int4"}, {"int8-v2"}}) {
            EXPECT_EQ(getRequiredModelNames(repo, variant), v3) << toString(repo);
        }
    }
}

TEST(ModelNamesResolverTest, TransducerAndSpotterSets) {
    // Differs from the v3 set in the last file: JointDecision here, JointDecisionv3 there.
    EXPECT_THAT(getRequiredModelNames(Repo::parakeetV2, std::nullopt),
                UnorderedElementsAre("Preprocessor.mlmodelc", "Encoder.mlmodelc",
                                     "Decoder.mlmodelc", "JointDecision.mlmodelc"));
    // This entry has no separate encoder file, so three names are the complete set.
    EXPECT_THAT(getRequiredModelNames(Repo::parakeetTdtCtc110m, std::nullopt),
                UnorderedElementsAre("Preprocessor.mlmodelc", "Decoder.mlmodelc",
                                     "JointDecision.mlmodelc"));
    for (const Repo repo : {Repo::parakeetCtc110m, Repo::parakeetCtc06b}) {
        EXPECT_THAT(getRequiredModelNames(repo, std::nullopt),
                    UnorderedElementsAre("MelSpectrogram.mlmodelc", "AudioEncoder.mlmodelc"));
    }
    // The ONNX exports are files at the top of their folders; "config.json" is not required,
    // since a repository may lack it (the download brings it along when it is there).
    for (const Repo repo : {Repo::parakeetV2Onnx, Repo::parakeetV3Onnx}) {
        EXPECT_THAT(getRequiredModelNames(repo, std::nullopt),
                    UnorderedElementsAre("encoder-model.int8.onnx", "decoder_joint-model.int8.onnx",
                                         "vocab.txt"));
    }
    // The CTC export is a single model plus its vocabulary, without the decoder_joint file of the
    // two exports above.
    EXPECT_THAT(getRequiredModelNames(Repo::parakeetCtc06bOnnx, std::nullopt),
                UnorderedElementsAre("model.int8.onnx", "vocab.txt"));
    // The function takes an entry, yet its result must be the same for all of them.
    for (const Repo repo : allCases<Repo>()) {
        EXPECT_EQ(ModelNames::ASR::vocabulary(repo), "parakeet_vocab.json");
    }
}

// Encoder and decoder change together, so a precision never mixes files from two rows. The default
// is int4, not the files with plain names: those need the exact text "fp16", and "FP16" falls back
// to int4.
TEST(ModelNamesResolverTest, CanaryPicksEncoderAndDecoderByPrecision) {
    const struct {
        std::optional<std::string_view> variant;
        std::string_view encoder;
        std::string_view decoder;
    } cases[] = {
        {std::nullopt, "EncoderInt4.mlmodelc", "DecoderInt4.mlmodelc"},
        {"int4", "EncoderInt4.mlmodelc", "DecoderInt4.mlmodelc"},
        {"FP16", "EncoderInt4.mlmodelc", "DecoderInt4.mlmodelc"},
        {"fp16", "Encoder.mlmodelc", "Decoder.mlmodelc"},
        {"int8", "EncoderInt8.mlmodelc", "DecoderInt8.mlmodelc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variant.value_or("(none)")));
        // The preprocessor, projection and vocabulary stay the same for each precision.
        EXPECT_THAT(
            getRequiredModelNames(Repo::canary1bV2, c.variant),
            UnorderedElementsAre("Preprocessor.mlmodelc", std::string(c.encoder),
                                 std::string(c.decoder), "Projection.mlmodelc", "vocab.json"));
    }
}

TEST(ModelNamesResolverTest, SenseVoicePicksTheEncoderCaseSensitively) {
    // The plain name is the default here, and "INT8" falls back to it. Only the lower-case texts
    // add a suffix to the encoder name.
    const struct {
        std::optional<std::string_view> variant;
        std::string_view encoder;
    } cases[] = {
        {std::nullopt, "SenseVoiceSmall.mlmodelc"},
        {"INT8", "SenseVoiceSmall.mlmodelc"},
        {"int8", "SenseVoiceSmall_int8.mlmodelc"},
        {"fp32", "SenseVoiceSmall_fp32.mlmodelc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variant.value_or("(none)")));
        EXPECT_THAT(
            getRequiredModelNames(Repo::senseVoiceSmall, c.variant),
            UnorderedElementsAre("SenseVoicePreprocessor.mlmodelc", std::string(c.encoder)));
    }
    // The catalogue's own default and the resolver without a variant must agree, or a caller using
    // one would look for files the other did not ask for.
    EXPECT_EQ(ModelNames::SenseVoice::requiredModels(),
              getRequiredModelNames(Repo::senseVoiceSmall, std::nullopt));
}

// The two sets have no file in common, so a misspelt variant yields a completely different set of
// models rather than a partial one.
TEST(ModelNamesResolverTest, DiarizerOfflineSetNeedsTheExactWord) {
    const Names offline{"Segmentation.mlmodelc", "FBank.mlmodelc", "Embedding.mlmodelc",
                        "PldaRho.mlmodelc", "plda-parameters.json"};
    const Names streaming{"pyannote_segmentation.mlmodelc", "wespeaker_v2.mlmodelc"};
    EXPECT_EQ(getRequiredModelNames(Repo::diarizer, "offline"), offline);
    // The capital letter is enough to miss the match and get the streaming set.
    EXPECT_EQ(getRequiredModelNames(Repo::diarizer, "Offline"), streaming);
    EXPECT_EQ(getRequiredModelNames(Repo::diarizer, std::nullopt), streaming);
}

TEST(ModelNamesResolverTest, VariantTakenAsAFileNameIsUsedUnchanged) {
    // For sortformer and nemotron3Diarization the text is the complete path, extension included,
    // and becomes the only required file. It is not checked against known names: "Custom" passes
    // through.
    EXPECT_EQ(getRequiredModelNames(Repo::sortformer, "v3/palettized/Custom.mlmodelc"),
              Names{"v3/palettized/Custom.mlmodelc"});
    EXPECT_EQ(getRequiredModelNames(Repo::nemotron3Diarization, "weights/Other.bin"),
              Names{"weights/Other.bin"});
    // These entries take the path without its extension: "200ms/ls_eend_ch_200ms" gains
    // ".mlmodelc". The folder and base name stay as given, and which of the four entries is asked
    // makes no difference.
    for (const Repo repo :
         {Repo::lseendAmi, Repo::lseendCallHome, Repo::lseendDihard2, Repo::lseendDihard3}) {
        EXPECT_EQ(getRequiredModelNames(repo, "200ms/ls_eend_ch_200ms"),
                  Names{"200ms/ls_eend_ch_200ms.mlmodelc"});
    }
}

// Without a text to name one file, these entries ask for a whole group of files, so leaving out
// the variant can mean a much larger set.
TEST(ModelNamesResolverTest, VariantFileEntriesWithoutVariantNeedTheirWholeFamily) {
    const Names sortformer = getRequiredModelNames(Repo::sortformer, std::nullopt);
    EXPECT_EQ(sortformer.size(), 7u);
    // The prefix check keeps the default group to one folder, although a variant may name a file
    // in another, as "v3/palettized/" does in the test above.
    EXPECT_THAT(sortformer, Each(StartsWith("v3/fp16/")));
    EXPECT_THAT(getRequiredModelNames(Repo::nemotron3Diarization, std::nullopt),
                UnorderedElementsAre("learnable_sil_emb.bin", "pre_encode_proj_t.bin"));
    const Names lseend = getRequiredModelNames(Repo::lseendAmi, std::nullopt);
    EXPECT_EQ(lseend.size(), 20u);
    // The ami entry is used, yet its set must cover each LSEEND variant and not just its own.
    for (const auto variant : allCases<ModelNames::LSEEND::Variant>()) {
        // The underscore ends the variant name, so a longer name that merely begins with the same
        // letters does not count as a match.
        EXPECT_THAT(lseend, Contains(testing::HasSubstr(std::string(name(variant)) + "_")));
    }
}

TEST(ModelNamesResolverTest, UnifiedSetAddsOnlyTheOfflineEncoder) {
    // These four files are needed in every case below, and an offline variant adds one encoder to
    // them.
    const Names shared{"parakeet_unified_decoder.mlmodelc",
                       "parakeet_unified_joint_decision_single_step.mlmodelc", "vocab.json",
                       "metadata.json"};
    // An empty encoder field means the set stays at the shared files. The position of the word
    // matters: "fp16-offline" adds nothing, while "offline-fp16" and even "offlinefp16" add the
    // encoder without the int8 suffix. Plain "offline" means int8.
    const struct {
        std::optional<std::string_view> variant;
        std::optional<std::string_view> encoder;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"streaming-70_13_13", std::nullopt},
        {"fp16-offline", std::nullopt},
        {"offline", "parakeet_unified_encoder_int8.mlmodelc"},
        {"offline-int8", "parakeet_unified_encoder_int8.mlmodelc"},
        {"offline-fp16", "parakeet_unified_encoder.mlmodelc"},
        {"offlinefp16", "parakeet_unified_encoder.mlmodelc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variant.value_or("(none)")));
        // A fresh copy for each case keeps an encoder added in one pass out of the next.
        Names expected = shared;
        if (c.encoder) {
            expected.emplace(*c.encoder);
        }
        EXPECT_EQ(getRequiredModelNames(Repo::parakeetUnified, c.variant), expected);
    }
}

TEST(ModelNamesResolverTest, DoveToneKeySelectsOneModel) {
    namespace DoveTone = ModelNames::DoveTone;
    // The key joins version and chunk length with a hyphen. The file name also holds a size such
    // as "4.8M", which the key leaves out.
    EXPECT_EQ(
        DoveTone::variantKey(sonavex::DovetoneVariant::v13, sonavex::DovetoneChunk::batch256ms),
        "v1.3-256ms");
    EXPECT_EQ(getRequiredModelNames(Repo::doveTone, "v1.3-256ms"),
              Names{"dovetone-v1.3-4.8M-256ms.mlmodelc"});
    EXPECT_EQ(getRequiredModelNames(Repo::doveTone, "v1.2-16ms"),
              Names{"dovetone-v1.2-1.3M-16ms.mlmodelc"});

    // Without a key all four models are required, and a key with a capital "V" is treated like no
    // key.
    const Names all = getRequiredModelNames(Repo::doveTone, std::nullopt);
    EXPECT_EQ(all.size(), 4u);
    EXPECT_EQ(getRequiredModelNames(Repo::doveTone, "V1.3-256ms"), all);
    // Ties three functions together: the key from variantKey must make the resolver return exactly
    // the file from modelFile. Changing the key's format in one place only would make the lookup
    // fall back to all four models.
    for (const auto variant : allCases<sonavex::DovetoneVariant>()) {
        for (const auto chunk : allCases<sonavex::DovetoneChunk>()) {
            const std::string key = DoveTone::variantKey(variant, chunk);
            EXPECT_EQ(getRequiredModelNames(Repo::doveTone, key),
                      Names{DoveTone::modelFile(variant, chunk)})
                << key;
            EXPECT_THAT(all, Contains(DoveTone::modelFile(variant, chunk)));
        }
    }
}

// A bucket variant replaces the required set and does not extend it: "t64" gives two files,
// without the eight that are needed otherwise. A caller wanting both has to ask twice or use
// "all".
TEST(ModelNamesResolverTest, StyleTTS2VariantSelectsBuckets) {
    const Names required = getRequiredModelNames(Repo::styletts2, std::nullopt);
    EXPECT_EQ(required.size(), 8u);
    EXPECT_EQ(getRequiredModelNames(Repo::styletts2, "all").size(), 14u);
    EXPECT_THAT(getRequiredModelNames(Repo::styletts2, "t64"),
                UnorderedElementsAre("bert_fp16_t64.mlmodelc",
                                     "fused_diffusion_sampler_fp16_t64.mlmodelc"));
    EXPECT_EQ(getRequiredModelNames(Repo::styletts2, "t128"),
              ModelNames::StyleTTS2::bucketModels(128));
    EXPECT_EQ(getRequiredModelNames(Repo::styletts2, "t256"),
              ModelNames::StyleTTS2::bucketModels(256));
    // An unlisted count behaves differently here than in bucketModels, which returns an empty set
    // for it. The resolver falls back to the eight required models.
    EXPECT_EQ(getRequiredModelNames(Repo::styletts2, "t512"), required);
    EXPECT_EQ(getRequiredModelNames(Repo::styletts2, "ALL"), required);
}

// The resolver should add no rules of its own for these entries, so its results are compared with
// what the catalogues return for the same text.
TEST(ModelNamesResolverTest, SynthesisEntriesPassTheVariantOn) {
    EXPECT_EQ(getRequiredModelNames(Repo::supertonic3, "ane-int8"),
              ModelNames::Supertonic3::requiredFiles("ane-int8"));
    EXPECT_EQ(getRequiredModelNames(Repo::supertonic3, std::nullopt),
              ModelNames::Supertonic3::requiredFiles());
    // For luxtts the variant shows up as a folder in front of the file names.
    EXPECT_THAT(getRequiredModelNames(Repo::luxtts, "ANE"),
                AllOf(Contains("ANE/TextEncoder.mlmodelc"), Contains("ANE/FmDecoder.mlmodelc")));

    const Names standard = ModelNames::ChatterboxNano::requiredModels();
    EXPECT_EQ(getRequiredModelNames(Repo::chatterboxNano, std::nullopt), standard);
    // The capital letter misses the match, so the standard set comes back without any error.
    EXPECT_EQ(getRequiredModelNames(Repo::chatterboxNano, "Extended"), standard);
    // The N500 file must be absent, since extended replaces the standard models instead of adding
    // to them.
    EXPECT_THAT(
        getRequiredModelNames(Repo::chatterboxNano, "extended"),
        AllOf(Contains("FlowMean-N1000-fp16.mlmodelc"), Contains("HiFT-T2000-fp16.mlmodelc"),
              Not(Contains("FlowMean-N500-fp16.mlmodelc"))));
}

TEST(ModelNamesResolverTest, SharedRepositoryEntriesNeedTheirOwnFiles) {
    // The kokoro entry resolves to the G2P catalogue's files, vocabulary included.
    EXPECT_EQ(getRequiredModelNames(Repo::kokoro, std::nullopt), ModelNames::G2P::requiredModels());
    EXPECT_THAT(ModelNames::G2P::requiredModels(), Contains("g2p_vocab.json"));
    const Names english = getRequiredModelNames(Repo::rovizeRud, std::nullopt);
    const Names mandarin = getRequiredModelNames(Repo::rovizeRudZh, std::nullopt);
    const Names japanese = getRequiredModelNames(Repo::rovizeRudJa, std::nullopt);
    // The list holds pointers so that the three sets are not copied into it.
    for (const Names* pack : {&english, &mandarin, &japanese}) {
        for (const std::string& stage : ModelNames::RovizeRud::requiredCoreMLModels()) {
            EXPECT_THAT(*pack, Contains(stage));
        }
        EXPECT_THAT(*pack, Contains("vocab.json"));
    }
    // The totals follow from the seven shared stages. Mandarin has seven, plus vocab.json, a voice
    // and the g2pw model, which makes ten. Japanese has seven, plus vocab.json and a voice, which
    // makes nine.
    EXPECT_EQ(ModelNames::RovizeRud::requiredCoreMLModels().size(), 7u);
    EXPECT_EQ(english.size(), 9u);
    EXPECT_THAT(mandarin, AllOf(Contains("voices/zf_001.bin"), Contains("g2pw/g2pw.mlmodelc")));
    EXPECT_EQ(mandarin.size(), 10u);
    EXPECT_THAT(japanese, Contains("voices/jf_alpha.bin"));
    EXPECT_EQ(japanese.size(), 9u);
}

TEST(ModelNamesResolverTest, StreamingRecognizersNeedTheirRuntimeFiles) {
    // The int8 encoder sits in its own subfolder here. A plain "encoder.mlmodelc" at the top must
    // not be asked for, though the multilingual entry below needs exactly that name.
    const Names english = getRequiredModelNames(Repo::nemotronStreaming560, std::nullopt);
    EXPECT_THAT(english, AllOf(Contains("encoder/encoder_int8.mlmodelc"),
                               Not(Contains("encoder.mlmodelc")), Contains("tokenizer.json")));
    EXPECT_EQ(english.size(), 7u);
    EXPECT_THAT(getRequiredModelNames(Repo::nemotronMultilingual, std::nullopt),
                UnorderedElementsAre("preprocessor.mlmodelc", "encoder.mlmodelc",
                                     "decoder.mlmodelc", "joint.mlmodelc", "decoder_joint.mlmodelc",
                                     "decoder_joint_noencproj.mlmodelc",
                                     "joint_noencproj_batched.mlmodelc"));
    EXPECT_THAT(getRequiredModelNames(Repo::parakeetEou1280, std::nullopt), Contains("vocab.json"));
    // The resolver asks for the v2 decoder, while the legacy set keeps the older name and must not
    // contain the v2 one. The two names differ only in the suffix, so both directions are checked.
    EXPECT_THAT(getRequiredModelNames(Repo::cohereTranscribeCoreml, std::nullopt),
                Contains("cohere_decoder_cache_external_v2.mlmodelc"));
    EXPECT_THAT(ModelNames::CohereTranscribe::requiredModelsLegacy(),
                AllOf(Contains("cohere_decoder_cache_external.mlmodelc"),
                      Not(Contains("cohere_decoder_cache_external_v2.mlmodelc"))));
    EXPECT_EQ(getRequiredModelNames(Repo::paraformerLargeZh, std::nullopt).size(), 6u);
}

TEST(ModelNamesResolverTest, UnifiedEncoderNamesFollowPrecisionAndContext) {
    namespace Unified = ModelNames::ParakeetUnified;
    using sonavex::UnifiedEncoderPrecision;
    // For the context "70_13_13" the generated name must equal the fixed constant of each
    // precision, so code using the constant and code building the name open the same file.
    EXPECT_EQ(Unified::streamingEncoderFile(UnifiedEncoderPrecision::int8, "70_13_13"),
              Unified::streamingEncoderInt8File);
    EXPECT_EQ(Unified::streamingEncoderFile(UnifiedEncoderPrecision::fp16, "70_13_13"),
              Unified::streamingEncoderFp16File);
    // Another context goes into the name ahead of the precision suffix: "140_6_6" with int8 ends
    // in "_140_6_6_int8.mlmodelc".
    EXPECT_EQ(Unified::streamingEncoderFile(UnifiedEncoderPrecision::int8, "140_6_6"),
              "parakeet_unified_encoder_streaming_140_6_6_int8.mlmodelc");
    // Offline names carry no context. Here int8 adds a suffix and fp16 gets the bare name.
    EXPECT_EQ(Unified::offlineEncoderFile(UnifiedEncoderPrecision::int8),
              "parakeet_unified_encoder_int8.mlmodelc");
    EXPECT_EQ(Unified::offlineEncoderFile(UnifiedEncoderPrecision::fp16),
              "parakeet_unified_encoder.mlmodelc");
}

// A member with File (Path, CompiledFile) appended must stay its base name plus ".mlmodelc",
// and with Package appended plus ".mlpackage"; loaders open one and downloads fetch the other.
TEST(ModelNamesCatalogueTest, CompanionsFollowTheirBaseNames) {
    namespace MN = ModelNames;
    // Each row is a base name and one companion. The OfflineDiarizer bases appear twice because
    // they have both a Path and a File member, and either could drift on its own. New members must
    // be added by hand.
    const struct {
        std::string_view base;
        std::string_view companion;
    } compiled[] = {
        {MN::ASR::preprocessor, MN::ASR::preprocessorFile},
        {MN::ASR::encoder, MN::ASR::encoderFile},
        {MN::ASR::decoder, MN::ASR::decoderFile},
        {MN::ASR::joint, MN::ASR::jointFile},
        {MN::ASR::ctcHead, MN::ASR::ctcHeadFile},
        {MN::CTC::melSpectrogram, MN::CTC::melSpectrogramPath},
        {MN::CTC::audioEncoder, MN::CTC::audioEncoderPath},
        {MN::TDTJa::preprocessor, MN::TDTJa::preprocessorFile},
        {MN::TDTJa::encoder, MN::TDTJa::encoderFile},
        {MN::TDTJa::decoder, MN::TDTJa::decoderFile},
        {MN::TDTJa::joint, MN::TDTJa::jointFile},
        {MN::Canary::preprocessor, MN::Canary::preprocessorFile},
        {MN::Canary::projection, MN::Canary::projectionFile},
        {MN::CohereTranscribe::encoder, MN::CohereTranscribe::encoderCompiledFile},
        {MN::CohereTranscribe::decoderCacheExternal,
         MN::CohereTranscribe::decoderCacheExternalCompiledFile},
        {MN::CohereTranscribe::decoderCacheExternalV2,
         MN::CohereTranscribe::decoderCacheExternalV2CompiledFile},
        {MN::ParaformerZh::preprocessor, MN::ParaformerZh::preprocessorFile},
        {MN::ParaformerZh::encoder, MN::ParaformerZh::encoderFile},
        {MN::ParaformerZh::encoderInt8, MN::ParaformerZh::encoderInt8File},
        {MN::ParaformerZh::cifAlphas, MN::ParaformerZh::cifAlphasFile},
        {MN::ParaformerZh::decoder, MN::ParaformerZh::decoderFile},
        {MN::ParaformerZh::decoderInt8, MN::ParaformerZh::decoderInt8File},
        {MN::SenseVoice::preprocessor, MN::SenseVoice::preprocessorFile},
        {MN::SenseVoice::encoder, MN::SenseVoice::encoderFile},
        {MN::SenseVoice::encoderInt8, MN::SenseVoice::encoderInt8File},
        {MN::SenseVoice::encoderFp32, MN::SenseVoice::encoderFp32File},
        {MN::ParakeetEOU::encoder, MN::ParakeetEOU::encoderFile},
        {MN::ParakeetEOU::decoder, MN::ParakeetEOU::decoderFile},
        {MN::ParakeetEOU::joint, MN::ParakeetEOU::jointFile},
        {MN::NemotronStreaming::preprocessor, MN::NemotronStreaming::preprocessorFile},
        {MN::NemotronStreaming::encoder, MN::NemotronStreaming::encoderFile},
        {MN::NemotronStreaming::decoder, MN::NemotronStreaming::decoderFile},
        {MN::NemotronStreaming::joint, MN::NemotronStreaming::jointFile},
        {MN::NemotronMultilingualStreaming::preprocessor,
         MN::NemotronMultilingualStreaming::preprocessorFile},
        {MN::NemotronMultilingualStreaming::encoder,
         MN::NemotronMultilingualStreaming::encoderFile},
        {MN::NemotronMultilingualStreaming::decoder,
         MN::NemotronMultilingualStreaming::decoderFile},
        {MN::NemotronMultilingualStreaming::joint, MN::NemotronMultilingualStreaming::jointFile},
        {MN::Selvane::model, MN::Selvane::modelFile},
        {MN::VAD::sileroVad, MN::VAD::sileroVadFile},
        {MN::FsmnVad::preprocessor, MN::FsmnVad::preprocessorFile},
        {MN::FsmnVad::scorer, MN::FsmnVad::scorerFile},
        {MN::CampPlus::preprocessor, MN::CampPlus::preprocessorFile},
        {MN::CampPlus::model, MN::CampPlus::modelFile},
        {MN::Diarizer::segmentation, MN::Diarizer::segmentationFile},
        {MN::Diarizer::embedding, MN::Diarizer::embeddingFile},
        {MN::OfflineDiarizer::segmentation, MN::OfflineDiarizer::segmentationPath},
        {MN::OfflineDiarizer::fbank, MN::OfflineDiarizer::fbankPath},
        {MN::OfflineDiarizer::embedding, MN::OfflineDiarizer::embeddingPath},
        {MN::OfflineDiarizer::pldaRho, MN::OfflineDiarizer::pldaRhoPath},
        {MN::OfflineDiarizer::segmentation, MN::OfflineDiarizer::segmentationFile},
        {MN::OfflineDiarizer::fbank, MN::OfflineDiarizer::fbankFile},
        {MN::OfflineDiarizer::embedding, MN::OfflineDiarizer::embeddingFile},
        {MN::OfflineDiarizer::pldaRho, MN::OfflineDiarizer::pldaRhoFile},
        {MN::MultilingualG2P::encoder, MN::MultilingualG2P::encoderFile},
        {MN::MultilingualG2P::decoder, MN::MultilingualG2P::decoderFile},
        {MN::G2P::encoder, MN::G2P::encoderFile},
        {MN::G2P::decoder, MN::G2P::decoderFile},
    };
    // Comparing whole strings also catches a wrong letter case or a stray folder prefix, which a
    // check of the ending alone would miss.
    for (const auto& pair : compiled) {
        EXPECT_EQ(pair.companion, std::string(pair.base) + ".mlmodelc");
    }
    // These bases also appear in the table above, so one base name has to fit both a compiled and
    // a package file.
    const struct {
        std::string_view base;
        std::string_view package;
    } packages[] = {
        {MN::NemotronMultilingualStreaming::preprocessor,
         MN::NemotronMultilingualStreaming::preprocessorPackage},
        {MN::NemotronMultilingualStreaming::encoder,
         MN::NemotronMultilingualStreaming::encoderPackage},
        {MN::NemotronMultilingualStreaming::decoder,
         MN::NemotronMultilingualStreaming::decoderPackage},
        {MN::NemotronMultilingualStreaming::joint, MN::NemotronMultilingualStreaming::jointPackage},
    };
    for (const auto& pair : packages) {
        EXPECT_EQ(pair.package, std::string(pair.base) + ".mlpackage");
    }
    // The vocabulary follows the same rule with a different extension, so it cannot sit in either
    // table.
    EXPECT_EQ(MN::G2P::vocabularyFile, std::string(MN::G2P::vocabulary) + ".json");
}

}  // namespace
