#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModel.h"
#include "Sonavex/Enhancement/DoveTone/DovetoneConfig.h"
#include "Sonavex/Enhancement/DoveTone/DovetoneStream.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// Echo cancellation and noise suppression: one model, chosen by the configuration's variant
// and call size, enhances a 16 kHz microphone signal against the far-end reference (what the
// loudspeaker played). Whole buffers and files come back enhanced, as many samples as went in;
// streams (DovetoneStream) serve incremental use.
//
// An actor. Each whole-buffer call runs on a stream of its own and lets other calls in while
// that stream works, so several may be under way at once, sharing only the loaded model.
class DovetoneManager {
  public:
    static constexpr std::int64_t sampleRate = 16000;
    static constexpr std::int64_t hopSize = 256;
    static constexpr std::int64_t outputDelaySamples = DovetoneStream::outputDelaySamples;

    // Downloads the configuration's model when missing and loads it through the model hub,
    // from "Sonavex/Models" in the Application Support folder; the hub's errors pass through.
    explicit DovetoneManager(DovetoneConfig config,
                             const DownloadProgressHandler& progressHandler = {});
    // Loads the configuration's compiled model from the folder. Throws
    // DovetoneError::modelLoadingFailed with the path and the cause.
    DovetoneManager(DovetoneConfig config, const std::filesystem::path& modelDirectory);
    // Around a model already loaded, unchecked; null leaves the manager without one.
    DovetoneManager(DovetoneConfig config, std::shared_ptr<platform::ml::MLModel> model);

    DovetoneManager(const DovetoneManager&) = delete;
    DovetoneManager& operator=(const DovetoneManager&) = delete;

    bool isAvailable();
    const DovetoneConfig& config() const { return config_; }

    // The enhanced microphone, sample for sample. Throws DovetoneError::notInitialized without
    // a model, the stream's errors for a model that breaks its contract or fails, and
    // DovetoneError::lengthMismatch before any model call when the lengths differ.
    std::vector<float> process(std::span<const float> mic, std::span<const float> reference);
    // The same against silence: noise suppression alone.
    std::vector<float> process(std::span<const float> mic);
    // Two audio files, converted to 16 kHz mono; the reference is cut or padded with zeros to
    // the microphone's length, and is silence when there is none. The converter's errors pass
    // through.
    std::vector<float> process(const std::filesystem::path& micURL,
                               const std::optional<std::filesystem::path>& referenceURL);

    // A new stream on the model with the configuration's call size, for the caller to keep.
    std::unique_ptr<DovetoneStream> makeStream();

  private:
    std::shared_ptr<platform::ml::MLModel> loadedModel();

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_{"DovetoneManager"};
    const DovetoneConfig config_;
    AudioConverter audioConverter_;
    std::shared_ptr<platform::ml::MLModel> model_;
};

}  // namespace sonavex
