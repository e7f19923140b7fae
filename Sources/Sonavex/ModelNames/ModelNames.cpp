/*
 * Maps a repository and an optional variant to the set of file names it needs. One switch picks
 * the model family and, for nearly all of them, hands over to that family's own function. Where
 * the variant is read here, it serves as an enumeration's raw value, as a fixed keyword, or as the
 * name of a single file that replaces the family's set. A raw value or keyword that matches
 * nothing gives the family's default set, not an error.
 */
#include "Sonavex/ModelNames/ModelNames.h"

#include "Sonavex/ModelNames/ModelNamesChatterbox.h"
#include "Sonavex/ModelNames/ModelNamesDiarization.h"
#include "Sonavex/ModelNames/ModelNamesKokoro.h"
#include "Sonavex/ModelNames/ModelNamesLSEEND.h"
#include "Sonavex/ModelNames/ModelNamesLuxTts.h"
#include "Sonavex/ModelNames/ModelNamesOtherSynthesizers.h"
#include "Sonavex/ModelNames/ModelNamesParakeet.h"
#include "Sonavex/ModelNames/ModelNamesPocketTTS.h"
#include "Sonavex/ModelNames/ModelNamesRecognizers.h"
#include "Sonavex/ModelNames/ModelNamesSortformer.h"
#include "Sonavex/ModelNames/ModelNamesStreaming.h"
#include "Sonavex/ModelNames/ModelNamesStyleTTS2.h"
#include "Sonavex/ModelNames/ModelNamesSupertonic3.h"
#include "Sonavex/ModelNames/ModelNamesSupport.h"
#include "Sonavex/ModelNames/ModelNamesSynthesisFrontEnd.h"
#include "Sonavex/ModelNames/ModelNamesVadAndEnhancement.h"

