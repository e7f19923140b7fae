#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsVoiceCacheSnapshot.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsAudioFrame.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsStreamingGenerator.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsLanguage.h"

namespace sonavex {
class PocketTtsSession;
}

// Streamed Pocket synthesis on the key-value-cache models: everything a synthesis needs is read
// from the model store bound in the Context and checked before the stream exists; generation
// then runs on a task of its own, one per stream. On the stateful placement the whole text is
// the one piece of a stateful session (makeStateSession), whose frames are the stream.
namespace sonavex::PocketTtsSynthesizer {

// The frames of `text` spoken in `voiceData`. Set-up, in this order, fails before any stream
// exists: no bound store (processingFailed); a temperature that is not a finite number of at
// least 0 (processingFailed naming it); the chunk budget's errors; on the stateful placement
// makeStateSession's errors and nothing below; then the store's accessors
// (constants, cond_step, flowlm_step, flow_decoder, mimi_decoder, cond_step layer keys, the
// batched prefill model when it and its keys were both there, flowlm_step layer keys,
// mimi_decoder keys, the language root), each with its modelNotFound; then the Mimi initial
// state's file errors. Without a seed a value from the system's random source seeds the noise.
// Errors during generation end the stream after the frames already delivered.
FrameStream synthesizeStreaming(std::string_view text, const PocketTtsVoiceData& voiceData,
                                float temperature, std::optional<std::uint64_t> seed,
                                std::int64_t maxTokensPerChunk, PocketTtsLanguage language);

// What a streamed synthesis of the text starts from once its set-up has been logged and checked
// as synthesizeStreaming says, before any frame: on the stateful placement the session that
// speaks the whole text (the text already closed), else the key-value path's set-up.
struct StreamingStart {
    std::shared_ptr<PocketTtsSession> session;
    std::optional<StreamingGenerator::Setup> setup;
};
StreamingStart startStreaming(std::string_view text, const PocketTtsVoiceData& voiceData,
                              float temperature, std::optional<std::uint64_t> seed,
                              std::int64_t maxTokensPerChunk, PocketTtsLanguage language);

// The same with a built-in voice from the bound store (its voiceData errors pass through).
FrameStream synthesizeStreaming(std::string_view text, std::string_view voice, float temperature,
                                std::optional<std::uint64_t> seed, std::int64_t maxTokensPerChunk,
                                PocketTtsLanguage language);

// Starts the generator on a task of its own that fills the returned stream. Ending the stream
// for any reason, its consumer leaving included, cancels that task; the task keeps the
// generator alive until it ends.
FrameStream makeStream(std::shared_ptr<StreamingGenerator> generator);

}  // namespace sonavex::PocketTtsSynthesizer
