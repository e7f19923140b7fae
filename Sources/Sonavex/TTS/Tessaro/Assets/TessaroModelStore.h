#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/Shared/ModelStoreSlots.h"
#include "Sonavex/TTS/Tessaro/Assets/TessaroVariant.h"

namespace sonavex {

// The Tessaro models of one variant: the encoder, loaded up front, and one synthesizer per
// frame bucket, each loaded when a chunk first needs it and kept until unload. Every model
// runs on the store's compute units. The files come from TessaroResourceDownloader's bundle,
// each load through the hub's recovery: a model in place whose content no runtime reads has
// the folder fetched again once (a bucket's load fetches only then).
//
// An actor: calls run one at a time. loadIfNeeded gives the actor up while it checks or
// downloads the files, so a second loadIfNeeded may do the same meanwhile; a bucket load runs
// inside the actor, so one bucket is never loaded twice.
class TessaroModelStore {
  public:
    struct BucketModel {
        std::shared_ptr<platform::ml::MLModel> model;
        // The bucket's frame length, which the model's latent has.
        std::int64_t bucket = 0;
    };

    // Loads nothing. No folder: the synthesis cache root's "Models".
    TessaroModelStore(TessaroVariant variant, std::optional<std::filesystem::path> directory,
                      platform::ml::MLComputeUnits computeUnits);
    TessaroModelStore(const TessaroModelStore&) = delete;
    TessaroModelStore& operator=(const TessaroModelStore&) = delete;

    // Returns at once when the encoder is loaded. Otherwise makes sure the files are on disk
    // (the downloader's errors pass through), remembers the model folder, and loads
    // "encoder.mlmodelc": TessaroError modelFileNotFound(file name) when it is absent,
    // corruptedModel(file name, reason) when the runtime refuses it (after one recovery when
    // its files are damaged). A failed load keeps the folder, and the next call checks and
    // loads again.
    void loadIfNeeded();

    // The loaded encoder; TessaroError notInitialized otherwise.
    std::shared_ptr<platform::ml::MLModel> encoder();

    // The synthesizer of the smallest bucket holding `frames`, loaded on first use from the
    // model folder. TessaroError durationOverflow(frames, 2048) beyond the largest bucket,
    // before anything is loaded; notInitialized when no folder was ever set; the load's
    // modelFileNotFound or corruptedModel, after which the other buckets stay usable.
    BucketModel synthesizer(std::int64_t frames);

    // Drops the encoder and every bucket model. The model folder stays, so buckets load again
    // on request, while encoder() fails until loadIfNeeded runs again.
    void unload();

  private:
    // The part one load fills; the frame buckets' synthesizers load on first use.
    enum class Slot { encoder };

    platform::ml::MLModelConfiguration configuration() const;
    // Runs a fetch with the actor given up.
    void runFetch(const std::function<void()>& fetch);

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_;
    TessaroVariant variant_;
    std::optional<std::filesystem::path> directory_;
    platform::ml::MLComputeUnits computeUnits_;
    ModelStoreSlots<Slot> slots_{{Slot::encoder}};
};

}  // namespace sonavex
