#pragma once

#include <functional>
#include <memory>

#include "Platform/Log/Signpost.h"
#include "Platform/ML/MLModel.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerConfig.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerTypes.h"
#include "Sonavex/Shared/ANEMemoryOptimizer.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// Whether a chunk handler wants the next windows.
enum class SegmentationChunkContinuation { proceed, stop };

using SegmentationChunkHandler =
    std::function<SegmentationChunkContinuation(const SegmentationChunk& chunk)>;

// The first stage of the offline pipeline: slides the configured window over the whole
// recording (a start every step below its end, the last windows zero-padded), runs the
// segmentation model on batches of up to 32 windows and decodes every frame into class
// log-probabilities and the 0/1 activity of three local speakers.
//
// Model contract: input "audio" float32 [B, 1, window samples]; output "segments", else
// "log_prob", else the first multi-array output in name order, float32 or float16, of shape
// [B', F, C] (or [F, C], one window), per-frame class scores (logits or log-probabilities).
//
// Runs on the caller's thread. One run at a time per processor: its pooled input arrays are
// shared by the runs of one processor.
class OfflineSegmentationProcessor {
  public:
    static constexpr std::int64_t windowsPerBatch = 32;

    OfflineSegmentationProcessor();

    // Segments the recording. `chunkHandler` is called on this thread right after each
    // window is decoded, in window order; once it answers stop it is not called again, but
    // segmentation goes on and the whole output is returned.
    //
    // Throws OfflineDiarizationError: noSpeechDetected for an empty recording;
    // processingFailed for a window of no samples, no windows, no multi-array output, an
    // output of another rank or element type, or more windows than were sent. Read errors of
    // the source, prediction errors and cancellation (checked before each batch and each
    // prediction) pass through; a failed warm-up is only logged.
    SegmentationOutput process(const AudioSampleSource& audioSource,
                               const platform::ml::MLModel& segmentationModel,
                               const OfflineDiarizerConfig& config,
                               const SegmentationChunkHandler& chunkHandler = {}) const;

    // The logger of the profiling line's failures (category "OfflineSegmentation").
    static const AppLogger& profilingLogger();

  private:
    void performWarmup(const platform::ml::MLModel& model, std::int64_t chunkSize) const;

    AppLogger logger_;
    platform::log::Signposter signposter_;
    std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;
};

}  // namespace sonavex
