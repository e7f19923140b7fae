#pragma once

#include "Sonavex/ASR/Parakeet/OnnxExports/ParakeetOnnxExports.h"
#include "TalvoroKit/TranscriberEngine.h"

namespace talvoro::kit {

// The transcriber's engine calls made on the engine itself.
//
// On this platform the dictation models and the keyword spotter run from their public ONNX
// exports (ParakeetExportModels): the default. Models in the compiled form the engine's
// recognizer was made for (AsrModels, CtcModels) run only as programmatic stand-ins, which the
// tests of what lies above the engine use.
class SonavexTranscriberEngine final : public TranscriberEngine {
  public:
    enum class ModelForm { onnxExports, compiledModels };

    explicit SonavexTranscriberEngine(ModelForm form = ModelForm::onnxExports) : form_(form) {}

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

  private:
    // The export standing for the version; AsrModelsError loadingFailed when none does.
    static sonavex::ParakeetOnnxExport exportFor(sonavex::AsrModelVersion version);

    const ModelForm form_;
};

}  // namespace talvoro::kit
