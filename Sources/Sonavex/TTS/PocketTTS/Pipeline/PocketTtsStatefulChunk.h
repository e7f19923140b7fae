#pragma once

#include <memory>
#include <optional>

#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsStateModels.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsVoiceCacheSnapshot.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSessionParts.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsStateEngine.h"

// A session's chunks on the stateful model, whose key-value caches live in the model's state:
// the voice is conditioned once, kept as a half-precision snapshot and written back before every
// chunk, so each chunk starts from the voice exactly as the key-value path starts from its copy
// of the voice's cache.
namespace sonavex {

// The stateful path's parts: what the factory gives, and the engine and voice snapshot the first
// chunk makes and every later chunk reuses. Only the session's generation loop touches them, one
// chunk at a time.
struct PocketTtsStatefulSessionParts {
    std::optional<PocketTtsStateModels> stateModels;
    std::optional<PocketTtsVoiceData> voiceData;
    // Made at the first chunk.
    std::shared_ptr<PocketTtsStateEngine> engine;
    // Made once the engine exists, kept only when it was made whole.
    std::optional<PocketTtsStateEngine::Fp16Snapshot> voiceSnapshot;
};

// One chunk. First the session's engine (made now with the language's layer count when there is
// none) and the voice snapshot (made now when there is none: a stored cache converted without the
// engine; a voice without prompt frames as the engine's zeroed state; else the BOS-before-voice
// row and the prompt frames prefilled into the zeroed engine and captured; logged as "Session
// state voice snapshot ready at position {p}"). Then normalize, tokenize and embed the text, write
// the voice snapshot back and prefill the text rows (no model call without rows), logging
// "Session chunk {i} (state): '{normalized}'" and "State KV prefilled to position {p}". Per step,
// while the chunk's frame plan allows: draw 32 noise values from the running generator as the
// flow decoder draws them, run one frame from the previous latent (the BOS embedding at step 0),
// log "Session chunk {i} (state) EOS at step {s}" at the first end of speech, and stop before
// decoding the step the plan ends at (its noise is drawn all the same); else Mimi-decode the
// latent and yield the frame.
//
// Throws processingFailed: "PocketTTS `.aneState` placement requires macOS 15+/iOS 18+" on a
// runtime without stateful models; "PocketTTS state session missing multifunction models" and
// "PocketTTS state session missing voice data" for parts the factory left out; "PocketTTS
// cloned-voice prefill requires bos_before_voice constant. Re-download the language pack
// (Sonavex #592 fix).", "bos_before_voice has {n} floats, expected 1024" and "voice
// promptLength {n} exceeds the {m} frames of its audio prompt" for a prompt that cannot be
// conditioned, before any model call; the exhaustion message when the cache bounded the chunk
// before its speech and tail ended (not after cancellation). The engine's, the snapshot
// conversion's and the Mimi decoder's errors pass through; a failure keeps no voice snapshot.
void generateStatefulChunk(PocketTtsStatefulSessionParts& parts,
                           const PocketTtsSessionChunkPlace& place,
                           const PocketTtsSessionFixed& fixed, PocketTtsSessionRunning& running,
                           const PocketTtsSynthesizer::FrameStream::Continuation& frames);

// generateStatefulChunk over parts of its own, for a session to call.
PocketTtsSessionChunkGeneration statefulChunkGeneration(PocketTtsStatefulSessionParts parts);

}  // namespace sonavex
