#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "Platform/Text/RegularExpression.h"
#include "Sonavex/TTS/Shared/BytePairMerges.h"

namespace sonavex {

// The pre-tokenisation pattern: contractions, letter runs, digit runs and other runs, each with
// at most one leading space, then white space.
inline constexpr std::string_view chatterboxNanoSplitPattern =
    "'s|'t|'re|'ve|'m|'ll|'d| ?\\p{L}+| ?\\p{N}+| ?[^\\s\\p{L}\\p{N}]+|\\s+(?!\\S)|\\s+";

// The text tokens of the Chatterbox Nano language model: a byte-level BPE read from
// "vocab.json", "merges.txt" and "added_tokens.json". Immutable once read; safe to use from
// any thread.
class ChatterboxNanoTokenizer {
  public:
    // Reads the three files. Passes on the file, UTF-8 and JSON readers' errors as they come;
    // throws ChatterboxError::malformedAsset when a JSON file is not an object, an id is not an
    // integral number that fits 64 bits, or an added token has empty content (it would match
    // everywhere without advancing).
    ChatterboxNanoTokenizer(const std::filesystem::path& vocabFile,
                            const std::filesystem::path& mergesFile,
                            const std::filesystem::path& addedTokensFile);

    // The ids of the text: added tokens first, longest first, then each piece of the
    // pre-tokenisation pattern as UTF-8 bytes, merged; symbols outside the vocabulary are
    // dropped. Adds no begin or end token; never fails.
    std::vector<std::int64_t> encode(std::string_view text) const;

    // Throws ChatterboxError::malformedAsset at the first vocabulary id, then added-token id,
    // outside 0 ..< `embeddingRows`.
    void validate(std::int64_t embeddingRows) const;

  private:
    std::unordered_map<std::string, std::int64_t> vocab_;
    // Longest content (in characters) first; equal lengths in file order.
    std::vector<std::pair<std::string, std::int64_t>> addedTokens_;
    BytePairMerges::Ranks mergeRank_;
    platform::text::RegularExpression splitRegex_;
};

// A run of ordinary text or the id of an added token matched in it.
using ChatterboxNanoSegment = std::variant<std::string, std::int64_t>;

// The text cut at the added tokens, tried at each character in the given order (the first that
// matches wins); runs between them stay text. Tokens of empty content are never matched.
std::vector<ChatterboxNanoSegment> chatterboxNanoSplitAddedTokens(
    std::string_view text, const std::vector<std::pair<std::string, std::int64_t>>& addedTokens);

// The ranks of the lines of a "merges.txt": split at "\n" (one trailing "\r" taken off each
// line), empty lines and lines starting with "#" dropped, each kept line's rank its position
// among the kept lines; a repeated line takes the later rank.
BytePairMerges::Ranks chatterboxNanoMergeRanks(std::string_view mergesText);

}  // namespace sonavex
