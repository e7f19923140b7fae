#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Sonavex/TTS/PocketTTS/Tokenizer/PocketTtsTokenizerModel.h"

namespace sonavex {

// A unigram SentencePiece tokenizer over the vocabulary of a "tokenizer.model" file: text is
// segmented into the best-scoring sequence of pieces, with byte pieces ("<0x41>") as the
// fallback for characters outside the vocabulary. No normalization rule of the file is
// applied; only spaces are marked as word starts. Immutable once built, so any number of
// threads may encode with it at once.
class SentencePieceTokenizer {
  public:
    // Fails with a SentencePieceProto::ParseError for a malformed file; no partial tokenizer.
    explicit SentencePieceTokenizer(std::span<const std::uint8_t> modelData);

    // The ids of the text, in text order: every U+0020 becomes "▁" (U+2581), one "▁" goes in
    // front, and the marked text is segmented. Empty text gives no ids. Ill-formed UTF-8 is read
    // as U+FFFD. Never fails: an unknown character becomes its byte pieces, or nothing when any
    // of them is missing.
    std::vector<int> encode(std::string_view text) const;

    // The segmentation of text already marked. Pieces match by canonical equivalence; of two
    // segmentations of equal score the one whose last piece starts earliest wins.
    std::vector<int> viterbiDecode(std::u32string_view scalars) const;

    // The ids of the byte pieces of the scalar's UTF-8 bytes, in byte order; none at all when
    // any byte has no piece.
    std::vector<int> byteFallbackIds(char32_t scalar) const;

    // Pieces in file order; a piece's id is its index.
    const std::vector<SentencePieceProto::Piece>& pieces() const { return pieces_; }
    // The most Unicode scalars of any piece text; 0 without pieces.
    std::size_t maxPieceLength() const { return maxPieceLength_; }
    // The score charged for a character outside the vocabulary: 10 below the lowest score, or
    // below 0 when no score is negative.
    float unknownScore() const { return unknownScore_; }
    // The id of a piece text (compared by canonical equivalence); the later id for a repeated
    // text; -1 for none.
    int pieceId(std::string_view text) const;

  private:
    struct StringHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    // Every scalar prefix of every piece text in composed form, with the piece's id when the
    // prefix is a whole piece text and -1 otherwise: a lookup both finds a piece and tells
    // whether any longer piece can still follow.
    using PrefixTable = std::unordered_map<std::string, int, StringHash, std::equal_to<>>;

    std::vector<SentencePieceProto::Piece> pieces_;
    PrefixTable prefixes_;
    std::size_t maxPieceLength_ = 0;
    std::unordered_map<std::uint8_t, int> byteToId_;
    float unknownScore_ = -10;
};

}  // namespace sonavex
