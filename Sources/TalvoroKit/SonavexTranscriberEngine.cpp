#include "TalvoroKit/SonavexTranscriberEngine.h"

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrManager.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace talvoro::kit {
namespace {

class LoadedModels final : public TranscriberEngine::Models {
  public:
    explicit LoadedModels(sonavex::AsrModels models) : models(std::move(models)) {}
    const sonavex::AsrModels models;
};

class InstalledRecognizer final : public TranscriberEngine::Recognizer {
  public:
    explicit InstalledRecognizer(std::shared_ptr<sonavex::AsrManager> manager)
        : manager_(std::move(manager)) {}

    int decoderLayerCount() override { return manager_->decoderLayerCount(); }

    sonavex::ASRResult transcribe(std::span<const float> samples,
                                  sonavex::TdtDecoderState& decoderState) override {
        return manager_->transcribe(std::vector<float>(samples.begin(), samples.end()),
                                    decoderState, std::nullopt);
    }

  private:
    std::shared_ptr<sonavex::AsrManager> manager_;
};

}  // namespace

std::filesystem::path SonavexTranscriberEngine::defaultModelsDirectory(sonavex::Repo repo) {
    return sonavex::MLModelConfigurationUtils::defaultModelsDirectory(repo);
}

bool SonavexTranscriberEngine::modelsExist(const std::filesystem::path& folder,
                                           sonavex::AsrModelVersion version,
                                           sonavex::ParakeetEncoderPrecision precision) {
    return sonavex::AsrModels::modelsExist(folder, version, precision);
}

std::filesystem::path SonavexTranscriberEngine::download(
    sonavex::AsrModelVersion version, sonavex::ParakeetEncoderPrecision precision,
    const sonavex::DownloadProgressHandler& progress) {
    return sonavex::AsrModels::download(std::nullopt, false, version, precision, progress);
}

std::shared_ptr<const TranscriberEngine::Models> SonavexTranscriberEngine::load(
    const std::filesystem::path& folder, sonavex::AsrModelVersion version,
    sonavex::ParakeetEncoderPrecision precision, const sonavex::DownloadProgressHandler& progress) {
    return std::make_shared<const LoadedModels>(
        sonavex::AsrModels::load(folder, std::nullopt, version, precision, std::nullopt, progress));
}

std::shared_ptr<TranscriberEngine::Recognizer> SonavexTranscriberEngine::makeRecognizer(
    const Models& models) {
    const auto* loaded = dynamic_cast<const LoadedModels*>(&models);
    if (loaded == nullptr) {
        throw std::invalid_argument("models loaded by another engine");
    }
    auto manager = sonavex::AsrManager::make(sonavex::ASRConfig());
    manager->loadModels(loaded->models);
    return std::make_shared<InstalledRecognizer>(std::move(manager));
}

}  // namespace talvoro::kit
