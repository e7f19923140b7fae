/*
 * Decodes the protobuf wire format by moving one offset forward through the bytes. The top-level
 * loop reads a key, cuts out each piece record and hands its byte range to a second loop of the
 * same shape; fields that neither keeps are stepped over by wire type. The helpers advance the
 * caller's offset by reference, so the order of calls is the order of the bytes, and malformed
 * input ends in a thrown ParseError rather than a partial result.
 */
#include "Sonavex/TTS/PocketTTS/Tokenizer/PocketTtsTokenizerModel.h"

#include <bit>

#include "Platform/Text/UnicodeScalars.h"

namespace sonavex::SentencePieceProto {

namespace {

constexpr std::uint64_t piecesField = 1;
constexpr std::uint64_t pieceTextField = 1;
constexpr std::uint64_t pieceScoreField = 2;

enum WireType : std::uint64_t { varint = 0, fixed64 = 1, lengthDelimited = 2, fixed32 = 5 };

struct Field {
    std::uint64_t number;
    std::uint64_t wireType;
};

// Moves `offset` past `length` bytes, which must all lie below `count`.
std::size_t skip(std::size_t count, std::size_t& offset, std::uint64_t length) {
    // Comparing with the bytes left, rather than adding to the offset, keeps a huge 64-bit length
    // from wrapping round; it relies on `offset` not being above `count`.
    if (length > count - offset) {
        throw ParseError(ParseError::Case::unexpectedEnd);
    }
    const std::size_t start = offset;
    offset += static_cast<std::size_t>(length);
    return start;
}

Field readKey(std::span<const std::uint8_t> bytes, std::size_t count, std::size_t& offset) {
    const std::uint64_t key = readVarint(bytes, count, offset);
    // The low three bits are the wire type and the rest the field number: key 0x0A gives field 1,
    // wire type 2.
    return {key >> 3, key & 7};
}

// Skips the value of a field this reader does not keep; `invalidData` for wire types that
// have no place in the model file.
void skipValue(std::span<const std::uint8_t> bytes, std::size_t count, std::size_t& offset,
               std::uint64_t wireType) {
    switch (wireType) {
        case varint:
            readVarint(bytes, count, offset);
            return;
        case fixed64:
            skip(count, offset, 8);
            return;
        case lengthDelimited:
            // The length is read before `skip` runs, so the offset already stands on the first
            // payload byte.
            skip(count, offset, readVarint(bytes, count, offset));
            return;
        case fixed32:
            skip(count, offset, 4);
            return;
        default:
            throw ParseError(ParseError::Case::invalidData);
    }
}

}  // namespace

ParseError::ParseError(Case errorCase)
    : platform::Error("SentencePieceProto.ParseError", static_cast<long>(errorCase)),
      case_(errorCase) {}

std::uint64_t readVarint(std::span<const std::uint8_t> bytes, std::size_t count,
                         std::size_t& offset) {
    constexpr int maxBytes = 10;
    std::uint64_t value = 0;
    for (int i = 0; i < maxBytes; ++i) {
        if (offset >= count) {
            throw ParseError(ParseError::Case::unexpectedEnd);
        }
        const std::uint8_t byte = bytes[offset++];
        // Nine bytes have filled bits 0 to 62, so only the lowest bit of the tenth still fits.
        if (i == maxBytes - 1) {
            if ((byte & 0x80) != 0) {
                throw ParseError(ParseError::Case::invalidData);
            }
            return value | (static_cast<std::uint64_t>(byte & 1) << 63);
        }
        // Groups come lowest first: 0xAC 0x02 gives 44 + (2 << 7) = 300.
        value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
    return value;
}

Piece parsePiece(std::span<const std::uint8_t> bytes, std::size_t start, std::size_t end) {
    Piece piece;
    std::size_t offset = start;
    while (offset < end) {
        const Field field = readKey(bytes, end, offset);
        if (field.number == pieceTextField && field.wireType == lengthDelimited) {
            const std::uint64_t length = readVarint(bytes, end, offset);
            const std::size_t textStart = skip(end, offset, length);
            const std::string_view text(reinterpret_cast<const char*>(bytes.data() + textStart),
                                        static_cast<std::size_t>(length));
            if (!platform::text::isWellFormedUTF8(text)) {
                throw ParseError(ParseError::Case::invalidUtf8);
            }
            piece.piece = std::string(text);
        } else if (field.number == pieceScoreField && field.wireType == fixed32) {
            const std::size_t scoreStart = skip(end, offset, 4);
            std::uint32_t bits = 0;
            // Assembled from the highest byte down, so the result does not depend on the machine's
            // byte order: 00 00 80 3F gives 0x3F800000, which is 1.0.
            for (int i = 3; i >= 0; --i) {
                bits = (bits << 8) | bytes[scoreStart + static_cast<std::size_t>(i)];
            }
            piece.score = std::bit_cast<float>(bits);
        } else {
            skipValue(bytes, end, offset, field.wireType);
        }
    }
    return piece;
}

std::vector<Piece> parse(std::span<const std::uint8_t> data) {
    std::vector<Piece> pieces;
    const std::size_t count = data.size();
    std::size_t offset = 0;
    while (offset < count) {
        const Field field = readKey(data, count, offset);
        if (field.number == piecesField && field.wireType == lengthDelimited) {
            const std::uint64_t length = readVarint(data, count, offset);
            const std::size_t start = skip(count, offset, length);
            // `skip` has moved the offset to the record's end, which becomes the inner bound. A
            // record is added even when it holds no fields, since a piece's id is its position in
            // this list.
            pieces.push_back(parsePiece(data, start, offset));
        } else {
            skipValue(data, count, offset, field.wireType);
        }
    }
    return pieces;
}

}  // namespace sonavex::SentencePieceProto
