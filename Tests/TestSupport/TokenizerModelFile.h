#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A piece record to write: its text and score, either of which may be left out.
struct SentencePieceEntry {
    std::optional<std::string> text;
    std::optional<float> score;
};

// The bytes of a SentencePiece model file holding the pieces in order. Around them stand fields
// a reader must skip, of every wire type it accepts: the trainer settings before the pieces;
// the normalizer settings, a varint, a fixed 64-bit and a fixed 32-bit field after them; and inside
// each piece a type varint, a fixed 64-bit and a fixed 32-bit field.
std::vector<std::uint8_t> sentencePieceModel(const std::vector<SentencePieceEntry>& pieces);

// Protobuf wire pieces, for files a test shapes by hand.
void appendVarint(std::vector<std::uint8_t>& bytes, std::uint64_t value);
void appendKey(std::vector<std::uint8_t>& bytes, std::uint64_t field, std::uint64_t wireType);
void appendLengthDelimited(std::vector<std::uint8_t>& bytes, std::uint64_t field,
                           const std::vector<std::uint8_t>& value);

}  // namespace testsupport
