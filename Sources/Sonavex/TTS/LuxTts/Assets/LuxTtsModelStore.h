#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/Shared/ModelBundle.h"
#include "Sonavex/TTS/LuxTts/Tokenizer/LuxTtsTokenizer.h"
#include "Sonavex/TTS/Shared/ModelStoreSlots.h"

namespace sonavex {

// The LuxTTS models of one variant ("gpu" or "ane"): the text encoder and flow-matching decoder
// of the variant's folder, the phoneme tokenizer of "tokens.txt", and the two shared vocoders,
// each loaded on first use. Files come through LuxTtsResourceDownloader into
// <base>/luxtts, base being the caller's folder or the synthesis cache root's "Models"; each
// load goes through the hub's recovery, so a model in place whose content no runtime reads has
// the folder fetched again once (a vocoder's load fetches only then).
//
// Compute units: the override for every model when given; else the encoder and decoder run on
// CPU and Neural Engine for the variant "ane" (exactly) and on CPU and GPU for any other, the
// vocoders on CPU and GPU for both.
//
// An actor: calls run one at a time, and a load gives the actor up while it downloads, so a
// second caller may enter meanwhile. Loaded models are used outside it.
class LuxTtsModelStore {
  public:
    // Loads nothing.
    LuxTtsModelStore(std::optional<std::filesystem::path> directory, std::string variant,
                     std::optional<platform::ml::MLComputeUnits> computeUnitsOverride);
    LuxTtsModelStore(const LuxTtsModelStore&) = delete;
    LuxTtsModelStore& operator=(const LuxTtsModelStore&) = delete;

    // Returns at once when the encoder, the decoder and the tokenizer are all loaded.
    // Otherwise brings the files (LuxTtsResourceDownloader::ensureModels; its errors pass
    // through), then loads the encoder, the decoder and the tokenizer in that order; they are
    // kept only when all three load, so a failure leaves the store not loaded
    // (modelFileNotFound with the relative path when absent, corruptedModel when the runtime
    // refuses it, the tokenizer's own error).
    void loadIfNeeded(const DownloadProgressHandler& progressHandler = {});

    // The loaded model or tokenizer; LuxTtsError notInitialized when absent.
    std::shared_ptr<platform::ml::MLModel> textEncoder();
    std::shared_ptr<platform::ml::MLModel> fmDecoder();
    std::shared_ptr<const LuxTtsTokenizer> tokenizer();

    // The vocoder of a frame bucket: "vocoder/Vocoder282.mlmodelc" for 282, Vocoder555 for any
    // other bucket, loaded on first use and kept under the bucket asked for. notInitialized
    // before the files were brought; a failed load leaves the cache unchanged.
    std::shared_ptr<platform::ml::MLModel> vocoder(int bucket);

    // Forgets the models and the tokenizer; the repository folder stays known, so vocoders can
    // load again while the encoder reports notInitialized.
    void unload();

  private:
    // The parts one load fills, in order; the vocoders load on first use.
    enum class Slot { textEncoder, fmDecoder, tokenizer };

    // The model at `file` of the folder through the bundle, logged once loaded.
    std::shared_ptr<platform::ml::MLModel> loadModel(const ModelBundle& bundle,
                                                     const std::filesystem::path& repoDir,
                                                     std::string_view fileName,
                                                     platform::ml::MLComputeUnits units) const;

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_;
    std::optional<std::filesystem::path> directory_;
    std::optional<platform::ml::MLComputeUnits> computeUnitsOverride_;
    std::string variant_;
    ModelStoreSlots<Slot, int> slots_{{Slot::textEncoder, Slot::fmDecoder, Slot::tokenizer}};
};

}  // namespace sonavex
