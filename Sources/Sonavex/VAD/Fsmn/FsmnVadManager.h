#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/VAD/Fsmn/FsmnVadModels.h"
#include "Sonavex/VAD/Fsmn/FsmnVadSegment.h"

namespace sonavex {

// The FSMN voice-activity detector: 16 kHz audio is scored in chunks of 488,320 samples
// (about 30.5 s, at most 3,072 frames of 10 ms each), each later chunk starting two frames
// before the frames already scored, and the frames' silence probabilities pass a window vote
// (decideFsmnVadSegments) that gives the speech segments.
//
// An actor: a detection runs serialised on it. Nothing is kept between calls, so a failed call
// leaves it usable. Model and file errors pass through; a model that answers outside its
// contract is ASRError::processingFailed.
class FsmnVadManager {
  public:
    static constexpr std::int64_t chunkSamples = 488320;
    static constexpr std::int64_t samplesPerFrame = 160;
    static constexpr std::int64_t featureWidth = 400;
    // The scorer's input lengths, in frames.
    static constexpr std::int64_t paddedFrameCounts[] = {512, 1024, 2048, 3072};

    explicit FsmnVadManager(FsmnVadModels models);

    FsmnVadManager(const FsmnVadManager&) = delete;
    FsmnVadManager& operator=(const FsmnVadManager&) = delete;

    // FsmnVadModels::downloadAndLoad, and a manager around the models.
    static std::unique_ptr<FsmnVadManager> load(
        const DownloadProgressHandler& progressHandler = {});

    // An audio file, read and converted to 16 kHz mono first.
    std::vector<FsmnVadSegment> detect(const std::filesystem::path& audioURL);
    // 16 kHz mono samples.
    std::vector<FsmnVadSegment> detect(std::span<const float> audio);

  private:
    std::vector<float> silenceProbabilities(std::span<const float> audio);
    std::vector<float> chunkSilence(std::span<const float> chunk);

    platform::concurrency::ActorExecutor executor_;
    const FsmnVadModels models_;
};

}  // namespace sonavex
