#pragma once

#include "TalvoroKit/TranscriberEngine.h"

namespace talvoro::kit {

// The transcriber's engine calls made on the engine itself.
class SonavexTranscriberEngine final : public TranscriberEngine {
  public:
    std::filesystem::path defaultModelsDirectory(sonavex::Repo repo) override;
    bool modelsExist(const std::filesystem::path& folder, sonavex::AsrModelVersion version,
                     sonavex::ParakeetEncoderPrecision precision) override;
    std::filesystem::path download(sonavex::AsrModelVersion version,
                                   sonavex::ParakeetEncoderPrecision precision,
                                   const sonavex::DownloadProgressHandler& progress) override;
    std::shared_ptr<const Models> load(const std::filesystem::path& folder,
                                       sonavex::AsrModelVersion version,
                                       sonavex::ParakeetEncoderPrecision precision,
                                       const sonavex::DownloadProgressHandler& progress) override;
    std::shared_ptr<Recognizer> makeRecognizer(const Models& models) override;
    std::filesystem::path downloadCtcModels(sonavex::CtcModelVariant variant) override;
    std::shared_ptr<const SpottingModels> loadCtcModels(const std::filesystem::path& folder,
                                                        sonavex::CtcModelVariant variant) override;
    std::shared_ptr<BoostingSession> makeBoostingSession(
        sonavex::CustomVocabularyContext vocabulary, const SpottingModels& models,
        const sonavex::VocabularyRescorerConfig& config) override;
};

}  // namespace talvoro::kit
