#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/ModelBundle.h"
#include "Sonavex/TTS/Shared/ModelStoreSlots.h"
#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3Config.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Constants.h"

namespace sonavex {

// The four Supertonic-3 models and "tts.json" of one repository folder (see
// Supertonic3ResourceDownloader). The text encoder, duration predictor and vocoder run on the
// store's compute units; the vector estimator as its variant asks: the half-precision one on
// the store's units, a dynamic quantized one on the CPU (CPU only) or CPU and GPU, and the
// Neural Engine ones, one per fixed latent length 128, 256 and 512, each loaded on first use on
// the CPU (CPU only) or CPU and Neural Engine. Every load goes through the hub's recovery, so a
// model in place whose content no runtime reads has the folder fetched again once (a bucket's
// load fetches only then).
//
// An actor: calls run one at a time, and a load gives the actor up while it downloads. The
// folder and the configuration survive unload.
class Supertonic3ModelStore {
  public:
    struct VectorEstimatorChoice {
        std::shared_ptr<platform::ml::MLModel> model;
        // The latent length the model runs at: the asked one, or its bucket.
        std::int64_t paddedLength = 0;
    };

    // Loads nothing.
    Supertonic3ModelStore(std::optional<std::filesystem::path> directory,
                          platform::ml::MLComputeUnits computeUnits,
                          Supertonic3VectorEstimator vectorEstimator);
    Supertonic3ModelStore(const Supertonic3ModelStore&) = delete;
    Supertonic3ModelStore& operator=(const Supertonic3ModelStore&) = delete;

    // The loaded configuration; the defaults until a readable "tts.json" was loaded.
    Supertonic3Config config();

    // Returns at once when every model the variant loads here is loaded (the three shared ones,
    // and the vector estimator unless it is bucketed). Otherwise brings the files
    // (Supertonic3ResourceDownloader::ensureModels), reads "tts.json" (unreadable or out of
    // range: a warning and the defaults; missing: the defaults), then loads the text encoder,
    // the duration predictor and the vocoder, each kept as soon as it loads, and the vector
    // estimator unless bucketed. Supertonic3Error modelFileNotFound(relative name) for a
    // missing model, corruptedModel(name, reason) for one the runtime refuses.
    void loadIfNeeded();

    // The loaded model; Supertonic3Error notInitialized otherwise.
    std::shared_ptr<platform::ml::MLModel> textEncoder();
    std::shared_ptr<platform::ml::MLModel> durationPredictor();
    std::shared_ptr<platform::ml::MLModel> vocoder();

    // The vector estimator for a latent of `latentLength` frames. Dynamic variants: the loaded
    // model at that length (notInitialized when none). Bucketed: the first of 128, 256, 512 at
    // least that long, loaded on first use and kept; longer latents fail with inferenceFailed
    // ("vector_estimator", "latent length <n> exceeds largest ANE bucket 512; use a dynamic
    // VectorEstimator"); a failed load changes nothing.
    VectorEstimatorChoice vectorEstimator(std::int64_t latentLength);

    // The repository folder and its "unicode_indexer.json"; notInitialized before a load.
    std::filesystem::path repoDir();
    std::filesystem::path unicodeIndexerURL();

    // Drops every model; the folder and the configuration stay.
    void unload();

  private:
    // The parts one load fills, in order; the Neural Engine vector estimators load on first
    // use instead of the vector estimator's slot.
    enum class Slot { textEncoder, durationPredictor, vocoder, vectorEstimator };

    // The three shared models, and the vector estimator unless bucketed.
    static std::vector<Slot> declaredSlots(const Supertonic3VectorEstimator& option);

    void readConfig(const std::filesystem::path& folder);
    std::shared_ptr<platform::ml::MLModel> loadModel(const ModelBundle& bundle,
                                                     const std::filesystem::path& repoDir,
                                                     const std::string& fileName,
                                                     platform::ml::MLComputeUnits units) const;
    platform::ml::MLComputeUnits dynamicEstimatorUnits() const;
    platform::ml::MLComputeUnits bucketUnits() const;
    // The model of a slot; notInitialized while it is empty.
    std::shared_ptr<platform::ml::MLModel> slotModel(Slot slot) const;
    // Runs a fetch with the actor given up.
    void runFetch(const std::function<void()>& fetch);

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_;
    std::optional<std::filesystem::path> directory_;
    platform::ml::MLComputeUnits computeUnits_;
    Supertonic3VectorEstimator veOption_;
    ModelStoreSlots<Slot> slots_;
    Supertonic3Config config_;
};

}  // namespace sonavex
