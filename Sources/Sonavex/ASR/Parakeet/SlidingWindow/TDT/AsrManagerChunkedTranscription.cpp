// The long-audio path of the transcription entry points: audio longer than one model window
// (240,000 samples, 15 s) and every disk-backed recording. The chunk processor that cuts such
// audio into overlapping windows, decodes them on a worker pool and merges the results
// plugs in here; until it does, such audio is refused rather than cut to one window.

#include <string>

#include "Sonavex/ASR/Parakeet/ASRError.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrManager.h"

namespace sonavex {

ASRResult AsrManager::transcribeChunked(const AudioSampleSource& source,
                                        platform::time::Clock::TimePoint,
                                        const std::function<void(double)>&,
                                        std::optional<Language>) {
    throw ASRError::processingFailed(
        "Long-audio transcription is not available: " + std::to_string(source.sampleCount()) +
        " samples exceed one model window of 240000 samples (15 s)");
}

}  // namespace sonavex
