#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Platform/Text/RegularExpression.h"
#include "Sonavex/TTS/Shared/BytePairMerges.h"

namespace sonavex {

// The text tokens of the multilingual Chatterbox language model: a "tokenizer.json" in the
// layout of the Hugging Face tokenizers library (a character-level BPE whose merges join
// Unicode scalars, with added tokens for the language tags and "[SPACE]"). Immutable once
// read; safe to use from any thread.
class ChatterboxTokenizer {
  public:
    // Reads the file. Throws the file-read error and the JSON parse error as they come, and
    // ChatterboxError::malformedAsset when the root, "model" or "model"."vocab" is not an
    // object, a vocab id is not a 32-bit integer, or an entry of an "added_tokens" array of
    // objects lacks a string "content" or an integer "id". Absent or otherwise shaped
    // "added_tokens" and "model"."merges" read as none.
    explicit ChatterboxTokenizer(const std::filesystem::path& tokenizerJson);

    // The ids of "[" + lower-cased language + "]" + the lower-cased, compatibility-decomposed
    // text, each space marked by "[SPACE]": added tokens are recognised only where a "[" stands,
    // the rest is cut into runs of word characters and runs of other non-space characters
    // (white space left out) and each run goes through the BPE; a symbol outside the
    // vocabulary gives `unkId()`, never nothing. Ill-formed UTF-8 is repaired, not refused.
    std::vector<std::int32_t> encode(std::string_view text, std::string_view languageId) const;

    // The punctuation normalisation the pipeline runs before `encode`: an empty text becomes a
    // fixed request for text; a lower-case first character is upper-cased; white space is
    // collapsed to single spaces and trimmed; ellipses, colons, semicolons, spaced hyphens,
    // dashes and curly quotes take their plain forms; and a text that does not end in a
    // sentence ender gains ".".
    static std::string puncNorm(std::string_view text);

    // Throws ChatterboxError::malformedAsset at the first id the model's text-embedding table
    // of `embeddingRows` rows has no row for: a vocab id, then the added tokens in order, then
    // `unkId()`.
    void validate(std::int64_t embeddingRows) const;

    // The id of "[UNK]" in the vocabulary, 1 when it has none.
    std::int32_t unkId() const { return unkId_; }

  private:
    struct Segment;

    std::vector<Segment> splitAddedTokens(std::string_view text) const;
    void appendBpe(std::string_view preToken, std::vector<std::int32_t>& ids) const;

    std::unordered_map<std::string, std::int32_t> vocab_;
    // Longest content first; equal lengths in file order.
    std::vector<std::pair<std::string, std::int32_t>> addedTokens_;
    BytePairMerges::Ranks mergeRank_;
    std::int32_t unkId_ = 1;
    platform::text::RegularExpression splitRegex_;
};

}  // namespace sonavex
