#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualTokenizer.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronVocabularyBias.h"

namespace sonavex {

// What a multilingual stream has emitted so far; it grows chunk by chunk until the stream is
// finished or reset.
struct NemotronEmittedTokens {
    // Every emitted id, language tags included, in emission order.
    std::vector<std::int64_t> accumulatedTokenIds{};
    // One timing per emitted id that is not a language tag.
    std::vector<TokenTiming> accumulatedTokenTimings{};
    // The language of the stream's first language tag, without its angle brackets.
    std::optional<std::string> firstDetectedLanguage{};
};

// The prediction network's side of one chunk's decoding: the pending token and the state from
// before it was fed (float32 [decoderLayers, 1, decoderHidden]), and the ids the chunk emitted.
struct NemotronDecoderWorkingState {
    std::int32_t currentToken = 0;
    std::shared_ptr<platform::ml::MLMultiArray> currentH{};
    std::shared_ptr<platform::ml::MLMultiArray> currentC{};
    std::vector<std::int64_t> newTokens{};
};

// How every decoder of a multilingual chunk ends a non-blank prediction. It is the only writer
// of the stream's ids, timings, language and the bias's match state while a chunk decodes, so
// that undoing a failed chunk has one place to look. Made for one chunk; the stream, bias and
// tokenizer must outlive it.
class NemotronTokenEmission {
  public:
    // The tokenizer's language-tag ids are the stream's; `absoluteFrameBase` is the stream's
    // 80 ms frame count before this chunk.
    NemotronTokenEmission(NemotronEmittedTokens& stream, NemotronVocabularyBias* bias,
                          const NemotronMultilingualTokenizer& tokenizer,
                          std::int64_t absoluteFrameBase);

    // Emits `token`, predicted on frame `frameInChunk` with the new state `hOut` and `cOut`:
    // appended to the chunk's and the stream's ids, timed (appendTokenTiming), made the pending
    // token with that state, and a language tag with a piece names the stream's language unless
    // an earlier one did.
    void emit(std::int64_t token, std::int64_t frameInChunk,
              std::shared_ptr<platform::ml::MLMultiArray> hOut,
              std::shared_ptr<platform::ml::MLMultiArray> cOut, NemotronDecoderWorkingState& state);

    // The bias observes the token (tags too); a token that is no language tag gets a timing of
    // its 80 ms frame, absoluteFrameBase + frameInChunk: its raw piece ("▁" kept, or the empty
    // text for an id without one) and confidence 1.
    void appendTokenTiming(std::int64_t token, std::int64_t frameInChunk);

    const NemotronMultilingualTokenizer& tokenizer() const { return tokenizer_; }

  private:
    NemotronEmittedTokens& stream_;
    NemotronVocabularyBias* bias_;
    const NemotronMultilingualTokenizer& tokenizer_;
    std::int64_t absoluteFrameBase_;
};

// One token as the tokenizer renders it alone: "<" + language + ">" for a language tag with a
// piece, else its text when not empty, else none.
std::optional<std::string> tokenizerPiece(std::int64_t tokenId,
                                          const NemotronMultilingualTokenizer& tokenizer);

}  // namespace sonavex
