#pragma once

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualDecodeState.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// The known starting points of a multilingual stream's decoding: a fresh streaming state, and
// the decoder seeded with the language's tag token (the forced prefix), so that decoding starts
// as if the tag had just been emitted. Both run on the recognizer's actor.

// Zero encoder caches of the configuration's shapes with a length of 1 (and a fresh encoder
// state for a stateful encoder), no mel cache or prefetched chunk, a zero decoder state and the
// blank as last token. An array that cannot be made is thrown: before anything changed for the
// caches, with the caches already replaced for the decoder state.
void resetStreamingState(NemotronMultilingualDecodeState& decoding);

// With the forced prefix on and a language, tokenizer, bare decoder and decoder state present:
// runs the decoder once on the language's tag token and keeps the state it gives, with the tag
// as last token and the language as the stream's when it has none. A language without a tag, or
// a decoder that gives no state, is logged and changes nothing; prediction errors are thrown.
void applyForcedPrefixIfNeeded(NemotronMultilingualDecodeState& decoding, const AppLogger& logger);

}  // namespace sonavex
