// Dual-decode arbitration: the second way of transcribing a long recording, taken when the
// configuration asks for it and a v3-family model decodes without mel context. The
// arbitration between three chunk layouts plugs in here; until it does, such a transcription
// is refused rather than silently decoded another way.

#include "Sonavex/ASR/Parakeet/ASRError.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ChunkProcessor.h"

namespace sonavex {

ASRResult ChunkProcessor::processWithDualDecodeArbitration(AsrManager&, const WorkerPool&, int,
                                                           std::int64_t,
                                                           std::optional<AsrModelVersion>,
                                                           TimePoint, const ProgressHandler&,
                                                           std::optional<Language>) const {
    throw ASRError::processingFailed("Dual-decode arbitration is not available");
}

}  // namespace sonavex
