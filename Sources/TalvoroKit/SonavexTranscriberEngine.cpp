/*
 * Carries out the transcriber's engine calls, choosing by the model form fixed at construction
 * whether files are checked, downloaded and loaded as ONNX exports or as compiled models. Loading
 * wraps the engine's own models in a class private to this file and hands it out as its base type.
 * The recognizer and the boosting session are made later by casting that base back, so models must
 * be loaded here before either can be made. From loading on, both forms take the same path.
 */
#include "TalvoroKit/SonavexTranscriberEngine.h"

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Sonavex/ASR/Parakeet/AsrModelsError.h"
#include "Sonavex/ASR/Parakeet/OnnxExports/ParakeetExportModels.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModels.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/VocabularyBoostingSession.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrManager.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace talvoro::kit {
namespace {

// Carries the transducer models through the opaque base type; makeRecognizer casts back to this
// class to reach them.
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
        // The manager takes a vector, so the samples are copied on each call and the caller's
        // buffer is only read. The decoder state remains the caller's object; nothing of it is
        // kept here.
        return manager_->transcribe(std::vector<float>(samples.begin(), samples.end()),
                                    decoderState, std::nullopt);
    }

  private:
    std::shared_ptr<sonavex::AsrManager> manager_;
};

// A type apart from LoadedModels, so that the cast in makeBoostingSession can tell which kind of
// models it was given.
class LoadedCtcModels final : public TranscriberEngine::SpottingModels {
  public:
    explicit LoadedCtcModels(sonavex::CtcModels models) : models(std::move(models)) {}
    const sonavex::CtcModels models;
};

class EngineBoostingSession final : public TranscriberEngine::BoostingSession {
  public:
    explicit EngineBoostingSession(sonavex::VocabularyBoostingSession session)
        : session_(std::move(session)) {}

    std::optional<sonavex::VocabularyRescorerRecords::RescoreOutput> rescore(
        std::string_view text, std::span<const sonavex::TokenTiming> tokenTimings,
        std::span<const float> audioSamples) override {
        return session_.rescore(text, tokenTimings, audioSamples);
    }

  private:
    const sonavex::VocabularyBoostingSession session_;
};

}  // namespace

std::filesystem::path SonavexTranscriberEngine::defaultModelsDirectory(sonavex::Repo repo) {
    return sonavex::MLModelConfigurationUtils::defaultModelsDirectory(repo);
}

sonavex::ParakeetOnnxExport SonavexTranscriberEngine::exportFor(sonavex::AsrModelVersion version) {
    const auto found = sonavex::onnxExport(version);
    // Turns a missing export into an exception for callers that cannot go on without one, which is
    // why modelsExist makes the lookup itself.
    if (!found) {
        throw sonavex::AsrModelsError::loadingFailed("no ONNX export stands for " +
                                                     std::string(sonavex::toString(version)));
    }
    return *found;
}

bool SonavexTranscriberEngine::modelsExist(const std::filesystem::path& folder,
                                           sonavex::AsrModelVersion version,
                                           sonavex::ParakeetEncoderPrecision precision) {
    // A version without an export answers false here instead of throwing. The precision matters
    // only to the compiled form, as an export is picked by version alone.
    if (form_ == ModelForm::onnxExports) {
        const auto found = sonavex::onnxExport(version);
        return found && sonavex::ParakeetExportModels::filesExist(folder, *found);
    }
    return sonavex::AsrModels::modelsExist(folder, version, precision);
}

std::filesystem::path SonavexTranscriberEngine::download(
    sonavex::AsrModelVersion version, sonavex::ParakeetEncoderPrecision precision,
    const sonavex::DownloadProgressHandler& progress) {
    if (form_ == ModelForm::onnxExports) {
        return sonavex::ParakeetExportModels::download(exportFor(version), std::nullopt, progress);
    }
    return sonavex::AsrModels::download(std::nullopt, false, version, precision, progress);
}

std::shared_ptr<const TranscriberEngine::Models> SonavexTranscriberEngine::load(
    const std::filesystem::path& folder, sonavex::AsrModelVersion version,
    sonavex::ParakeetEncoderPrecision precision, const sonavex::DownloadProgressHandler& progress) {
    if (form_ == ModelForm::onnxExports) {
        // Either form ends in the same wrapper, so makeRecognizer needs no branch on the form.
        return std::make_shared<const LoadedModels>(
            sonavex::ParakeetExportModels::loadTransducer(folder, version, progress));
    }
    return std::make_shared<const LoadedModels>(
        sonavex::AsrModels::load(folder, std::nullopt, version, precision, std::nullopt, progress));
}

std::shared_ptr<TranscriberEngine::Recognizer> SonavexTranscriberEngine::makeRecognizer(
    const Models& models) {
    // The pointer form of the cast gives null for a foreign class, which becomes the exception
    // below. The check is on the type, not the instance: models loaded by another
    // SonavexTranscriberEngine are accepted.
    const auto* loaded = dynamic_cast<const LoadedModels*>(&models);
    if (loaded == nullptr) {
        throw std::invalid_argument("models loaded by another engine");
    }
    auto manager = sonavex::AsrManager::make(sonavex::ASRConfig());
    // Each call makes its own manager and loads it before wrapping it, so if loading throws, no
    // recognizer without models reaches the caller.
    manager->loadModels(loaded->models);
    return std::make_shared<InstalledRecognizer>(std::move(manager));
}

std::filesystem::path SonavexTranscriberEngine::downloadCtcModels(
    sonavex::CtcModelVariant variant) {
    // The one CTC export stands for the spotter here, whichever variant is asked for.
    if (form_ == ModelForm::onnxExports) {
        return sonavex::ParakeetExportModels::download(sonavex::ctcOnnxExport(), std::nullopt, {});
    }
    return sonavex::CtcModels::download(std::nullopt, variant, false);
}

std::shared_ptr<const TranscriberEngine::SpottingModels> SonavexTranscriberEngine::loadCtcModels(
    const std::filesystem::path& folder, sonavex::CtcModelVariant variant) {
    // The variant is ignored for the exports, matching downloadCtcModels, which fetches the same
    // export for each variant.
    if (form_ == ModelForm::onnxExports) {
        return std::make_shared<const LoadedCtcModels>(
            sonavex::ParakeetExportModels::loadCtc(folder, {}));
    }
    return std::make_shared<const LoadedCtcModels>(sonavex::CtcModels::load(folder, variant));
}

std::shared_ptr<TranscriberEngine::BoostingSession> SonavexTranscriberEngine::makeBoostingSession(
    sonavex::CustomVocabularyContext vocabulary, const SpottingModels& models,
    const sonavex::VocabularyRescorerConfig& config) {
    const auto* loaded = dynamic_cast<const LoadedCtcModels*>(&models);
    if (loaded == nullptr) {
        throw std::invalid_argument("CTC models loaded by another engine");
    }
    // The vocabulary is taken by value and moved on into the session, while the loaded models are
    // const and can serve further sessions.
    return std::make_shared<EngineBoostingSession>(
        sonavex::VocabularyBoostingSession(std::move(vocabulary), loaded->models, config));
}

}  // namespace talvoro::kit
