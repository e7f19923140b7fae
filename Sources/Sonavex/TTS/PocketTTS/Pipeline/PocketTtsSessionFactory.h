#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsVoiceCacheSnapshot.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSession.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsLanguage.h"

// Building started sessions from the model store bound in the Context, one factory per model
// path. Every failure reaches the caller before a session exists.
namespace sonavex::PocketTtsSynthesizer {

// A started session speaking in `voiceData`. On the stateful placement it comes from the
// stateful model's factory with a budget of 512 tokens; otherwise from the key-value-cache
// models, with the voice conditioned here once (no model call for a stored snapshot, else the
// BOS-before-voice row and the prompt frames, batched when the store has the batched prefill
// model and its keys) and logged as "Session voice prefill at position {p}" on the synthesizer's
// logger. The chunk budget is 512 reduced by the room the voice leaves.
//
// Fails, in this order: no bound store (processingFailed); a temperature that is not a finite
// number of at least 0; the store's accessors (constants, cond_step, flowlm_step,
// flow_decoder, mimi_decoder, cond_step layer keys, the batched model when it and its keys are
// both there, flowlm_step layer keys, mimi_decoder keys, the language root) with their
// modelNotFound; the Mimi initial state's and the BOS embedding's errors; the voice
// conditioning's (bos_before_voice missing or not 1024 wide, the cache's capacity, the models');
// the budget's. Without a seed a value from the system's random source seeds the noise.
std::shared_ptr<PocketTtsSession> makeSession(const PocketTtsVoiceData& voiceData,
                                              float temperature, std::optional<std::uint64_t> seed,
                                              PocketTtsLanguage language);

// A started session on the stateful model (the stateful placement), speaking in `voiceData` with
// a chunk budget of `maxTokensPerChunk` reduced by the room the voice leaves. The voice is
// conditioned at the session's first chunk, not here.
//
// Fails, in this order: no bound store (processingFailed); a runtime without stateful and
// multi-function models (processingFailed "PocketTTS `.aneState` placement requires macOS
// 15+/iOS 18+ (MLState and multifunction CoreML models)."); a temperature that is not a finite
// number of at least 0; the store's accessors (constants, state models, mimi_decoder,
// mimi_decoder keys, the language root) with their modelNotFound; the Mimi initial state's and
// the BOS embedding's errors; the budget's. Without a seed a value from the system's random
// source seeds the noise.
std::shared_ptr<PocketTtsSession> makeStateSession(const PocketTtsVoiceData& voiceData,
                                                   float temperature,
                                                   std::optional<std::uint64_t> seed,
                                                   PocketTtsLanguage language,
                                                   std::int64_t maxTokensPerChunk);

}  // namespace sonavex::PocketTtsSynthesizer
