#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sonavex {

// One tensor of a safetensors container: its dtype as written, its shape, and where its bytes
// lie in the data section.
struct SafetensorsEntry {
    struct ByteRange {
        std::int64_t begin = 0;  // relative to the data section
        std::int64_t end = 0;    // one past the last byte
        bool operator==(const ByteRange&) const = default;
    };

    std::string dtype;
    std::vector<std::int64_t> shape;
    ByteRange range;
};

// The tensors of a safetensors container by name:
//   bytes 0 ..< 8      header length N, little-endian unsigned 64-bit
//   bytes 8 ..< 8 + N  a JSON object naming each tensor's dtype, shape and data_offsets
//   bytes 8 + N ...    the data section the offsets are relative to
// "__metadata__" is skipped whatever it holds; a later member of the same name replaces an
// earlier one. Every entry's range lies inside the data section.
struct SafetensorsIndex {
    std::int64_t dataStart = 0;  // 8 + N
    std::map<std::string, SafetensorsEntry> entries;
};

// Why a container was refused, for the caller to word as an error of its own. Checks run in
// the order of the kinds; the first member (in name order) that fails is the one named.
class SafetensorsFault : public std::runtime_error {
  public:
    enum class Kind {
        tooSmall,                 // fewer than 8 bytes
        headerLengthBeyondInt64,  // N does not fit a signed 64-bit value
        headerBeyondFile,         // N runs past the end of the file
        headerNotAnObject,
        memberNotAnObject,  // only when such members are refused
        missingField,       // no string dtype, no shape array or no pair of data_offsets
        badShape,           // a dimension that is no integer, negative or above 2^63 - 1
        badOffsets,         // an offset that is no integer, negative or above 2^63 - 1
        reversedOffsets,    // end before begin
        beyondData,         // end past the data section
    };

    SafetensorsFault(Kind kind, std::string member, std::uint64_t headerLength,
                     SafetensorsEntry::ByteRange offsets);

    Kind kind() const { return kind_; }
    // The member's name for the member kinds; empty otherwise.
    const std::string& member() const { return member_; }
    // N as written (0 for tooSmall).
    std::uint64_t headerLength() const { return headerLength_; }
    // The member's offsets as written, for reversedOffsets and beyondData.
    SafetensorsEntry::ByteRange offsets() const { return offsets_; }

  private:
    Kind kind_;
    std::string member_;
    std::uint64_t headerLength_;
    SafetensorsEntry::ByteRange offsets_;
};

// What becomes of a member that is no JSON object.
enum class NonObjectMembers { skip, refuse };

// Indexes `bytes` without copying them. Throws SafetensorsFault; a header that is not JSON
// throws the JSON parser's error unchanged. Nothing is ever read outside `bytes`.
SafetensorsIndex indexSafetensors(std::string_view bytes, NonObjectMembers nonObjectMembers);

}  // namespace sonavex
