#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Platform/Errors/Error.h"

// A minimal protobuf reader that takes only the vocabulary (piece text and score) out of a
// serialized SentencePiece model. Trainer and normalizer settings are skipped.
//
// Wire types 0 (varint), 1 (8 bytes), 2 (length-delimited) and 5 (4 bytes) are read or skipped
// at the top level and inside a piece alike; 3, 4, 6 and 7 are `invalidData`. Every read stays
// below its bound (the end of the data, or of the piece record being read).
namespace sonavex::SentencePieceProto {

struct Piece {
    std::string piece;
    float score = 0;

    bool operator==(const Piece&) const = default;
};

// A malformed model file. It has no text of its own: its description is the platform's
// generic one for the domain "SentencePieceProto.ParseError" and the case's index.
class ParseError : public platform::Error {
  public:
    enum class Case { invalidData, unexpectedEnd, invalidUtf8 };

    explicit ParseError(Case errorCase);

    Case errorCase() const { return case_; }

  private:
    Case case_;
};

// The pieces of a whole model file, in file order: each top-level field 1. Empty data gives
// no pieces.
std::vector<Piece> parse(std::span<const std::uint8_t> data);

// One piece record, bytes [start, end): field 1 its text (UTF-8; a later one replaces an
// earlier one), field 2 its little-endian float score; missing fields give "" and 0.
Piece parsePiece(std::span<const std::uint8_t> bytes, std::size_t start, std::size_t end);

// One base-128 varint at `offset`, reading only below `count`, and `offset` moved past it.
// A tenth byte contributes only bit 63; its high bit set is `invalidData`. Reaching `count`
// before the varint ends is `unexpectedEnd`.
std::uint64_t readVarint(std::span<const std::uint8_t> bytes, std::size_t count,
                         std::size_t& offset);

}  // namespace sonavex::SentencePieceProto
