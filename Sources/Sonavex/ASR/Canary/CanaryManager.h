#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Sonavex/ASR/Canary/CanaryModels.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// The Canary encoder-decoder recognizer: 16 kHz mono samples are decoded in windows of 15 s
// (CanaryWindowDecoder) started every 12 s, and the token streams of successive windows are
// joined where they share a run of at least 4 tokens (mergeTokenStreams over 32 tokens); the
// text is made once, at the end (canaryText).
//
// An actor: each transcription runs serialised on it; nothing survives from one call to the
// next. Model and file errors pass through; a failure in any window ends the whole call.
class CanaryManager {
  public:
    // The prompt must hold at least one token: std::invalid_argument otherwise.
    CanaryManager(CanaryModels models, std::vector<std::int32_t> prompt);

    CanaryManager(const CanaryManager&) = delete;
    CanaryManager& operator=(const CanaryManager&) = delete;

    // CanaryModels::downloadAndLoad, and a manager with the English transcription prompt.
    static std::unique_ptr<CanaryManager> load(CanaryPrecision precision,
                                               const DownloadProgressHandler& progressHandler = {});

    std::string transcribe(std::span<const float> audio);
    // An audio file, read and converted to 16 kHz mono first; the converter's errors pass on.
    std::string transcribe(const std::filesystem::path& audioURL);

    const std::vector<std::int32_t>& prompt() const { return prompt_; }

  private:
    platform::concurrency::ActorExecutor executor_;
    const CanaryModels models_;
    const std::vector<std::int32_t> prompt_;
};

}  // namespace sonavex
