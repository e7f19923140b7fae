#pragma once

#include <filesystem>
#include <memory>
#include <span>

#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelVersion.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderState.h"
#include "Sonavex/ParakeetEncoderPrecision.h"
#include "Sonavex/Repo.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace talvoro::kit {

// The engine as the transcriber reaches it, and nothing more of it: the road of a dictation
// model from the model cache to an installed recognizer, and the recognizer's calls for one
// part. The engine's own form (SonavexTranscriberEngine) makes exactly the engine call each
// member names; tests put a scripted engine in its place.
//
// Any member may take as long as the engine works and may throw the engine's errors, which the
// transcriber hands on unchanged. The transcriber calls the waiting members (download, load,
// makeRecognizer and the recognizer's) with its actor released, so that they may run while
// another call of the transcriber proceeds.
class TranscriberEngine {
  public:
    // A loaded model bundle, handed back unopened to makeRecognizer.
    class Models {
      public:
        virtual ~Models() = default;
    };

    // An installed batch recognizer. Its calls run one at a time, as the engine's actor does.
    class Recognizer {
      public:
        virtual ~Recognizer() = default;
        // The decoder layers of the installed models (AsrManager::decoderLayerCount).
        virtual int decoderLayerCount() = 0;
        // 16 kHz mono samples to a result, advancing `decoderState`, with no language hint
        // (AsrManager::transcribe).
        virtual sonavex::ASRResult transcribe(std::span<const float> samples,
                                              sonavex::TdtDecoderState& decoderState) = 0;
    };

    virtual ~TranscriberEngine() = default;

    // The repository's folder in the engine's default models folder; computed only
    // (MLModelConfigurationUtils::defaultModelsDirectory).
    virtual std::filesystem::path defaultModelsDirectory(sonavex::Repo repo) = 0;
    // Whether the version's model files exist at the folder (AsrModels::modelsExist).
    virtual bool modelsExist(const std::filesystem::path& folder, sonavex::AsrModelVersion version,
                             sonavex::ParakeetEncoderPrecision precision) = 0;
    // Fetches what the version's default cache folder lacks, not forced, reporting to
    // `progress` from any thread, and returns the model folder (AsrModels::download).
    virtual std::filesystem::path download(sonavex::AsrModelVersion version,
                                           sonavex::ParakeetEncoderPrecision precision,
                                           const sonavex::DownloadProgressHandler& progress) = 0;
    // Loads the version's models from the folder with the engine's default configuration and
    // encoder compute units, reporting to `progress` (AsrModels::load).
    virtual std::shared_ptr<const Models> load(
        const std::filesystem::path& folder, sonavex::AsrModelVersion version,
        sonavex::ParakeetEncoderPrecision precision,
        const sonavex::DownloadProgressHandler& progress) = 0;
    // A recognizer with the default settings, without models, then given these
    // (AsrManager::make with ASRConfig's defaults, then AsrManager::loadModels).
    virtual std::shared_ptr<Recognizer> makeRecognizer(const Models& models) = 0;
};

}  // namespace talvoro::kit
