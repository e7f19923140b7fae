#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModel.h"
#include "Sonavex/ModelNames/PocketTtsModelPlacement.h"
#include "Sonavex/ModelNames/PocketTtsPrecision.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsConstantsBundle.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsStateModels.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsVoiceCacheSnapshot.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsLayerKeys.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsMimiKeys.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSpeakerReprojection.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsComputeUnits.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsLanguage.h"
#include "Sonavex/TTS/Shared/ModelStoreSlots.h"

namespace sonavex {

// Everything a Pocket synthesis needs from one language pack: the Core ML models of the
// placement and precision with the names discovered from them, the pack's constants, the voices
// asked for so far, and for voice cloning the Mimi encoder and the speaker projection. The
// manager makes one per configuration and loads it once; synthesis reads it through the
// accessors, each of which fails with PocketTTSError::modelNotFound naming its item while that
// item is not loaded. It never runs a prediction itself, except the encoder's when it clones.
//
// An actor: its calls run one at a time. A call gives the actor up while it waits on the
// downloader, so other calls run meanwhile; there is no in-flight tracking, so two overlapping
// loads both download and load, and the later one's results are kept. Model objects handed out
// are shared with the callers, who run predictions outside the actor.
//
// Loading commits as a whole: the models, their keys and the constants are kept only once all of
// them loaded, so after a failed load (a model, a discovery or the constants) nothing of it is
// kept and the next loadIfNeeded() loads again. The language root is kept as soon as the download
// returns it. The pack and both Mimi encoders load through the hub's recovery: a model in place
// whose content no runtime reads has the pack (or the encoder) fetched again once. Logs under
// the subsystem "com.sonavex.tts", category "PocketTtsModelStore".
class PocketTtsModelStore {
  public:
    using Model = std::shared_ptr<platform::ml::MLModel>;

    // Loads nothing. Without a directory the downloader uses the synthesis cache root.
    PocketTtsModelStore(PocketTtsLanguage language, std::optional<std::filesystem::path> directory,
                        PocketTtsPrecision precision, PocketTtsModelPlacement placement,
                        PocketTtsComputeUnits computeUnits = {});
    PocketTtsModelStore(const PocketTtsModelStore&) = delete;
    PocketTtsModelStore& operator=(const PocketTtsModelStore&) = delete;

    PocketTtsLanguage language() const { return language_; }
    PocketTtsPrecision precision() const { return precision_; }
    PocketTtsModelPlacement placement() const { return placement_; }
    const PocketTtsComputeUnits& computeUnits() const { return computeUnits_; }

    // Once loaded, returns at once. Otherwise makes the pack present
    // (PocketTtsResourceDownloader::ensureModels, no progress), loads its models and discovers
    // their names (loadPocketTtsPackModels), reads its constants, and keeps them all. `aneState`
    // on a runtime without stateful and multi-function models fails, after the download, with
    // PocketTTSError::processingFailed. Download, model, discovery and constants errors pass
    // through unchanged.
    void loadIfNeeded();

    Model condStep();
    Model condPrefill();
    Model flowlmStep();
    Model flowDecoder();
    Model mimiDecoder();
    std::shared_ptr<const PocketTtsConstantsBundle> constants();
    // The language root.
    std::filesystem::path repoDir();
    PocketTtsStateModels stateModels();
    PocketTtsLayerKeys condStepLayerKeys();
    PocketTtsLayerKeys flowLMStepLayerKeys();
    PocketTtsMimiKeys mimiDecoderKeys();
    Model mimiEncoder();
    // Never fail.
    std::optional<PocketTtsLayerKeys> condPrefillStepLayerKeys();
    bool hasCondPrefill();

    // The named voice, from the downloader once per exact name; failures are not kept.
    // PocketTTSError::modelNotFound before the pack is loaded.
    PocketTtsVoiceData voiceData(std::string_view voiceName);

    // Loads the Mimi encoder once: the pack's own for every language but English when the
    // downloader has it, else the shared one. Units mimiEncoder, else CPU and GPU.
    void loadMimiEncoderIfNeeded();
    // Whether an encoder lies on disk (the pack's, or the shared one); false before the pack is
    // loaded. Neither downloads nor loads.
    bool isMimiEncoderAvailable();
    // A voice cloned by PocketTtsVoiceCloner with the loaded encoder, re-projected with the
    // pack's speaker projection when the encoder is the shared one and the projection can be
    // read. Cloned voices are not kept among the named voices.
    PocketTtsVoiceData cloneVoice(const std::filesystem::path& audioFile);
    PocketTtsVoiceData cloneVoice(std::span<const float> samples);

  private:
    // The parts one pack load fills, kept together: the placement's models, the names
    // discovered from them and the constants.
    enum class Slot {
        condStep,
        condPrefill,
        flowlmStep,
        flowDecoder,
        mimiDecoder,
        stateModels,
        condLayerKeys,
        condPrefillLayerKeys,
        flowlmLayerKeys,
        mimiDecoderKeys,
        constants,
    };

    static std::vector<Slot> declaredSlots(PocketTtsModelPlacement placement);
    std::optional<PocketTtsVoiceCloner::SpeakerProjection> speakerProjection();
    void loadEncoder(const std::filesystem::path& location, bool packLocal);
    void loadSharedEncoder();
    void loadPackEncoder(const std::filesystem::path& location);
    // Runs a fetch with the actor given up.
    void runFetch(const std::function<void()>& fetch);

    platform::concurrency::ActorExecutor executor_;
    const AppLogger logger_;

    ModelStoreSlots<Slot> slots_;
    Model mimiEncoderModel_;
    bool mimiEncoderIsPackLocal_ = false;
    std::optional<PocketTtsVoiceCloner::SpeakerProjection> speakerProjectionCache_;
    std::map<std::string, PocketTtsVoiceData, std::less<>> voiceCache_;

    const std::optional<std::filesystem::path> directory_;
    const PocketTtsLanguage language_;
    const PocketTtsPrecision precision_;
    const PocketTtsModelPlacement placement_;
    const PocketTtsComputeUnits computeUnits_;
};

}  // namespace sonavex
