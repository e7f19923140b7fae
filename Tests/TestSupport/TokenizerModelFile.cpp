/*
 * Builds a SentencePiece model file byte by byte in the protobuf wire format. sentencePieceModel()
 * wraps each pieceRecord() as a length-delimited field, and everything comes down to appendKey()
 * followed by a value in the form its wire type calls for.
 */
#include "TestSupport/TokenizerModelFile.h"

#include <bit>

namespace testsupport {

namespace {

void appendFixed(std::vector<std::uint8_t>& bytes, std::uint64_t value, int byteCount) {
    // Lowest byte first, as protobuf wants: 0xDEADBEEF in 4 bytes becomes EF BE AD DE.
    for (int i = 0; i < byteCount; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

std::vector<std::uint8_t> pieceRecord(const SentencePieceEntry& entry) {
    std::vector<std::uint8_t> record;
    appendKey(record, 3, 0);  // the piece type
    appendVarint(record, 1);
    // No text writes no field at all, while an empty text writes a field of length 0.
    if (entry.text) {
        appendLengthDelimited(record, 1,
                              std::vector<std::uint8_t>(entry.text->begin(), entry.text->end()));
    }
    appendKey(record, 9, 1);
    appendFixed(record, 0x0102030405060708ULL, 8);
    appendKey(record, 10, 5);
    appendFixed(record, 0xDEADBEEF, 4);
    // The score stands behind the fields to skip, so a reader that skips a wrong length misses it.
    if (entry.score) {
        appendKey(record, 2, 5);
        appendFixed(record, std::bit_cast<std::uint32_t>(*entry.score), 4);
    }
    return record;
}

}  // namespace

void appendVarint(std::vector<std::uint8_t>& bytes, std::uint64_t value) {
    // Seven bits go out at a time, lowest first, with the top bit set while more follow: 300 gives
    // AC, then 300 >> 7 = 2 gives 02.
    while (value >= 0x80) {
        bytes.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    bytes.push_back(static_cast<std::uint8_t>(value));
}

void appendKey(std::vector<std::uint8_t>& bytes, std::uint64_t field, std::uint64_t wireType) {
    // The low three bits hold the wire type: field 2 with type 2 is (2 << 3) | 2 = 0x12.
    appendVarint(bytes, (field << 3) | wireType);
}

void appendLengthDelimited(std::vector<std::uint8_t>& bytes, std::uint64_t field,
                           const std::vector<std::uint8_t>& value) {
    appendKey(bytes, field, 2);
    appendVarint(bytes, value.size());
    bytes.insert(bytes.end(), value.begin(), value.end());
}

std::vector<std::uint8_t> sentencePieceModel(const std::vector<SentencePieceEntry>& pieces) {
    std::vector<std::uint8_t> model;
    appendLengthDelimited(model, 2, {0x08, 0x96, 0x01, 0x12, 0x01, 'x'});  // trainer settings
    for (const SentencePieceEntry& piece : pieces) {
        appendLengthDelimited(model, 1, pieceRecord(piece));
    }
    appendLengthDelimited(model, 3, {0x0A, 0x03, 'n', 'f', 'c'});  // normalizer settings
    appendKey(model, 7, 0);
    appendVarint(model, 300);
    appendKey(model, 8, 1);
    appendFixed(model, 42, 8);
    appendKey(model, 9, 5);
    appendFixed(model, 7, 4);
    return model;
}

}  // namespace testsupport
