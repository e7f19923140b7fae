#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/ModelBundle.h"
#include "Sonavex/TTS/Shared/ModelStoreSlots.h"

namespace sonavex {

// The eight StyleTTS2 stage models, in load order, each a slot of the store.
enum class StyleTTS2Slot {
    textEncoder,
    bert,
    refEncoder,
    fusedDiffusionSampler,
    durationPredictor,
    fusedF0nHarSource,
    decoderPre,
    decoderUpsample
};

inline constexpr std::size_t styleTTS2SlotCount = 8;

// The slot's model file ("text_encoder_fp16.mlmodelc", ...) and the units it asks for.
std::string_view fileName(StyleTTS2Slot slot);
platform::ml::MLComputeUnits preferredUnits(StyleTTS2Slot slot);

// Owns the loaded StyleTTS2 models: the eight default stage models (downloaded into
// <root>/styletts2 when missing, see StyleTTS2ResourceDownloader.h) and, on first use, the BERT
// and sampler models of the token bucket an utterance above 57 tokens needs. Each load goes
// through the hub's recovery: a model in place whose content no runtime reads has the folder
// (for a bucket, the bucket's two models) fetched again once.
//
// Compute units are a switch: a store made with cpuOnly loads every model on the CPU; any other
// choice loads each default model with its slot's own units (preferredUnits) and every bucket
// model with `all`, never with the given value.
//
// An actor: calls run one at a time, and a download gives the actor up, so a second caller may
// enter meanwhile (two first requests for one bucket may both fetch it; the later load wins).
class StyleTTS2ModelStore {
  public:
    using ModelPointer = std::shared_ptr<platform::ml::MLModel>;

    // Loads nothing; no directory selects the synthesis cache root's "Models".
    StyleTTS2ModelStore(std::optional<std::filesystem::path> directory,
                        platform::ml::MLComputeUnits computeUnits);
    StyleTTS2ModelStore(const StyleTTS2ModelStore&) = delete;
    StyleTTS2ModelStore& operator=(const StyleTTS2ModelStore&) = delete;

    // Returns at once when all eight slots are filled. Otherwise brings the default models,
    // remembers their folder, logs "Loading StyleTTS2 CoreML models from <folder>…" and loads
    // every slot in order, each kept as soon as it loads ("Loaded <file>"), then logs the
    // elapsed time. A missing file is StyleTTS2Error::modelFileNotFound(file), one the runtime
    // refuses corruptedModel(file, its description); the slots loaded before stay.
    void loadIfNeeded();

    // The slot's model; StyleTTS2Error::notInitialized while it is empty.
    ModelPointer model(StyleTTS2Slot slot);
    ModelPointer textEncoder() { return model(StyleTTS2Slot::textEncoder); }
    ModelPointer bert() { return model(StyleTTS2Slot::bert); }
    ModelPointer refEncoder() { return model(StyleTTS2Slot::refEncoder); }
    ModelPointer fusedDiffusionSampler() { return model(StyleTTS2Slot::fusedDiffusionSampler); }
    ModelPointer durationPredictor() { return model(StyleTTS2Slot::durationPredictor); }
    ModelPointer fusedF0nHarSource() { return model(StyleTTS2Slot::fusedF0nHarSource); }
    ModelPointer decoderPre() { return model(StyleTTS2Slot::decoderPre); }
    ModelPointer decoderUpsample() { return model(StyleTTS2Slot::decoderUpsample); }

    // The BERT (resp. sampler) model for an utterance of `tokenCount` ids: up to 57 the default
    // slot's, else the model of the bucket resolveBucket gives, fetched and loaded on first use
    // and kept. noBucketAvailable above 256 ids, notInitialized while the default slot (up to
    // 57) or the models folder (above) is unknown; the bucket's download and load errors pass
    // through and leave nothing cached.
    ModelPointer bertModel(std::int64_t tokenCount);
    ModelPointer samplerModel(std::int64_t tokenCount);

    // The smallest bucket of 64, 128 and 256 holding `tokenCount` ids (1 to 64 give 64);
    // StyleTTS2Error::noBucketAvailable(tokenCount) above 256.
    static int resolveBucket(std::int64_t tokenCount);

    // The folder of the default models; notInitialized before loadIfNeeded has found it.
    std::filesystem::path repoDir();

    // Drops the eight models and every bucket model; the models folder stays known.
    void unload();

  private:
    ModelPointer bucketModel(StyleTTS2Slot slot, std::int64_t tokenCount);
    ModelPointer loadModel(const ModelBundle& bundle, const std::filesystem::path& folder,
                           std::string_view file, platform::ml::MLComputeUnits units) const;
    platform::ml::MLComputeUnits unitsFor(platform::ml::MLComputeUnits preferred) const;
    // Runs a fetch with the actor given up.
    void runFetch(const std::function<void()>& fetch);

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_;
    // The eight stage slots; a bucket's model is kept under its slot and bucket.
    ModelStoreSlots<StyleTTS2Slot, std::pair<StyleTTS2Slot, int>> slots_;
    std::optional<std::filesystem::path> directory_;
    platform::ml::MLComputeUnits computeUnits_;
};

}  // namespace sonavex
