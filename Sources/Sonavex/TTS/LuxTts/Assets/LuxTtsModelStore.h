#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/TTS/LuxTts/Tokenizer/LuxTtsTokenizer.h"

namespace sonavex {

// The LuxTTS models of one variant ("gpu" or "ane"): the text encoder and flow-matching decoder
// of the variant's folder, the phoneme tokenizer of "tokens.txt", and the two shared vocoders,
// each loaded on first use. Files come through LuxTtsResourceDownloader into
// <base>/luxtts, base being the caller's folder or the synthesis cache root's "Models".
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
    std::shared_ptr<platform::ml::MLModel> loadModel(const std::filesystem::path& repoDir,
                                                     std::string_view fileName,
                                                     platform::ml::MLComputeUnits units) const;

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_;
    std::optional<std::filesystem::path> directory_;
    std::optional<platform::ml::MLComputeUnits> computeUnitsOverride_;
    std::string variant_;
    std::optional<std::filesystem::path> repoDirectory_;
    std::shared_ptr<platform::ml::MLModel> textEncoder_;
    std::shared_ptr<platform::ml::MLModel> fmDecoder_;
    std::map<int, std::shared_ptr<platform::ml::MLModel>> vocoders_;
    std::shared_ptr<const LuxTtsTokenizer> tokenizer_;
};

}  // namespace sonavex