namespace sonavex::ModelNames {

namespace {

// The multilingual recognizer's family has no set of its own: besides its four models the
// repository entry needs the fused and batched decoder-joint layouts.
std::set<std::string> nemotronMultilingualModels() {
    namespace Multilingual = NemotronMultilingualStreaming;
    // The three layouts are literals beside the namespace's constants, so renaming one of those
    // files means a change here.
    return support::fileSet({Multilingual::preprocessorFile, Multilingual::encoderFile,
                             Multilingual::decoderFile, Multilingual::jointFile,
                             "decoder_joint.mlmodelc", "decoder_joint_noencproj.mlmodelc",
                             "joint_noencproj_batched.mlmodelc"});
}

// Matches the keyword exactly: "t128" gives the models of bucket 128, while "T128" or "t512" falls
// through to the required set.
std::set<std::string> styleTTS2Models(std::string_view variant) {
    if (variant == "all") {
        return StyleTTS2::allModels();
    }
    if (variant == "t64") {
        return StyleTTS2::bucketModels(64);
    }
    if (variant == "t128") {
        return StyleTTS2::bucketModels(128);
    }
    if (variant == "t256") {
        return StyleTTS2::bucketModels(256);
    }
    return StyleTTS2::requiredModels();
}

}  // namespace

std::set<std::string> getRequiredModelNames(Repo repo, std::optional<std::string_view> variant) {
    // The text serves the branches that compare or parse the variant; the optional itself goes to
    // those that test its presence or pass it on. Both view the caller's characters, but the
    // returned sets own their strings, so the caller's text need not outlive the call.
    const std::string_view text = variant.value_or("");
    switch (repo) {
        case Repo::selvane:
            return Selvane::requiredModels();
        case Repo::vad:
            return VAD::requiredModels();
        case Repo::doveTone:
            return DoveTone::requiredModels(variant);
        case Repo::parakeetV3:
            // An exact raw value picks the encoder precision; a missing or unknown one gives int8.
            return ASR::requiredModelsV3(fromString<ParakeetEncoderPrecision>(text).value_or(
                ParakeetEncoderPrecision::int8));
        case Repo::parakeetVellix:
        case Repo::parakeetUltra:
        case Repo::quorin2:
            // The v3 layout, always with the plain encoder.
            return ASR::requiredModelsV3(ParakeetEncoderPrecision::int8);
        case Repo::parakeetV2:
            return ASR::requiredModels();
        case Repo::parakeetCtc110m:
        case Repo::parakeetCtc06b:
            return CTC::requiredModels();
        case Repo::senseVoiceSmall:
            return SenseVoice::requiredModels(variant);
        case Repo::campPlus:
            return CampPlus::requiredModels();
        case Repo::fsmnVad:
            return FsmnVad::requiredModels();
        case Repo::paraformerLargeZh:
            return ParaformerZh::requiredModels();
        case Repo::parakeetJa:
            return TDTJa::requiredModels();
        // These are separate repositories, but one set of file names serves them and the variant
        // is ignored.
        case Repo::parakeetEou160:
        case Repo::parakeetEou320:
        case Repo::parakeetEou1280:
            return ParakeetEOU::requiredModels();
        case Repo::nemotronStreaming2240:
        case Repo::nemotronStreaming1120:
        case Repo::nemotronStreaming560:
            return NemotronStreaming::requiredModels();
        case Repo::parakeetUnified:
            return ParakeetUnified::requiredModels(variant);
        case Repo::nemotronMultilingual:
            return nemotronMultilingualModels();
        case Repo::diarizer:
            // Only the exact text "offline" selects the offline set; any other variant, or none,
            // gives the Diarizer set.
            return text == "offline" ? OfflineDiarizer::requiredModels()
                                     : Diarizer::requiredModels();
        case Repo::kokoro:
            return G2P::requiredModels();
        case Repo::rovizeRud:
            return RovizeRud::requiredModels();
        case Repo::rovizeRudZh:
            return RovizeRud::requiredModelsZh();
        case Repo::rovizeRudJa:
            return RovizeRud::requiredModelsJa();
        case Repo::sortformer:
            // A given variant is taken as the file name itself and becomes the whole set:
            // "a.mlmodelc" gives just that one entry, without the default files.
            return variant ? std::set<std::string>{std::string(*variant)}
                           : Sortformer::requiredModels();
        case Repo::nemotron3Diarization:
            return variant ? std::set<std::string>{std::string(*variant)}
                           : Nemotron3::requiredAssets();
        case Repo::lseendAmi:
        case Repo::lseendCallHome:
        case Repo::lseendDihard2:
        case Repo::lseendDihard3:
            // Unlike the sortformer branch, this one doesn't use the text as it stands but passes
            // it through support::compiledModel.
            return variant ? std::set<std::string>{support::compiledModel(*variant)}
                           : LSEEND::requiredModels();
        case Repo::pocketTts:
            return PocketTTS::requiredModels();
        case Repo::multilingualG2p:
            return MultilingualG2P::requiredModels();
        case Repo::parakeetTdtCtc110m:
            return ASR::requiredModelsFused();
        case Repo::cohereTranscribeCoreml:
            return CohereTranscribe::requiredModels();
        case Repo::canary1bV2:
            // The raw values are those of the precision table: "fp16" and "int8" select their own
            // sets, and everything else gives the int4 set.
            return Canary::requiredModels(
                fromString<CanaryPrecision>(text).value_or(CanaryPrecision::int4));
        case Repo::styletts2:
            return styleTTS2Models(text);
        case Repo::supertonic3:
            return Supertonic3::requiredFiles(variant);
        case Repo::neuTts:
            return NeuTts::requiredModels();
        case Repo::luxtts:
            return LuxTts::requiredFiles(variant);
        case Repo::tessaroMicro:
        case Repo::tessaroNano:
            return Tessaro::requiredModels();
        case Repo::corvinaInt8:
        case Repo::corvinaFp32:
            return Corvina::requiredModels();
        case Repo::chatterbox:
            return Chatterbox::requiredModels();
        case Repo::chatterboxNano:
            // "extended" is the one text that changes the result; everything else gives the
            // standard set.
            return ChatterboxNano::requiredModels(
                fromString<ChatterboxNanoOutputCapacity>(text).value_or(
                    ChatterboxNanoOutputCapacity::standard));
        case Repo::parakeetV2Onnx:
        case Repo::parakeetV3Onnx:
            return ParakeetOnnx::transducerFiles();
        case Repo::parakeetCtc06bOnnx:
            return ParakeetOnnx::ctcFiles();
    }
    // The switch has no default label, so a compiler can warn when a new Repo lacks a case. Only a
    // value without a case gets here, and its empty set names no required files.
    return {};
}

}  // namespace sonavex::ModelNames
