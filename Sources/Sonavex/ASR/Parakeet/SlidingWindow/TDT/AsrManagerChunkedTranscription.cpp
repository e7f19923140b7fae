// The long-audio path of the transcription entry points: audio longer than one model window
// (240,000 samples, 15 s) and every disk-backed recording go to the chunk processor.

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrManager.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ChunkProcessor.h"

namespace sonavex {

ASRResult AsrManager::transcribeChunked(const AudioSampleSource& source,
                                        platform::time::Clock::TimePoint startTime,
                                        const std::function<void(double)>& progressHandler,
                                        std::optional<Language> language) {
    return ChunkProcessor::over(source).process(*this, startTime, progressHandler, language);
}

}  // namespace sonavex
