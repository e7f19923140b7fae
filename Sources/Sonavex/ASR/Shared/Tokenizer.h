#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sonavex {

// Turns the token ids a streaming transducer or encoder-decoder model emits back into text,
// through the vocabulary file beside the model ("vocab.json" or "tokenizer.json"): one JSON
// object from token ids written in decimal to SentencePiece pieces, where a piece that begins
// a word starts with "▁" (U+2581). It only decodes.
//
// Immutable once made; may be used from several threads at once.
class Tokenizer {
  public:
    // Reads the vocabulary file. A file that cannot be read throws the platform's file error,
    // bytes that are not JSON (or not UTF-8) the JSON reader's error, and JSON that is not one
    // object of strings TokenizerError.
    explicit Tokenizer(const std::filesystem::path& vocabPath);

    // The file's object exactly as read: member name to piece.
    const std::map<std::string, std::string>& vocab() const { return vocab_; }

    // Token id to piece, for every member whose name is a strict base-10 64-bit integer (an
    // optional sign, then ASCII digits only); other names are skipped. Of two names for one
    // id (7 and 007), one piece is kept.
    const std::unordered_map<std::int64_t, std::string>& vocabulary() const { return idToToken_; }

    // The pieces of the known ids joined, each "▁" as one space, with spaces and tabs (not
    // line breaks) trimmed from both ends. Unknown ids are skipped.
    std::string decode(std::span<const std::int64_t> ids) const;

    // The id's piece as stored, "▁" included; none for an id the vocabulary lacks.
    std::optional<std::string_view> piece(std::int64_t id) const;
    // The same as piece().
    std::optional<std::string_view> rawToken(std::int64_t id) const { return piece(id); }

  private:
    std::map<std::string, std::string> vocab_;
    std::unordered_map<std::int64_t, std::string> idToToken_;
};

}  // namespace sonavex
