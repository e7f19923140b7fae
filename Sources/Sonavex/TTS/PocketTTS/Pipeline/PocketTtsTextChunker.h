#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextChunk.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsLanguage.h"
#include "Sonavex/TTS/PocketTTS/Tokenizer/PocketTtsTokenizer.h"

namespace sonavex::PocketTtsSynthesizer {

// The pre-cleaned text cut into chunks that fit the budget (at most `maxTokens` normalized
// tokens and, with a voice position, room in the cache). Whole sentences are packed up to
// `preferredMaxTokens` raw tokens (`maxTokens` when absent); a sentence over budget is cut at
// clauses and words, and its later pieces are mid-sentence chunks that merge only with each
// other. A chunk keeps the cleaned text; the caller normalizes each chunk. Never empty: blank
// text gives one chunk with an empty text. Every word of the cleaned text is in exactly one
// chunk, in order.
std::vector<TextChunk> chunkTextWithMetadata(std::string_view text,
                                             const SentencePieceTokenizer& tokenizer,
                                             std::int64_t maxTokens,
                                             std::optional<std::int64_t> preferredMaxTokens,
                                             std::optional<std::int64_t> voiceCachePosition,
                                             PocketTtsLanguage language);

}  // namespace sonavex::PocketTtsSynthesizer
