/*
 * Obtains one model, from the hub, a folder or the caller, and runs whole buffers or files through
 * a DovetoneStream. The one-signal and file forms of process both prepare a reference as long as
 * the microphone signal and end in the two-signal form. The executor guards the shared members,
 * while each call's audio state lives in its own stream.
 */
#include "Sonavex/Enhancement/DoveTone/DovetoneManager.h"

#include <string>

#include "Platform/Errors/Error.h"
#include "Platform/System/StandardFolders.h"
#include "Platform/Text/NumberFormatting.h"
#include "Platform/Time/ElapsedTime.h"
#include "Sonavex/Enhancement/DoveTone/DovetoneError.h"
#include "Sonavex/ModelNames/ModelNamesVadAndEnhancement.h"
#include "Sonavex/Shared/Download/ModelHub.h"

namespace sonavex {

DovetoneManager::DovetoneManager(DovetoneConfig config,
                                 const DownloadProgressHandler& progressHandler)
    : config_(config) {
    // Taken before the hub is called, so the logged time includes any download.
    const auto start = platform::time::now();
    const std::string file = ModelNames::DoveTone::modelFile(config_.variant, config_.chunk);
    const auto models = ModelHub::loadModels(
        Repo::doveTone, {file},
        platform::system::applicationSupportDirectory() / "Sonavex" / "Models",
        config_.computeUnits, ModelNames::DoveTone::variantKey(config_.variant, config_.chunk),
        DownloadConfig{}, progressHandler);
    const auto found = models.find(file);
    // An absent entry and a null model are treated alike, so this constructor never leaves a
    // manager without a model.
    if (found == models.end() || !found->second) {
        throw DovetoneError::modelLoadingFailed(file + " missing after download");
    }
    model_ = found->second;
    const double seconds = platform::time::secondsSince(start);
    logger_.info("DoveTone " + std::string(toString(config_.variant)) + "/" +
                 std::string(toString(config_.chunk)) + " loaded in " +
                 platform::text::fixedDecimal(seconds, 2) + "s");
}

DovetoneManager::DovetoneManager(DovetoneConfig config, const std::filesystem::path& modelDirectory)
    : config_(config) {
    const auto url =
        modelDirectory / ModelNames::DoveTone::modelFile(config_.variant, config_.chunk);
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = config_.computeUnits;
    // Whatever is thrown, of any type, leaves as modelLoadingFailed; the cause has to be read
    // inside the handler, while the exception is still current.
    try {
        model_ = platform::ml::MLModel::load(url, configuration);
    } catch (...) {
        throw DovetoneError::modelLoadingFailed(
            url.string() + ": " +
            platform::Error::from(std::current_exception()).localizedDescription());
    }
}

DovetoneManager::DovetoneManager(DovetoneConfig config,
                                 std::shared_ptr<platform::ml::MLModel> model)
    : config_(config), model_(std::move(model)) {}

bool DovetoneManager::isAvailable() {
    return executor_.isolated([&] { return model_ != nullptr; });
}

// Process calls this while already isolated, so the executor has to allow nested entry. The shared
// pointer lets a stream keep the model beyond the manager's own lifetime.
std::shared_ptr<platform::ml::MLModel> DovetoneManager::loadedModel() {
    return executor_.isolated([&] {
        if (!model_) {
            throw DovetoneError::notInitialized();
        }
        return model_;
    });
}

std::vector<float> DovetoneManager::process(std::span<const float> mic,
                                            std::span<const float> reference) {
    return executor_.isolated([&] {
        // A new stream for each call keeps one recording's history out of the next. The model is
        // looked up first, so a missing model is reported before differing lengths.
        DovetoneStream stream(loadedModel(), samplesPerCall(config_.chunk));
        // The stream works with the manager let go, so that other calls may run meanwhile.
        return executor_.suspendIsolation([&] {
            // Flush must follow enhance: it hands over the end of the signal that the stream's
            // delay still holds back. The two spans are read outside isolation, so the caller's
            // arrays must stay unchanged until the call returns.
            auto enhanced = stream.enhance(mic, reference);
            const auto tail = stream.flush();
            enhanced.reserve(mic.size());
            enhanced.insert(enhanced.end(), tail.begin(), tail.end());
            return enhanced;
        });
    });
}

std::vector<float> DovetoneManager::process(std::span<const float> mic) {
    // As long as the microphone signal, because the two-signal form rejects differing lengths.
    const std::vector<float> silence(mic.size(), 0.0f);
    return process(mic, silence);
}

std::vector<float> DovetoneManager::process(
    const std::filesystem::path& micURL, const std::optional<std::filesystem::path>& referenceURL) {
    // Files are converted under isolation because the calls share one converter; isolation is let
    // go only once the stream starts.
    return executor_.isolated([&] {
        const auto mic = audioConverter_.resampleAudioFile(micURL);
        auto reference =
            referenceURL ? audioConverter_.resampleAudioFile(*referenceURL) : std::vector<float>();
        // For 48000 microphone samples, a reference of 40000 gains 8000 zeros and one of 50000
        // loses its last 2000.
        reference.resize(mic.size(), 0.0f);
        return process(mic, reference);
    });
}

std::unique_ptr<DovetoneStream> DovetoneManager::makeStream() {
    // The stream's later calls do not pass through this executor, so they neither block the
    // manager nor are put in order by it.
    return std::make_unique<DovetoneStream>(loadedModel(), samplesPerCall(config_.chunk));
}

}  // namespace sonavex
