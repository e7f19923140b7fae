#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "Sonavex/TTS/Shared/PronunciationLexicon.h"

namespace sonavex {

// The input of the g2pW polyphone model: a sentence, one string per character, as the four
// index sequences of its BERT encoder, one token per character (no word pieces). Read from the
// BERT vocabulary "vocab.txt" beside the model; immutable, shared freely between threads.
class MandarinBertTokenizer {
  public:
    using Vocabulary =
        std::unordered_map<std::string, std::int32_t, LexiconWordHash, std::equal_to<>>;

    static constexpr int defaultMaxLength = 512;

    // One encoded sentence. The three id arrays are exactly the maximum length long.
    struct Encoded {
        // "[CLS]", one id per kept character ("[UNK]" for one not in the vocabulary), "[SEP]",
        // then "[PAD]".
        std::vector<std::int32_t> inputIds;
        // 1 for "[CLS]", the characters and "[SEP]", 0 for padding.
        std::vector<std::int32_t> attentionMask;
        // All 0.
        std::vector<std::int32_t> tokenTypeIds;
        // For each kept character k, its index in inputIds: k + 1.
        std::vector<int> tokenPositionForChar;

        bool operator==(const Encoded&) const = default;
    };

    // Why a vocabulary cannot serve; `what()` is the description.
    class LoadError : public std::runtime_error {
      public:
        enum class Case { missingSpecialToken, emptyVocab };

        // "BERT vocab is missing required special token '<token>'"
        static LoadError missingSpecialToken(const std::string& token);
        // "BERT vocab at <path> is empty"
        static LoadError emptyVocab(const std::filesystem::path& url);

        Case errorCase() const { return case_; }
        // The token or the path.
        const std::string& value() const { return value_; }

      private:
        LoadError(Case errorCase, const std::string& description, std::string value);

        Case case_;
        std::string value_;
    };

    // Reads the vocabulary: UTF-8 text, one token per line, a token's id the zero-based index
    // of its line. Lines end at a line feed, one carriage return before it removed; an inner
    // empty line is the token "", the empty piece after a final line feed is no token, and a
    // token on several lines keeps its last index. A file with no text is emptyVocab; errors
    // reading or decoding the file pass through unchanged.
    static MandarinBertTokenizer load(const std::filesystem::path& vocabURL);

    // Looks up "[CLS]", "[SEP]", "[PAD]" and "[UNK]" in this order; the first missing one
    // throws missingSpecialToken.
    explicit MandarinBertTokenizer(Vocabulary vocab);

    // The first maxLength - 2 characters, each looked up exactly as written. maxLength must be
    // at least 2 (std::invalid_argument otherwise). The id arrays are allocated once.
    Encoded encode(const std::vector<std::string>& chars, int maxLength) const;

    const Vocabulary& vocab() const { return vocab_; }
    std::int32_t clsId() const { return clsId_; }
    std::int32_t sepId() const { return sepId_; }
    std::int32_t padId() const { return padId_; }
    std::int32_t unkId() const { return unkId_; }

  private:
    Vocabulary vocab_;
    std::int32_t clsId_ = 0;
    std::int32_t sepId_ = 0;
    std::int32_t padId_ = 0;
    std::int32_t unkId_ = 0;
};

}  // namespace sonavex
