#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsSafetensors.h"

#include <cstddef>
#include <limits>
#include <optional>

#include "Platform/Coding/JSON.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsConstantsLoadError.h"

namespace sonavex::PocketTtsConstantsLoader {

namespace {

using platform::json::Value;

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::size_t headerLengthSize = 8;

std::uint64_t littleEndianUInt64(std::string_view bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = headerLengthSize; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

// A JSON integer that fits a signed 64-bit value and is not negative: sizes and offsets are
// never negative, and a negative begin would point into the header.
std::optional<std::int64_t> nonNegativeInteger(const Value& value) {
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

}  // namespace

std::map<std::string, SafetensorsTensor> parseSafetensors(std::string_view bytes,
                                                          std::string_view label) {
    const std::string file = std::string(label) + ".safetensors: ";
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (bytes.size() < headerLengthSize) {
        throw LoadError::invalidSize(file + "too small", headerLengthSize, size);
    }
    const std::uint64_t headerLength = littleEndianUInt64(bytes);
    if (headerLength > static_cast<std::uint64_t>(int64Max)) {
        throw LoadError::invalidSize(
            file + "header length " + std::to_string(headerLength) + " exceeds Int.max", int64Max,
            size);
    }
    const auto headerSize = static_cast<std::int64_t>(headerLength);
    if (headerSize > size - static_cast<std::int64_t>(headerLengthSize)) {
        throw LoadError::invalidSize(file + "header overflow", size, headerSize);
    }

    Value header;
    try {
        header = Value::parse(bytes.substr(headerLengthSize, headerLength));
    } catch (const platform::json::Error& error) {
        throw LoadError::malformed(file + "header JSON parse failed: " + error.what());
    }
    if (!header.is_object()) {
        throw LoadError::malformed(file + "header is not a JSON object");
    }

    const std::int64_t dataStart = static_cast<std::int64_t>(headerLengthSize) + headerSize;
    std::map<std::string, SafetensorsTensor> tensors;
    for (const auto& [name, entry] : header.items()) {
        if (name == "__metadata__" || !entry.is_object()) {
            continue;
        }
        const auto dtype = entry.find("dtype");
        const auto shape = entry.find("shape");
        const auto offsets = entry.find("data_offsets");
        if (dtype == entry.end() || !dtype->is_string() || shape == entry.end() ||
            !shape->is_array() || offsets == entry.end() || !offsets->is_array() ||
            offsets->size() != 2) {
            throw LoadError::malformed(file + "malformed entry '" + name + "'");
        }
        SafetensorsTensor tensor{dtype->get<std::string>(), {}, 0, 0};
        for (const Value& dimension : *shape) {
            const auto length = nonNegativeInteger(dimension);
            if (!length) {
                throw LoadError::malformed(file + "bad shape for '" + name + "'");
            }
            tensor.shape.push_back(*length);
        }
        const auto begin = nonNegativeInteger((*offsets)[0]);
        const auto end = nonNegativeInteger((*offsets)[1]);
        if (!begin || !end) {
            throw LoadError::malformed(file + "bad offsets for '" + name + "'");
        }
        if (*end < *begin) {
            throw LoadError::invalidSize(file + "negative span for '" + name + "'", *begin, *end);
        }
        // Both offsets are below 2^63 and so is the data start, so the stop never wraps; one
        // past the file is reported as the largest value when it would not fit.
        const std::int64_t byteCount = *end - *begin;
        const bool fits = *begin <= size - dataStart && byteCount <= size - dataStart - *begin;
        if (!fits) {
            const std::int64_t stop =
                *end > int64Max - dataStart ? int64Max : dataStart + *begin + byteCount;
            throw LoadError::invalidSize(file + "tensor '" + name + "' overflows file", size, stop);
        }
        tensor.byteOffset = dataStart + *begin;
        tensor.byteCount = byteCount;
        tensors.insert_or_assign(name, std::move(tensor));
    }
    return tensors;
}

}  // namespace sonavex::PocketTtsConstantsLoader
