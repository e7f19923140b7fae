#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSessionParts.h"

namespace sonavex {

const AppLogger& pocketTtsSessionLogger() {
    static const AppLogger instance("PocketTtsSession");
    return instance;
}

PocketTtsSynthesizer::ChunkFrameOutput sessionChunkFrameOutput(
    const PocketTtsSessionChunkPlace& place, const PocketTtsSessionFixed& fixed,
    PocketTtsSessionRunning& running, const PocketTtsSynthesizer::FrameStream::Continuation& frames,
    std::string_view label) {
    return {
        running.mimiState, *fixed.mimiModel,     fixed.mimiKeys,           frames, place.chunkIndex,
        place.chunkCount,  place.utteranceIndex, pocketTtsSessionLogger(), label};
}

}  // namespace sonavex
