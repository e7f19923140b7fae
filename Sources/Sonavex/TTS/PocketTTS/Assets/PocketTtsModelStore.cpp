/*
 * Holds one language pack in memory: loadIfNeeded fetches it, records its folder and fills the
 * slots, and the accessors then hand out what the slots contain. The Mimi encoder sits outside the
 * slots and has its own load, which must come before mimiEncoder or cloneVoice. A flag set with
 * the encoder decides whether a cloned voice also needs the speaker projection, which is read on
 * first use from the recorded folder. Mutable state is touched with the executor held; fetches
 * give it up, so that state can change while they run.
 */
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsModelStore.h"

#include <cstdint>
#include <utility>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLRuntimeSupport.h"
#include "Platform/Text/NumberFormatting.h"
#include "Platform/Time/UptimeClock.h"
#include "Sonavex/ModelNames/ModelNamesPocketTTS.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsConstantsLoader.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsPackModels.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsResourceDownloader.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsSpeakerProjectionFiles.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsVoiceCloner.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"

namespace sonavex {

namespace {

namespace ml = platform::ml;
namespace names = ModelNames::PocketTTS;
namespace downloader = PocketTtsResourceDownloader;

// The result refers into the argument, so it must be copied before the argument goes away or
// changes. The accessors do so by returning it by value from their lambdas.
template <typename Item>
const Item& present(const std::optional<Item>& item, const char* message) {
    if (!item) {
        throw PocketTTSError::modelNotFound(message);
    }
    return *item;
}

// The same test for a pointer. The reference may be bound to a temporary returned by find, which
// lasts just to the end of the calling expression.
template <typename Item>
const std::shared_ptr<Item>& present(const std::shared_ptr<Item>& item, const char* message) {
    if (!item) {
        throw PocketTTSError::modelNotFound(message);
    }
    return item;
}

// A part kept as a shared pointer to a constant, handed out as a copy.
template <typename Part>
std::shared_ptr<const Part> shared(std::optional<Part> part) {
    // An empty optional gives a null pointer, not a pointer to a default value, so a missing part
    // can be told from an empty one.
    return part ? std::make_shared<const Part>(std::move(*part)) : nullptr;
}

}  // namespace

// slots_ is declared before placement_ and so is initialized before it; declaredSlots must
// therefore take the parameter, as the member has no value yet.
PocketTtsModelStore::PocketTtsModelStore(PocketTtsLanguage language,
                                         std::optional<std::filesystem::path> directory,
                                         PocketTtsPrecision precision,
                                         PocketTtsModelPlacement placement,
                                         PocketTtsComputeUnits computeUnits)
    : logger_("com.sonavex.tts", "PocketTtsModelStore"),
      slots_(declaredSlots(placement)),
      directory_(std::move(directory)),
      language_(language),
      precision_(precision),
      placement_(placement),
      computeUnits_(computeUnits) {}

// With aneState the single stateModels slot takes the place of the three separate step and flow
// models. The prefill and key slots are in neither list, although loadIfNeeded puts parts there
// too.
std::vector<PocketTtsModelStore::Slot> PocketTtsModelStore::declaredSlots(
    PocketTtsModelPlacement placement) {
    if (placement == PocketTtsModelPlacement::aneState) {
        return {Slot::stateModels, Slot::mimiDecoder, Slot::constants};
    }
    return {Slot::condStep, Slot::flowlmStep, Slot::flowDecoder, Slot::mimiDecoder,
            Slot::constants};
}

void PocketTtsModelStore::loadIfNeeded() {
    executor_.isolated([&] {
        if (slots_.ready()) {
            return;
        }
        const ModelBundle pack =
            downloader::packBundle(language_, directory_, precision_, placement_);
        // The second callback can run again after a recovery, so it has to be repeatable: it sets
        // the folder anew and builds its parts in locals. Only this language's folder is listed
        // for purging, not the whole folder of the bundle.
        pack.loadWithRecovery(
            ModelBundle::Recovery{
                .runFetch = [&](const auto& fetch) { runFetch(fetch); },
                .purgedItems = {pack.folder() / downloader::packFolder(language_)}},
            [&](const std::filesystem::path& repository) {
                const std::filesystem::path languageRoot =
                    repository / downloader::packFolder(language_);
                // Set before any model is opened, so the folder stays known when a later step
                // throws. repoDir and voiceData depend on the folder alone and can then still
                // work.
                slots_.setFolder(languageRoot);
                logger_.info("Loading PocketTTS CoreML models (language=" +
                             std::string(toString(language_)) + ", precision=" +
                             (precision_ == PocketTtsPrecision::int8 ? "int8" : "fp16") + ")...");
                // Stops before loadPocketTtsPackModels, so on such a runtime none of the pack's
                // models is opened and no slot is filled.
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

                decltype(slots_)::Parts parts;
                // One conditioner fills both the step and the prefill slot. It is copied here and
                // moved on the next line; in the opposite order the step slot would receive an
                // emptied value.
                parts.put(Slot::condStep, models.conditioner);
                parts.put(Slot::condPrefill, std::move(models.conditioner));
                parts.put(Slot::flowlmStep, std::move(models.flowlmStep));
                parts.put(Slot::flowDecoder, std::move(models.flowDecoder));
                parts.put(Slot::mimiDecoder, std::move(models.mimiDecoder));
                parts.put(Slot::stateModels, shared(std::move(models.stateModels)));
                // The same keys serve step and prefill, so again the copy must come before the
                // move. Each slot gets its own object.
                parts.put(Slot::condLayerKeys, shared(models.condLayerKeys));
                parts.put(Slot::condPrefillLayerKeys, shared(std::move(models.condLayerKeys)));
                parts.put(Slot::flowlmLayerKeys, shared(std::move(models.flowlmLayerKeys)));
                // These keys are not optional in the loaded models; wrapping them lets shared()
                // take them, and this slot's pointer is never null.
                parts.put(Slot::mimiDecoderKeys,
                          shared(std::optional(std::move(models.mimiDecoderKeys))));
                parts.put(Slot::constants, std::move(constants));
                // The commit point: a new part has to be read and put before this line, so that an
                // error while reading it leaves the slots untouched.
                slots_.keepAll(std::move(parts));
            });
    });
}

// The lambda returns the pointer by value, so the caller shares ownership and the model stays
// alive even if a later load refills the slot. The other model accessors work the same way.
PocketTtsModelStore::Model PocketTtsModelStore::condStep() {
    return executor_.isolated([&] {
        return present(slots_.find<ml::MLModel>(Slot::condStep),
                       "PocketTTS cond_step model not loaded");
    });
}

PocketTtsModelStore::Model PocketTtsModelStore::condPrefill() {
    return executor_.isolated([&] {
        return present(slots_.find<ml::MLModel>(Slot::condPrefill),
                       "PocketTTS cond_prefill model not loaded");
    });
}

PocketTtsModelStore::Model PocketTtsModelStore::flowlmStep() {
    return executor_.isolated([&] {
        return present(slots_.find<ml::MLModel>(Slot::flowlmStep),
                       "PocketTTS flowlm_step model not loaded");
    });
}

PocketTtsModelStore::Model PocketTtsModelStore::flowDecoder() {
    return executor_.isolated([&] {
        return present(slots_.find<ml::MLModel>(Slot::flowDecoder),
                       "PocketTTS flow_decoder model not loaded");
    });
}

PocketTtsModelStore::Model PocketTtsModelStore::mimiDecoder() {
    return executor_.isolated([&] {
        return present(slots_.find<ml::MLModel>(Slot::mimiDecoder),
                       "PocketTTS mimi_decoder model not loaded");
    });
}

std::shared_ptr<const PocketTtsConstantsBundle> PocketTtsModelStore::constants() {
    return executor_.isolated([&] {
        return present(slots_.find<const PocketTtsConstantsBundle>(Slot::constants),
                       "PocketTTS constants not loaded");
    });
}

// Needs only the folder, not filled slots, so it can succeed after a load that failed past the
// download.
std::filesystem::path PocketTtsModelStore::repoDir() {
    return executor_.isolated(
        [&] { return present(slots_.folder(), "PocketTTS repository not loaded"); });
}

// Returns a copy made while the executor is held; the object in the slot is constant and shared.
// The key accessors below copy in the same way.
PocketTtsStateModels PocketTtsModelStore::stateModels() {
    return executor_.isolated([&] {
        return *present(slots_.find<const PocketTtsStateModels>(Slot::stateModels),
                        "PocketTTS state models not loaded");
    });
}

PocketTtsLayerKeys PocketTtsModelStore::condStepLayerKeys() {
    return executor_.isolated([&] {
        return *present(slots_.find<const PocketTtsLayerKeys>(Slot::condLayerKeys),
                        "PocketTTS cond_step layer keys not discovered");
    });
}

PocketTtsLayerKeys PocketTtsModelStore::flowLMStepLayerKeys() {
    return executor_.isolated([&] {
        return *present(slots_.find<const PocketTtsLayerKeys>(Slot::flowlmLayerKeys),
                        "PocketTTS flowlm_step layer keys not discovered");
    });
}

PocketTtsMimiKeys PocketTtsModelStore::mimiDecoderKeys() {
    return executor_.isolated([&] {
        return *present(slots_.find<const PocketTtsMimiKeys>(Slot::mimiDecoderKeys),
                        "PocketTTS mimi_decoder keys not discovered");
    });
}

// loadIfNeeded does not set this member, so a loaded pack alone is not enough for this call to
// succeed.
PocketTtsModelStore::Model PocketTtsModelStore::mimiEncoder() {
    return executor_.isolated([&] {
        return present(mimiEncoderModel_,
                       "Mimi encoder not loaded. Call loadMimiEncoderIfNeeded() first.");
    });
}

std::optional<PocketTtsLayerKeys> PocketTtsModelStore::condPrefillStepLayerKeys() {
    // The return type is spelled out because nullopt and the copied keys would otherwise deduce
    // two different types.
    return executor_.isolated([&]() -> std::optional<PocketTtsLayerKeys> {
        const auto keys = slots_.find<const PocketTtsLayerKeys>(Slot::condPrefillLayerKeys);
        if (!keys) {
            return std::nullopt;
        }
        return *keys;
    });
}

// Looks in the slot directly, since condPrefill() would throw where this has to answer false.
bool PocketTtsModelStore::hasCondPrefill() {
    return executor_.isolated(
        [&] { return slots_.find<ml::MLModel>(Slot::condPrefill) != nullptr; });
}

PocketTtsVoiceData PocketTtsModelStore::voiceData(std::string_view voiceName) {
    return executor_.isolated([&] {
        // The map's transparent comparison finds a string_view without building a string. A hit
        // returns before the folder is looked at.
        if (const auto cached = voiceCache_.find(voiceName); cached != voiceCache_.end()) {
            return cached->second;
        }
        // Copied, not referenced: the executor is given up during the fetch below, and another
        // call may set the folder meanwhile.
        const std::filesystem::path root =
            present(slots_.folder(), "PocketTTS repository not loaded");
        PocketTtsVoiceData voice = executor_.suspendIsolation(
            [&] { return downloader::ensureVoice(voiceName, language_, root); });
        // Another call for the same name may have stored its voice during the fetch, so an
        // existing entry is replaced. If ensureVoice throws, this line is not reached and the next
        // request tries again.
        voiceCache_.insert_or_assign(std::string(voiceName), voice);
        return voice;
    });
}

void PocketTtsModelStore::loadMimiEncoderIfNeeded() {
    executor_.isolated([&] {
        if (mimiEncoderModel_) {
            return;
        }
        // English skips the pack lookup and goes to the shared encoder. Other languages also end
        // there when the downloader returns no pack encoder; the return after loadPackEncoder
        // keeps the shared one from replacing it.
        if (language_ != PocketTtsLanguage::english) {
            const auto packEncoder = executor_.suspendIsolation(
                [&] { return downloader::ensurePackMimiEncoder(language_, directory_); });
            if (packEncoder) {
                logger_.info("Loading pack-local Mimi encoder (" +
                             std::string(toString(language_)) + ")...");
                loadPackEncoder(*packEncoder);
                return;
            }
        }
        loadSharedEncoder();
    });
}

void PocketTtsModelStore::loadSharedEncoder() {
    const ModelBundle encoder = downloader::mimiEncoderBundle(directory_);
    const std::filesystem::path location = encoder.folder() / names::mimiEncoderFile;
    encoder.loadWithRecovery(
        ModelBundle::Recovery{.runFetch = [&](const auto& fetch) { runFetch(fetch); },
                              .purgedItems = {location}},
        [&](const std::filesystem::path&) {
            // A fetch can end without an error and still leave no encoder at this path; the test
            // reports that as a failed download before a load is tried.
            if (!platform::files::fileExists(location)) {
                throw PocketTTSError::downloadFailed("Failed to download Mimi encoder model");
            }
            logger_.info("Loading Mimi encoder for voice cloning...");
            // False marks the encoder as shared, so clones made with it go through the speaker
            // projection.
            loadEncoder(location, false);
        });
}

// Fetched already, with its fallback: only a recovery fetches it again.
void PocketTtsModelStore::loadPackEncoder(const std::filesystem::path& location) {
    // Takes the same language and directory as the ensurePackMimiEncoder call that produced
    // location, so a recovery fetches for the pack that file belongs to.
    const ModelBundle encoder = downloader::packMimiEncoderBundle(language_, directory_);
    encoder.loadWithRecovery(
        ModelBundle::Recovery{.fetchFirst = false,
                              .runFetch = [&](const auto& fetch) { runFetch(fetch); },
                              .purgedItems = {location}},
        [&](const std::filesystem::path&) { loadEncoder(location, true); });
}

// Just the fetch gives the actor up. Opening models in the load callbacks keeps it, so other calls
// wait during that part.
void PocketTtsModelStore::runFetch(const std::function<void()>& fetch) {
    executor_.suspendIsolation(fetch);
}

void PocketTtsModelStore::loadEncoder(const std::filesystem::path& location, bool packLocal) {
    const std::uint64_t start = platform::time::uptimeNanos();
    ml::MLModelConfiguration configuration;
    configuration.computeUnits = computeUnits_.mimiEncoder.value_or(ml::MLComputeUnits::cpuAndGPU);
    // Assigned before the flag: if the load throws, neither member changes and the flag still
    // matches the encoder held.
    mimiEncoderModel_ = ml::MLModel::load(location, configuration);
    mimiEncoderIsPackLocal_ = packLocal;
    logger_.info("Mimi encoder loaded in " +
                 platform::text::fixedDecimal(platform::time::uptimeSecondsSince(start), 2) + "s");
}

bool PocketTtsModelStore::isMimiEncoderAvailable() {
    return executor_.isolated([&] {
        if (!slots_.folder()) {
            return false;
        }
        // The pack's own encoder is sought in the language root, the shared one two levels up: for
        // a root of base/a/b that is base. The root must have no trailing separator, which
        // parent_path would use up as one level.
        const std::filesystem::path& root = *slots_.folder();
        return platform::files::fileExists(root / names::mimiEncoderV3File) ||
               platform::files::fileExists(root.parent_path().parent_path() /
                                           names::mimiEncoderFile);
    });
}

// The encoder is checked first, so a missing one is reported before the projection is read. The
// whole clone, with the encoder's prediction, runs while the actor is held, and
// speakerProjection() relies on that because it fills its cache without a lock of its own.
PocketTtsVoiceData PocketTtsModelStore::cloneVoice(const std::filesystem::path& audioFile) {
    return executor_.isolated([&] {
        const Model encoder = present(
            mimiEncoderModel_, "Mimi encoder not loaded. Call loadMimiEncoderIfNeeded() first.");
        return PocketTtsVoiceCloner::cloneVoice(audioFile, *encoder, speakerProjection());
    });
}

// Differs from the file overload only in where the audio comes from; a change to the encoder check
// or the projection belongs in both.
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
    // The encoder can be loaded before the pack. With no folder yet, nothing is read and the clone
    // goes ahead without a projection; a clone after loadIfNeeded then reads it. Once read it is
    // kept for the life of the store, which fits because the language never changes.
    if (!speakerProjectionCache_ && slots_.folder()) {
        speakerProjectionCache_ = PocketTtsSpeakerProjectionFiles::loadSpeakerProjection(
            language_, *slots_.folder(), logger_);
    }
    return speakerProjectionCache_;
}

}  // namespace sonavex
