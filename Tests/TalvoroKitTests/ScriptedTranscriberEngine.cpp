#include "TalvoroKitTests/ScriptedTranscriberEngine.h"

#include <utility>

namespace talvoro::kit::testing {
namespace {

std::string nameOf(sonavex::AsrModelVersion version) {
    return std::string(sonavex::toString(version));
}

std::string nameOf(sonavex::ParakeetEncoderPrecision precision) {
    return std::string(sonavex::toString(precision));
}

// The folder the scripted engine gives a version: a name, never a place on disk.
std::filesystem::path folderOf(sonavex::AsrModelVersion version) {
    return std::filesystem::path("/scripted/models") / nameOf(version);
}

class ScriptedModels final : public TranscriberEngine::Models {
  public:
    explicit ScriptedModels(sonavex::AsrModelVersion version) : version(version) {}
    const sonavex::AsrModelVersion version;
};

bool isFresh(const sonavex::TdtDecoderState& state, int layers) {
    if (state.lastToken || state.predictorOutput || state.timeJump || !state.hiddenState ||
        !state.cellState) {
        return false;
    }
    for (const auto* array : {state.hiddenState.get(), state.cellState.get()}) {
        if (array->shape().empty() || array->shape().front() != layers) {
            return false;
        }
        for (std::int64_t index = 0; index < array->count(); ++index) {
            if (array->value(index) != 0) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

class ScriptedTranscriberEngine::ScriptedRecognizer final : public TranscriberEngine::Recognizer {
  public:
    ScriptedRecognizer(ScriptedTranscriberEngine& engine, sonavex::AsrModelVersion version)
        : engine_(engine), version_(version) {}

    int decoderLayerCount() override {
        engine_.record("decoderLayerCount " + nameOf(version_));
        return engine_.decoderLayers;
    }

    sonavex::ASRResult transcribe(std::span<const float> samples,
                                  sonavex::TdtDecoderState& decoderState) override {
        engine_.record("transcribe " + nameOf(version_) + " " + std::to_string(samples.size()));
        engine_.recordRecognition({version_, std::vector<float>(samples.begin(), samples.end()),
                                   isFresh(decoderState, engine_.decoderLayers)});
        // Advances the state as a real decoder would, so that a state handed on to the next
        // part would show.
        decoderState.lastToken = 7;
        if (const auto failure = engine_.recognizerFailures.find(version_);
            failure != engine_.recognizerFailures.end()) {
            std::rethrow_exception(failure->second);
        }
        return engine_.recognize(version_, samples);
    }

  private:
    ScriptedTranscriberEngine& engine_;
    const sonavex::AsrModelVersion version_;
};

void ScriptedTranscriberEngine::holdDownload(sonavex::AsrModelVersion version) {
    std::lock_guard lock(mutex_);
    held_.insert(version);
}

void ScriptedTranscriberEngine::releaseDownload(sonavex::AsrModelVersion version) {
    {
        std::lock_guard lock(mutex_);
        held_.erase(version);
    }
    changed_.notify_all();
}

bool ScriptedTranscriberEngine::waitUntilDownloadHeld(sonavex::AsrModelVersion version,
                                                      std::chrono::milliseconds safetyLimit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, safetyLimit, [&] { return waiting_.contains(version); });
}

std::vector<std::string> ScriptedTranscriberEngine::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<RecognitionCall> ScriptedTranscriberEngine::recognitions() const {
    std::lock_guard lock(mutex_);
    return recognitions_;
}

void ScriptedTranscriberEngine::record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

void ScriptedTranscriberEngine::recordRecognition(RecognitionCall call) {
    std::lock_guard lock(mutex_);
    recognitions_.push_back(std::move(call));
}

std::filesystem::path ScriptedTranscriberEngine::defaultModelsDirectory(sonavex::Repo repo) {
    record("defaultModelsDirectory " + std::string(sonavex::folderName(repo)));
    return std::filesystem::path("/scripted/cache") / std::string(sonavex::folderName(repo));
}

bool ScriptedTranscriberEngine::modelsExist(const std::filesystem::path& folder,
                                            sonavex::AsrModelVersion version,
                                            sonavex::ParakeetEncoderPrecision precision) {
    record("modelsExist " + folder.string() + " " + nameOf(version) + " " + nameOf(precision));
    return cached.contains(version);
}

std::filesystem::path ScriptedTranscriberEngine::download(
    sonavex::AsrModelVersion version, sonavex::ParakeetEncoderPrecision precision,
    const sonavex::DownloadProgressHandler& progress) {
    record("download " + nameOf(version) + " " + nameOf(precision));
    {
        std::unique_lock lock(mutex_);
        if (held_.contains(version)) {
            waiting_.insert(version);
            changed_.notify_all();
            changed_.wait(lock, [&] { return !held_.contains(version); });
            waiting_.erase(version);
        }
    }
    if (duringDownload) {
        duringDownload(version);
    }
    for (const auto& value : downloadProgress[version]) {
        progress(value);
    }
    if (const auto failure = downloadFailures.find(version); failure != downloadFailures.end()) {
        std::rethrow_exception(failure->second);
    }
    return folderOf(version);
}

std::shared_ptr<const TranscriberEngine::Models> ScriptedTranscriberEngine::load(
    const std::filesystem::path& folder, sonavex::AsrModelVersion version,
    sonavex::ParakeetEncoderPrecision precision, const sonavex::DownloadProgressHandler& progress) {
    record("load " + folder.string() + " " + nameOf(version) + " " + nameOf(precision));
    for (const auto& value : loadProgress[version]) {
        progress(value);
    }
    if (const auto failure = loadFailures.find(version); failure != loadFailures.end()) {
        std::rethrow_exception(failure->second);
    }
    return std::make_shared<const ScriptedModels>(version);
}

std::shared_ptr<TranscriberEngine::Recognizer> ScriptedTranscriberEngine::makeRecognizer(
    const Models& models) {
    const auto version = dynamic_cast<const ScriptedModels&>(models).version;
    record("makeRecognizer " + nameOf(version));
    if (const auto failure = installFailures.find(version); failure != installFailures.end()) {
        std::rethrow_exception(failure->second);
    }
    return std::make_shared<ScriptedRecognizer>(*this, version);
}

}  // namespace talvoro::kit::testing
