/*
 * Fetches, loads and hands out what a Pocket language pack needs: models, output keys, constants,
 * voices and the encoder for voice cloning. loadIfNeeded fills most fields, and the accessors copy
 * them out, most throwing modelNotFound while a field is empty. The fields are used inside
 * executor_.isolated, with that isolation suspended around downloads. Cloning has a path of its
 * own: loadMimiEncoderIfNeeded has to succeed before cloneVoice, and which encoder it loaded
 * decides whether a speaker projection is applied.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsModelStore.h"

#include <cstdint>
#include <utility>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLRuntimeSupport.h"
#include "Platform/Text/NumberFormatting.h"
#include "Platform/Time/UptimeClock.h"
#include "Sonavex/ModelNamesPocketTTS.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsConstantsLoader.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsResourceDownloader.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsPackModels.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSpeakerProjectionFiles.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsVoiceCloner.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"

namespace sonavex {

namespace {

namespace ml = platform::ml;
namespace names = ModelNames::PocketTTS;
namespace downloader = PocketTtsResourceDownloader;

// Returns a reference into the field, or throws modelNotFound with the message when it is empty.
// The accessors' lambdas declare no return type and so return by value, which means the copy is
// made while still isolated.
template <typename Item>
const Item& present(const std::optional<Item>& item, const char* message) {
    if (!item) {
        throw PocketTTSError::modelNotFound(message);
    }
    return *item;
}

// The same check for shared pointers, where null means not loaded. The caller gets its own share
// of the object, which stays alive even if the field changes later.
template <typename Item>
const std::shared_ptr<Item>& present(const std::shared_ptr<Item>& item, const char* message) {
    if (!item) {
        throw PocketTTSError::modelNotFound(message);
    }
    return item;
}

}  // namespace

// Only records the choices; nothing is downloaded or loaded before loadIfNeeded.
PocketTtsModelStore::PocketTtsModelStore(PocketTtsLanguage language,
                                         std::optional<std::filesystem::path> directory,
                                         PocketTtsPrecision precision,
                                         PocketTtsModelPlacement placement,
                                         PocketTtsComputeUnits computeUnits)
    : logger_("com.sonavex.tts", "PocketTtsModelStore"),
      directory_(std::move(directory)),
      language_(language),
      precision_(precision),
      placement_(placement),
      computeUnits_(computeUnits) {}

void PocketTtsModelStore::loadIfNeeded() {
    executor_.isolated([&] {
        // Either field marks a finished load, so a pack that filled just one of them is not loaded
        // twice. Both are assigned after the models and constants have loaded, so a call after a
        // failed load starts again.
        if (condStepModel_ || stateModelsStore_) {
            return;
        }
        const std::filesystem::path languageRoot = executor_.suspendIsolation([&] {
            return downloader::ensureModels(language_, directory_, precision_, placement_);
        });
        // Set before the models load and kept if a later step throws. repoDir, voiceData and
        // isMimiEncoderAvailable depend on this field and not on the models.
        languageRootDirectory_ = languageRoot;
        logger_.info(
            "Loading PocketTTS CoreML models (language=" + std::string(toString(language_)) +
            ", precision=" + (precision_ == PocketTtsPrecision::int8 ? "int8" : "fp16") + ")...");
        // Checked before any model is loaded, so an older system gets this message and not a
        // loading error.
        if (placement_ == PocketTtsModelPlacement::aneState &&
            !ml::runsStatefulAndMultiFunctionModels()) {
            throw PocketTTSError::processingFailed(
                "PocketTTS `.aneState` placement requires macOS 15+/iOS 18+ (MLState and "
                "multifunction CoreML models).");
        }
        PocketTtsPackModels models = loadPocketTtsPackModels(
            languageRoot, {language_, precision_, placement_, computeUnits_}, logger_);
        auto constants = std::make_shared<const PocketTtsConstantsBundle>(
            PocketTtsConstantsLoader::load(languageRoot));
        logger_.info("PocketTTS constants loaded");

        // The conditioner is copied first and moved second, because one model serves both the step
        // and the prefill role. In the reverse order condStepModel_ would be taken from an emptied
        // pointer. The layer keys below follow the same order for the same reason.
        condStepModel_ = models.conditioner;
        condPrefillModel_ = std::move(models.conditioner);
        flowlmStepModel_ = std::move(models.flowlmStep);
        flowDecoderModel_ = std::move(models.flowDecoder);
        mimiDecoderModel_ = std::move(models.mimiDecoder);
        stateModelsStore_ = std::move(models.stateModels);
        condLayerKeys_ = models.condLayerKeys;
        condPrefillLayerKeys_ = std::move(models.condLayerKeys);
        flowlmLayerKeys_ = std::move(models.flowlmLayerKeys);
        mimiDecoderKeysCache_ = std::move(models.mimiDecoderKeys);
        constantsBundle_ = std::move(constants);
    });
}

// Throws while the field is null, which covers both the time before loadIfNeeded and a pack that
// supplied no conditioner.
PocketTtsModelStore::Model PocketTtsModelStore::condStep() {
    return executor_.isolated(
        [&] { return present(condStepModel_, "PocketTTS cond_step model not loaded"); });
}

// Gives the same model as condStep, since loadIfNeeded puts the pack's conditioner in both fields.
PocketTtsModelStore::Model PocketTtsModelStore::condPrefill() {
    return executor_.isolated(
        [&] { return present(condPrefillModel_, "PocketTTS cond_prefill model not loaded"); });
}

PocketTtsModelStore::Model PocketTtsModelStore::flowlmStep() {
    return executor_.isolated(
        [&] { return present(flowlmStepModel_, "PocketTTS flowlm_step model not loaded"); });
}

PocketTtsModelStore::Model PocketTtsModelStore::flowDecoder() {
    return executor_.isolated(
        [&] { return present(flowDecoderModel_, "PocketTTS flow_decoder model not loaded"); });
}

PocketTtsModelStore::Model PocketTtsModelStore::mimiDecoder() {
    return executor_.isolated(
        [&] { return present(mimiDecoderModel_, "PocketTTS mimi_decoder model not loaded"); });
}

std::shared_ptr<const PocketTtsConstantsBundle> PocketTtsModelStore::constants() {
    return executor_.isolated(
        [&] { return present(constantsBundle_, "PocketTTS constants not loaded"); });
}

// The language root returned by the download step, so it can be available even when loading the
// models failed.
std::filesystem::path PocketTtsModelStore::repoDir() {
    return executor_.isolated(
        [&] { return present(languageRootDirectory_, "PocketTTS repository not loaded"); });
}

PocketTtsStateModels PocketTtsModelStore::stateModels() {
    return executor_.isolated(
        [&] { return present(stateModelsStore_, "PocketTTS state models not loaded"); });
}

PocketTtsLayerKeys PocketTtsModelStore::condStepLayerKeys() {
    return executor_.isolated(
        [&] { return present(condLayerKeys_, "PocketTTS cond_step layer keys not discovered"); });
}

PocketTtsLayerKeys PocketTtsModelStore::flowLMStepLayerKeys() {
    return executor_.isolated([&] {
        return present(flowlmLayerKeys_, "PocketTTS flowlm_step layer keys not discovered");
    });
}

PocketTtsMimiKeys PocketTtsModelStore::mimiDecoderKeys() {
    return executor_.isolated([&] {
        return present(mimiDecoderKeysCache_, "PocketTTS mimi_decoder keys not discovered");
    });
}

// loadIfNeeded does not fill this field; only loadMimiEncoderIfNeeded does, through loadEncoder.
PocketTtsModelStore::Model PocketTtsModelStore::mimiEncoder() {
    return executor_.isolated([&] {
        return present(mimiEncoderModel_,
                       "Mimi encoder not loaded. Call loadMimiEncoderIfNeeded() first.");
    });
}

// Hands back the optional as it stands: before a load the result is none, where condStepLayerKeys
// would throw.
std::optional<PocketTtsLayerKeys> PocketTtsModelStore::condPrefillStepLayerKeys() {
    return executor_.isolated([&] { return condPrefillLayerKeys_; });
}

// Lets a caller ask first, since condPrefill throws when the model is absent.
bool PocketTtsModelStore::hasCondPrefill() {
    return executor_.isolated([&] { return condPrefillModel_ != nullptr; });
}

// A voice is fetched once per name and then served from the cache. A name not yet cached needs the
// language root, so loadIfNeeded has to come first. If fetching throws, nothing is cached and the
// next call tries again.
PocketTtsVoiceData PocketTtsModelStore::voiceData(std::string_view voiceName) {
    return executor_.isolated([&] {
        if (const auto cached = voiceCache_.find(voiceName); cached != voiceCache_.end()) {
            return cached->second;
        }
        // A copy of the path and not a reference, so the download does not read the field while
        // isolation is suspended.
        const std::filesystem::path root =
            present(languageRootDirectory_, "PocketTTS repository not loaded");
        PocketTtsVoiceData voice = executor_.suspendIsolation(
            [&] { return downloader::ensureVoice(voiceName, language_, root); });
        // Another call may have stored the same voice during the download, in which case the later
        // result replaces it. The key is an owned string because voiceName is only a view of the
        // caller's text.
        voiceCache_.insert_or_assign(std::string(voiceName), voice);
        return voice;
    });
}

void PocketTtsModelStore::loadMimiEncoderIfNeeded() {
    executor_.isolated([&] {
        if (mimiEncoderModel_) {
            return;
        }
        // English goes straight to the shared encoder. Other languages try the pack's own first
        // and fall through to the shared one when the downloader returns none.
        if (language_ != PocketTtsLanguage::english) {
            const auto packEncoder = executor_.suspendIsolation(
                [&] { return downloader::ensurePackMimiEncoder(language_, directory_); });
            if (packEncoder) {
                logger_.info("Loading pack-local Mimi encoder (" +
                             std::string(toString(language_)) + ")...");
                loadEncoder(*packEncoder, true);
                return;
            }
        }
        const std::filesystem::path sharedEncoder =
            executor_.suspendIsolation([&] { return downloader::ensureMimiEncoder(directory_); });
        logger_.info("Loading Mimi encoder for voice cloning...");
        loadEncoder(sharedEncoder, false);
    });
}

// Called with isolation already held. If the load throws, neither the model nor the flag has
// changed, so the next loadMimiEncoderIfNeeded tries again. The flag must match the loaded model,
// because speakerProjection relies on it alone to skip the projection.
void PocketTtsModelStore::loadEncoder(const std::filesystem::path& location, bool packLocal) {
    const std::uint64_t start = platform::time::uptimeNanos();
    ml::MLModelConfiguration configuration;
    // CPU and GPU are only the default; a compute unit set for the encoder takes precedence.
    configuration.computeUnits = computeUnits_.mimiEncoder.value_or(ml::MLComputeUnits::cpuAndGPU);
    mimiEncoderModel_ = ml::MLModel::load(location, configuration);
    mimiEncoderIsPackLocal_ = packLocal;
    logger_.info("Mimi encoder loaded in " +
                 platform::text::fixedDecimal(platform::time::uptimeSecondsSince(start), 2) + "s");
}

// Looks for files only: it downloads nothing and does not tell whether the encoder is loaded. It
// is false until loadIfNeeded has set the language root.
bool PocketTtsModelStore::isMimiEncoderAvailable() {
    return executor_.isolated([&] {
        if (!languageRootDirectory_) {
            return false;
        }
        const std::filesystem::path& root = *languageRootDirectory_;
        // The shared encoder is looked up two levels above the language root: for base/a/b that is
        // base.
        return platform::files::fileExists(root / names::mimiEncoderV3File) ||
               platform::files::fileExists(root.parent_path().parent_path() /
                                           names::mimiEncoderFile);
    });
}

// Throws modelNotFound unless the encoder is loaded; it does not load one itself. The local shared
// pointer keeps the encoder alive for the whole clone.
PocketTtsVoiceData PocketTtsModelStore::cloneVoice(const std::filesystem::path& audioFile) {
    return executor_.isolated([&] {
        const Model encoder = present(
            mimiEncoderModel_, "Mimi encoder not loaded. Call loadMimiEncoderIfNeeded() first.");
        return PocketTtsVoiceCloner::cloneVoice(audioFile, *encoder, speakerProjection());
    });
}

// The same path as for a file, starting from samples already in memory.
PocketTtsVoiceData PocketTtsModelStore::cloneVoice(std::span<const float> samples) {
    return executor_.isolated([&] {
        const Model encoder = present(
            mimiEncoderModel_, "Mimi encoder not loaded. Call loadMimiEncoderIfNeeded() first.");
        return PocketTtsVoiceCloner::cloneVoice(samples, *encoder, speakerProjection());
    });
}

// None for the pack's own encoder, whose frames are in the pack's speaker space already. A
// projection that cannot be read is not kept, so the next clone tries (and warns) again.
std::optional<PocketTtsVoiceCloner::SpeakerProjection> PocketTtsModelStore::speakerProjection() {
    if (mimiEncoderIsPackLocal_) {
        return std::nullopt;
    }
    // Loaded on first need and then reused. Without a language root no load is tried and the
    // result is none.
    if (!speakerProjectionCache_ && languageRootDirectory_) {
        speakerProjectionCache_ = PocketTtsSpeakerProjectionFiles::loadSpeakerProjection(
            language_, *languageRootDirectory_, logger_);
    }
    return speakerProjectionCache_;
}

}  // namespace sonavex
