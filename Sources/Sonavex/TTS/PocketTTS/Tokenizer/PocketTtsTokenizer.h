#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/PocketTTS/Tokenizer/PocketTtsTokenTrie.h"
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
    // The ids of the scalar's byte pieces appended to the ids; nothing when any is missing.
    void appendByteFallbackIds(char32_t scalar, std::vector<int>& ids) const;

    std::vector<SentencePieceProto::Piece> pieces_;
    // The piece texts in composed form.
    SentencePieceTrie trie_;
    // The pieces' scores by id, side by side for the segmentation's inner loop.
    std::vector<float> scores_;
    std::size_t maxPieceLength_ = 0;
    // The id of each byte's piece; unknownPiece where it has none.
    std::array<int, 256> byteToId_{};
    float unknownScore_ = -10;
};

}  // namespace sonavex
