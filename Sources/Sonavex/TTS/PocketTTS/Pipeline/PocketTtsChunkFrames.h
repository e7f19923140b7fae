#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "Platform/ML/MLModel.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsAudioFrame.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFlowDecoder.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFramePlan.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsMimiDecoding.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsMimiKeys.h"

// The frames of one conditioned chunk, one flow-LM step at a time, whichever model carries the
// flow LM's caches: the key-value-cache models or the stateful model.
namespace sonavex::PocketTtsSynthesizer {

// The flow LM of one chunk as the frame loop drives it: a step runs one cache position on from
// the current sequence; only a step the plan keeps is asked for its latent, which then becomes
// the next step's sequence. Errors pass through the loop.
class ChunkFrameSource {
  public:
    virtual ~ChunkFrameSource() = default;
    // Runs one step; its end-of-speech logit.
    virtual float step() = 0;
    // The latent of the step just run.
    virtual Latent latent() = 0;
    // The next step goes on from `latent`.
    virtual void continueFrom(const Latent& latent) = 0;
};

// Where a chunk's frames go: the Mimi decoder with the state that runs on across chunks, the
// stream with the indices every frame carries, and the logger of the end-of-speech line.
struct ChunkFrameOutput {
    MimiState& mimiState;
    const platform::ml::MLModel& mimiModel;
    const PocketTtsMimiKeys& mimiKeys;
    const FrameStream::Continuation& frames;
    std::int64_t chunkIndex = 0;
    std::int64_t chunkCount = 0;
    std::optional<std::int64_t> utteranceIndex;
    const AppLogger& logger;
    // Names the chunk in "{label} EOS at step {step}".
    std::string_view label;
};

// Per step while the plan allows, after looking at the current task's cancellation: runs the
// source's step, logs the first end of speech at info, stops before decoding the step the plan
// ends at, else Mimi-decodes the step's latent (the Mimi state changes only when the decoding
// succeeds), yields the frame and continues from the latent. Returns false when it stopped for
// cancellation; otherwise throws the plan's exhaustion error when the cache bounded the chunk
// before its speech and tail ended, and returns true.
bool generateChunkFrames(const FramePlan& plan, ChunkFrameSource& source,
                         const ChunkFrameOutput& output);

}  // namespace sonavex::PocketTtsSynthesizer
