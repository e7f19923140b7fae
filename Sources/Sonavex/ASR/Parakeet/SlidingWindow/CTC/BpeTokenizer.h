#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sonavex {

// The byte-pair-encoding part of a Hugging Face "tokenizer.json": a piece vocabulary, ranked
// merge rules and added tokens. Text is encoded by splitting it into user-perceived characters
// and merging neighbours by rule rank. Immutable once made; copies share their tables, so a
// tokenizer is cheap to hand around and safe to use from any thread.
class BpeTokenizer {
  public:
    using Vocabulary = std::unordered_map<std::string, int>;
    using Merge = std::pair<std::string, std::string>;

    // Failures of reading "tokenizer.json". `what()` is the message shown to people.
    class Error : public std::runtime_error {
      public:
        enum class Case { fileNotFound, invalidJSON, missingField, unsupportedTokenizerType };

        // "tokenizer.json not found at " + the file's path.
        static Error fileNotFound(std::filesystem::path file);
        // "Invalid JSON: " + detail.
        static Error invalidJSON(std::string detail);
        // "Missing required field: " + the field's dotted name.
        static Error missingField(std::string field);
        // "Unsupported tokenizer type: " + type + ". Only 'BPE' is supported."
        static Error unsupportedTokenizerType(std::string type);

        Case errorCase() const { return case_; }
        // fileNotFound: the missing file.
        const std::filesystem::path& file() const { return file_; }
        // The other cases: the detail, the field or the type found.
        const std::string& detail() const { return detail_; }

      private:
        Error(Case errorCase, const std::string& message);

        Case case_;
        std::filesystem::path file_;
        std::string detail_;
    };

    // The word-boundary mark "▁" (U+2581) that stands for a space in pieces.
    static constexpr std::string_view wordBoundary = "\xE2\x96\x81";

    // A tokenizer over the given tables; a merge's rank is its position in `merges`.
    BpeTokenizer(Vocabulary vocab, std::vector<Merge> merges, Vocabulary addedTokens);

    // Reads `folder`/"tokenizer.json". Throws Error::fileNotFound when there is no file there,
    // the file system's error (platform::Error) when it cannot be read, the JSON parser's
    // (platform::json::Error) when it is no JSON text (invalid UTF-8 included), and the other
    // Error cases when the document lacks a BPE model of the expected shape. Only "model"
    // ("type", "vocab", "merges") and "added_tokens" are read.
    static BpeTokenizer load(const std::filesystem::path& folder);

    // The text's token ids: lower-cased, normalised (NFKC), each space written as "▁", with
    // one "▁" in front when `prependWordBoundary` is set, split into characters and merged.
    // A piece without an id gets that of "<unk>" (an added token first), else 0. No special
    // tokens are ever added, whatever `addSpecialTokens` says. Never fails.
    std::vector<int> encode(std::string_view text, bool addSpecialTokens,
                            bool prependWordBoundary) const;

    // Piece to id, from "model"."vocab".
    const Vocabulary& vocab() const { return tables_->vocab; }
    // Merge rules in file order.
    const std::vector<Merge>& merges() const { return tables_->merges; }
    // Content to id of the added tokens.
    const Vocabulary& addedTokens() const { return tables_->addedTokens; }

  private:
    struct MergeHash {
        std::size_t operator()(const Merge& merge) const;
    };

    struct Tables {
        Vocabulary vocab;
        std::vector<Merge> merges;
        Vocabulary addedTokens;
        // The rank of each pair: the position of the first rule that names it.
        std::unordered_map<Merge, int, MergeHash> ranks;
    };

    std::vector<std::string> mergedPieces(std::vector<std::string> pieces) const;
    int idOf(const std::string& piece) const;

    std::shared_ptr<const Tables> tables_;
};

}  // namespace sonavex
