/*
 * Turns one conditioned chunk into audio: a kept step's latent is decoded by Mimi, yielded as a
 * frame and handed back to the source, where the next step starts.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsChunkFrames.h"

#include <string>
#include <utility>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"

namespace sonavex::PocketTtsSynthesizer {

bool generateChunkFrames(const FramePlan& plan, ChunkFrameSource& source,
                         const ChunkFrameOutput& output) {
    std::optional<std::int64_t> eosStep;
    for (std::int64_t step = 0; step < plan.frameLimit; ++step) {
        if (platform::concurrency::isCurrentTaskCancelled()) {
            return false;
        }
        const float eosLogit = source.step();
        // Only the first end of speech counts, so a later one neither moves the step given to the
        // plan nor logs again.
        if (!eosStep && isEndOfSpeech(eosLogit)) {
            eosStep = step;
            output.logger.info(std::string(output.label) + " EOS at step " + std::to_string(step));
        }
        if (plan.stopsAt(step, eosStep)) {
            break;
        }
        const Latent latent = source.latent();
        std::vector<float> samples =
            runMimiDecoder(latent, output.mimiState, output.mimiModel, output.mimiKeys);
        output.frames.yield(AudioFrame{std::move(samples), step, output.chunkIndex,
                                       output.chunkCount, output.utteranceIndex});
        source.continueFrom(latent);
    }
    // Looked at again because a cancellation during the last step must return false rather than
    // reach the exhaustion error.
    if (platform::concurrency::isCurrentTaskCancelled()) {
        return false;
    }
    if (plan.exhaustsCache(eosStep)) {
        throw plan.exhaustionError();
    }
    return true;
}

}  // namespace sonavex::PocketTtsSynthesizer
