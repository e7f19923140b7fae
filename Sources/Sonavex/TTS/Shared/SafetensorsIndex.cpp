/*
 * Turns the front of a safetensors container into an index of names, shapes and byte ranges
 * without touching the tensor data. The header length is proved to fit the input before the JSON
 * is parsed, and the space left after the header becomes the limit each tensor's offsets are held
 * to. Any fault throws, so a caller gets a complete index or none.
 */
#include "Sonavex/TTS/Shared/SafetensorsIndex.h"

#include <cstddef>
#include <limits>
#include <optional>
#include <utility>

#include "Platform/Coding/JSON.h"

namespace sonavex {

namespace {

using platform::json::Value;
using Kind = SafetensorsFault::Kind;

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::size_t headerLengthSize = 8;

std::uint64_t littleEndianUInt64(std::string_view bytes) {
    std::uint64_t value = 0;
    // Goes from the last byte to the first, so the first ends up lowest: 10 01 followed by six
    // zero bytes (hex) gives 0x110, or 272. The cast to unsigned char keeps bytes from 0x80 up
    // from being sign-extended over the higher bits. The caller must have checked that eight bytes
    // exist.
    for (std::size_t i = headerLengthSize; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

// A JSON integer that fits a signed 64-bit value and is not negative: sizes and offsets are
// never negative, and a negative begin would point into the header.
std::optional<std::int64_t> nonNegativeInteger(const Value& value) {
    // Unsigned values are tested first and against the signed limit, because 2^63 converted
    // straight to signed would come out negative.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(int64Max)) {
            return static_cast<std::int64_t>(number);
        }
    } else if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number >= 0) {
            return number;
        }
    }
    return std::nullopt;
}

// Checks one tensor's description and converts it; `member` must already be known to be an object.
// With a data section of 100 bytes, offsets [40, 100] pass, [100, 100] pass as an empty range, and
// [40, 101] are beyondData. An empty shape array is accepted and gives no dimensions.
SafetensorsEntry entryOf(const std::string& name, const Value& member, std::int64_t dataSize,
                         std::uint64_t headerLength) {
    const auto fault = [&](Kind kind, SafetensorsEntry::ByteRange offsets = {}) {
        return SafetensorsFault(kind, name, headerLength, offsets);
    };
    const auto dtype = member.find("dtype");
    const auto shape = member.find("shape");
    const auto offsets = member.find("data_offsets");
    // Each iterator is compared with end() before it is dereferenced, and the size test is what
    // makes indexing offsets 0 and 1 valid below.
    if (dtype == member.end() || !dtype->is_string() || shape == member.end() ||
        !shape->is_array() || offsets == member.end() || !offsets->is_array() ||
        offsets->size() != 2) {
        throw fault(Kind::missingField);
    }
    SafetensorsEntry entry{dtype->get<std::string>(), {}, {}};
    for (const Value& dimension : *shape) {
        const auto length = nonNegativeInteger(dimension);
        if (!length) {
            throw fault(Kind::badShape);
        }
        entry.shape.push_back(*length);
    }
    const auto begin = nonNegativeInteger((*offsets)[0]);
    const auto end = nonNegativeInteger((*offsets)[1]);
    if (!begin || !end) {
        throw fault(Kind::badOffsets);
    }
    // Stored before the two range checks so that their faults can report the offsets.
    entry.range = {*begin, *end};
    if (*end < *begin) {
        throw fault(Kind::reversedOffsets, entry.range);
    }
    if (*end > dataSize) {
        throw fault(Kind::beyondData, entry.range);
    }
    return entry;
}

}  // namespace

SafetensorsFault::SafetensorsFault(Kind kind, std::string member, std::uint64_t headerLength,
                                   SafetensorsEntry::ByteRange offsets)
    : std::runtime_error("malformed safetensors container"),
      kind_(kind),
      member_(std::move(member)),
      headerLength_(headerLength),
      offsets_(offsets) {}

SafetensorsIndex indexSafetensors(std::string_view bytes, NonObjectMembers nonObjectMembers) {
    if (bytes.size() < headerLengthSize) {
        throw SafetensorsFault(Kind::tooSmall, {}, 0, {});
    }
    const std::uint64_t headerLength = littleEndianUInt64(bytes);
    const auto fault = [&](Kind kind) { return SafetensorsFault(kind, {}, headerLength, {}); };
    if (headerLength > static_cast<std::uint64_t>(int64Max)) {
        throw fault(Kind::headerLengthBeyondInt64);
    }
    // The first size check keeps this subtraction from wrapping. In a 20-byte file N may be at
    // most 12.
    if (headerLength > bytes.size() - headerLengthSize) {
        throw fault(Kind::headerBeyondFile);
    }
    const auto header = Value::parse(bytes.substr(headerLengthSize, headerLength));
    if (!header.is_object()) {
        throw fault(Kind::headerNotAnObject);
    }

    SafetensorsIndex index;
    // N fits inside the file here, so `dataSize` cannot be negative; N = 12 in 20 bytes leaves it
    // 0, and only the range [0, 0] then passes.
    index.dataStart = static_cast<std::int64_t>(headerLengthSize + headerLength);
    const auto dataSize = static_cast<std::int64_t>(bytes.size()) - index.dataStart;
    for (const auto& [name, member] : header.items()) {
        if (name == "__metadata__") {
            continue;
        }
        if (!member.is_object()) {
            if (nonObjectMembers == NonObjectMembers::skip) {
                continue;
            }
            throw SafetensorsFault(Kind::memberNotAnObject, name, headerLength, {});
        }
        index.entries.insert_or_assign(name, entryOf(name, member, dataSize, headerLength));
    }
    return index;
}

}  // namespace sonavex
