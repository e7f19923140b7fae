#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "Platform/ML/MLModel.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsConstantsBundle.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsAudioFrame.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsChunkFrames.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsMimiDecoding.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsMimiKeys.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/SeededRNG.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsConstants.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsLanguage.h"

// What a streaming text session is made of, whichever model path speaks its chunks: the parts
// fixed for its whole life, the state that runs on from chunk to chunk, where a chunk sits, and
// the shape of the function that speaks one chunk. Each path writes that function over these
// records (and parts of its own); the session calls it for every chunk.
namespace sonavex {

// Read by every chunk, never changed after the session is made.
struct PocketTtsSessionFixed {
    std::shared_ptr<const PocketTtsConstantsBundle> constants;
    std::shared_ptr<platform::ml::MLModel> mimiModel;
    PocketTtsMimiKeys mimiKeys;
    float temperature = PocketTtsConstants::temperature;
    // Text normalization and chunking rules; the transformer's layer count.
    PocketTtsLanguage language = PocketTtsLanguage::english;
};

// Runs on across chunks and utterances for the session's whole life, so consecutive audio
// continues without a codec restart and one seed fixes every draw. Only the session's
// generation loop touches it, one chunk at a time.
struct PocketTtsSessionRunning {
    PocketTtsSynthesizer::MimiState mimiState;
    SeededRNG rng{0};
};

// Where one chunk sits: its text as the chunker cut it (not yet normalized), whether it continues
// a sentence, its index among the `chunkCount` chunks of its utterance and the utterance's index
// within the session. Every frame of the chunk carries the three indices.
struct PocketTtsSessionChunkPlace {
    std::string_view text;
    bool isMidSentence = false;
    std::int64_t chunkIndex = 0;
    std::int64_t chunkCount = 0;
    std::int64_t utteranceIndex = 0;
};

// Speaks one chunk: yields its frames in order into `frames` (ignoring what the yield says),
// advances the running state, looks at the current task's cancellation before every step and
// returns normally once it sees it. Throws to fail the chunk, which ends the session's frames
// with that error after the frames already yielded.
using PocketTtsSessionChunkGeneration =
    std::function<void(const PocketTtsSessionChunkPlace& place, const PocketTtsSessionFixed& fixed,
                       PocketTtsSessionRunning& running,
                       const PocketTtsSynthesizer::FrameStream::Continuation& frames)>;

// What both paths' factories hand the session besides the path's own parts.
struct PocketTtsSessionSetup {
    PocketTtsSessionFixed fixed;
    // The Mimi decoder's starting state.
    PocketTtsSynthesizer::MimiState mimiState;
    std::uint64_t seed = 0;
    // As requested; the session reduces it by the room its voice leaves.
    std::int64_t maxTokensPerChunk = PocketTtsConstants::maxTokensPerChunk;
};

// The sessions' logger, category "PocketTtsSession"; every session line is logged at info.
const AppLogger& pocketTtsSessionLogger();

// Where a session chunk's frames go: decoded on the session's running Mimi state, carrying the
// chunk's place, end of speech logged on the sessions' logger as "{label} EOS at step {step}".
// It refers to its arguments.
PocketTtsSynthesizer::ChunkFrameOutput sessionChunkFrameOutput(
    const PocketTtsSessionChunkPlace& place, const PocketTtsSessionFixed& fixed,
    PocketTtsSessionRunning& running, const PocketTtsSynthesizer::FrameStream::Continuation& frames,
    std::string_view label);

}  // namespace sonavex
