/*
 * Supplies the logger and the frame output that session chunks share, whichever model path speaks
 * them.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSessionParts.h"

namespace sonavex {

const AppLogger& pocketTtsSessionLogger() {
    // Built on the first call and then shared; C++ makes that initialization thread-safe.
    static const AppLogger instance("PocketTtsSession");
    return instance;
}

PocketTtsSynthesizer::ChunkFrameOutput sessionChunkFrameOutput(
    const PocketTtsSessionChunkPlace& place, const PocketTtsSessionFixed& fixed,
    PocketTtsSessionRunning& running, const PocketTtsSynthesizer::FrameStream::Continuation& frames,
    std::string_view label) {
    // `fixed.mimiModel` is dereferenced here, so it must be set before any chunk runs.
    return {.mimiState = running.mimiState,
            .mimiModel = *fixed.mimiModel,
            .mimiKeys = fixed.mimiKeys,
            .frames = frames,
            .chunkIndex = place.chunkIndex,
            .chunkCount = place.chunkCount,
            .utteranceIndex = place.utteranceIndex,
            .logger = pocketTtsSessionLogger(),
            .label = label};
}

}  // namespace sonavex
