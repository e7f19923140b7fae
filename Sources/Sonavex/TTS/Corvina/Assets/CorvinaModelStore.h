#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/ModelBundle.h"
#include "Sonavex/TTS/Corvina/Assets/CorvinaVariant.h"
#include "Sonavex/TTS/FrontEnd/RovizeRudVocab.h"
#include "Sonavex/TTS/Shared/ModelStoreSlots.h"

namespace sonavex {

// The Corvina text model ("CorvinaText.mlmodelc"), acoustic model ("CorvinaAcoustic.mlmodelc")
// and phoneme vocabulary ("vocab.json", the Kokoro format) of one variant, kept on disk under
// <base>/corvina-8m-coreml/<variant>, base being the caller's folder or the synthesis cache
// root's "Models". Fetched from the model hub when any of the three is missing; loaded through
// the hub's recovery, so a model in place whose content no runtime reads has the folder fetched
// again once.
//
// An actor: calls run one at a time, and a load gives the actor up while it downloads, so a
// second caller may enter meanwhile (and download too: the hub writes each file atomically).
// The GPU compute units are refused: the models' LSTMs abort there.
class CorvinaModelStore {
  public:
    using Models =
        std::pair<std::shared_ptr<platform::ml::MLModel>, std::shared_ptr<platform::ml::MLModel>>;

    // Loads nothing.
    CorvinaModelStore(CorvinaVariant variant, std::optional<std::filesystem::path> directory,
                      platform::ml::MLComputeUnits computeUnits);
    CorvinaModelStore(const CorvinaModelStore&) = delete;
    CorvinaModelStore& operator=(const CorvinaModelStore&) = delete;

    // Returns at once when both models and the vocabulary are loaded. Otherwise refuses GPU
    // units (CorvinaError unsupportedComputeUnits, before any download), brings the files
    // (downloadFailed for any hub failure), loads the text then the acoustic model, each kept
    // as soon as it loads (modelFileNotFound with the file name when absent, corruptedModel when
    // the runtime refuses it), then the vocabulary (modelFileNotFound "vocab.json: " + cause).
    // Errors of the cache root pass through unchanged.
    void loadIfNeeded();

    // The text and the acoustic model; CorvinaError notInitialized unless both are loaded.
    Models models();
    // CorvinaError notInitialized when the vocabulary is not loaded.
    RovizeRudVocab vocabulary();
    // Drops both models and the vocabulary.
    void unload();

  private:
    // The parts one load fills, in order.
    enum class Slot { text, acoustic, vocabulary };

    // The variant's files as a model bundle of the base folder.
    ModelBundle bundle() const;

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_;
    CorvinaVariant variant_;
    std::optional<std::filesystem::path> directory_;
    platform::ml::MLComputeUnits computeUnits_;
    ModelStoreSlots<Slot> slots_{{Slot::text, Slot::acoustic, Slot::vocabulary}};
};

}  // namespace sonavex
