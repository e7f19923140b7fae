#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsVoiceCacheSnapshot.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsLanguage.h"
#include "Sonavex/TTS/PocketTTS/Tokenizer/PocketTtsTokenizer.h"

// How a chunk's text is cleaned and normalized before it is tokenized, and the budget every
// chunk must fit: the voice, the chunk's tokens and the frames generated for it share one
// key-value cache of `PocketTtsConstants::kvCacheMaxLen` positions. Text rules work on
// user-perceived characters.
namespace sonavex::PocketTtsSynthesizer {

struct NormalizedText {
    std::string text;
    // Frames still generated after this chunk's end of speech.
    std::int64_t framesAfterEos = 0;

    bool operator==(const NormalizedText&) const = default;
};

// Trimmed of whitespace and newlines; curly quotes made plain; for `french24L` also guillemets
// made plain double quotes and no-break spaces plain spaces; every run of whitespace one space.
std::string precleanedText(std::string_view text, PocketTtsLanguage language);

// The pre-cleaning, then, unless the chunk continues a sentence: trailing ",", ";" and ":"
// dropped, spaces trimmed, the first letter upper-cased, "." appended unless the text ends in
// ".", "!" or "?"; and a text of fewer than 5 words put after eight spaces, with 3 frames after
// end of speech instead of 1.
NormalizedText normalizeText(std::string_view text, bool isMidSentence, PocketTtsLanguage language);

// Cache frames a text needs: half a second per whitespace-separated word plus two seconds, at
// 12.5 frames per second, rounded up; at least 1.
std::int64_t estimateRequiredCacheFrames(std::string_view text);

// Most frames to generate for a text: a second per space-separated word plus two seconds.
std::int64_t estimateMaxFrames(std::string_view text);

// The token limit per chunk: `requested`, but at most what leaves one cache position free after
// the voice. Fails with PocketTTSError::processingFailed when `requested` is below 1, the
// position negative, or the voice leaves too little room.
std::int64_t effectiveMaxTokensPerChunk(std::int64_t requested, std::int64_t voiceCachePosition);

// Cache positions the voice occupies before any text: the prompt frames and the token before
// them, or the largest layer offset of a snapshot (its sequence length when it has no layers).
std::int64_t voiceCachePosition(const PocketTtsVoiceData& voice);

// What every splitter asks of a candidate chunk.
struct ChunkBudget {
    const SentencePieceTokenizer& tokenizer;
    std::int64_t maxTokens;
    std::optional<std::int64_t> voiceCachePosition;
    PocketTtsLanguage language;

    // Whether the candidate, normalized with the flag, has at most `maxTokens` tokens and, with
    // a voice position, fits the cache with the frames it will need.
    bool admits(std::string_view candidate, bool isMidSentence = false) const;
    // The token count of the text as it is.
    std::int64_t tokenCount(std::string_view text) const;
};

}  // namespace sonavex::PocketTtsSynthesizer
