#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform/Text/RegularExpression.h"
#include "Sonavex/TTS/Shared/BytePairMerges.h"

namespace sonavex {

// The text tokens of the NeuTTS language model: a byte-level BPE in the GPT-2 manner (every
// UTF-8 byte of a pre-token stands for one printable character, then ranked pair merges),
// configured by a "tokenizer.json" in the layout of the Hugging Face tokenizers library.
// Immutable once read; safe to use from any thread.
class NeuTtsBpeTokenizer {
  public:
    class TokenizerError : public std::runtime_error {
      public:
        enum class Case { malformedTokenizerJson };

        // "Malformed tokenizer.json: " + reason.
        static TokenizerError malformedTokenizerJson(const std::string& reason);

        Case errorCase() const { return Case::malformedTokenizerJson; }
        const std::string& reason() const { return reason_; }

      private:
        explicit TokenizerError(const std::string& reason);

        std::string reason_;
    };

    // The split pattern of a file that names none.
    static constexpr std::string_view defaultSplitPattern =
        R"((?i:'s|'t|'re|'ve|'m|'ll|'d)|[^\r\n\p{L}\p{N}]?\p{L}+|\p{N}| ?[^\s\p{L}\p{N}]+[\r\n]*|\s*[\r\n]+|\s+(?!\S)|\s+)";

    // Reads the file: "model"."vocab" (entries whose value is not an integer from 0 to 2^31 - 1
    // are skipped), "model"."merges" (BytePairMerges::ranks), "added_tokens" (the string
    // "content" and integer "id" of each object; none unless it is an array of objects; a
    // later content wins) and the split pattern of "pre_tokenizer": the object itself when it
    // is a "Split" whose "pattern" is an object with a string "Regex", else the first such
    // element of its "pretokenizers" array, else the default; compiled with no options.
    // Throws the file-read error and the JSON parse error unchanged, TokenizerError with "root
    // is not an object", "missing model.vocab" (no object "model" holding an object "vocab")
    // or "missing model.merges" (no array), and the pattern's compilation error unchanged.
    explicit NeuTtsBpeTokenizer(const std::filesystem::path& tokenizerJson);

    // Every match of the split pattern, left to right; each match's UTF-8 bytes as symbols,
    // merged, and each merged symbol's vocabulary id (a symbol outside the vocabulary is
    // dropped). Added tokens take no part: their text is encoded as any other. Ill-formed
    // UTF-8 is encoded byte by byte like the rest. Never fails.
    std::vector<std::int32_t> encode(std::string_view text) const;

    // The id of an added token, else of a vocabulary entry; none when neither holds the text.
    std::optional<std::int32_t> tokenId(std::string_view token) const;

    // The printable character (as UTF-8) that stands for each byte value: bytes 33–126,
    // 161–172 and 174–255 for the character of the same code point, the other 68 in ascending
    // order for U+0100 … U+0143.
    static const std::array<std::string, 256>& byteChars();

  private:
    // The parsed file with its required parts found.
    struct Document;

    static Document parse(const std::filesystem::path& tokenizerJson);
    explicit NeuTtsBpeTokenizer(const Document& document);

    std::unordered_map<std::string, std::int32_t> vocab_;
    std::unordered_map<std::string, std::int32_t> addedTokens_;
    BytePairMerges::Ranks mergeRank_;
    platform::text::RegularExpression splitRegex_;
};

}  // namespace sonavex
