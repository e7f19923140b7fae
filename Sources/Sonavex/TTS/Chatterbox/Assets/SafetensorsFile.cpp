#include "Sonavex/TTS/Chatterbox/Assets/SafetensorsFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "Platform/Coding/JSON.h"
#include "Platform/DSP/Float16.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"

namespace sonavex {

static_assert(std::endian::native == std::endian::little,
              "tensor bytes are little-endian and copied as they are");

namespace {

using platform::json::Value;

constexpr std::int64_t headerLengthSize = 8;

// The JSON number as a signed 64-bit integer when it is an integer that fits.
std::optional<std::int64_t> integerOf(const Value& value) {
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

std::optional<SafetensorsFile::Entry> entryOf(const Value& value, std::int64_t dataSize) {
    if (!value.is_object())
        return std::nullopt;
    const auto dtype = value.find("dtype");
    const auto shape = value.find("shape");
    const auto offsets = value.find("data_offsets");
    if (dtype == value.end() || !dtype->is_string())
        return std::nullopt;
    if (shape == value.end() || !shape->is_array())
        return std::nullopt;
    if (offsets == value.end() || !offsets->is_array() || offsets->size() != 2) {
        return std::nullopt;
    }
    SafetensorsFile::Entry entry;
    entry.dtype = dtype->get<std::string>();
    for (const auto& dimension : *shape) {
        const auto size = integerOf(dimension);
        if (!size || *size < 0)
            return std::nullopt;
        entry.shape.push_back(*size);
    }
    const auto begin = integerOf((*offsets)[0]);
    const auto end = integerOf((*offsets)[1]);
    if (!begin || !end || *begin < 0 || *end < *begin || *end > dataSize)
        return std::nullopt;
    entry.range = {*begin, *end};
    return entry;
}

ChatterboxError tensorError(const std::string& name, const std::string& detail) {
    return ChatterboxError::malformedAsset("tensor '" + name + "': " + detail);
}

std::string alignmentDetail(std::int64_t byteCount, std::int64_t elementSize) {
    return std::to_string(byteCount) + " bytes not " + std::to_string(elementSize) + "-aligned";
}

// Widens half-precision bytes (of any alignment) through a small buffer, so the tensor is
// read once and no second copy of it is made.
void widenHalves(const char* bytes, std::span<float> destination) {
    constexpr std::size_t blockSize = 4096;
    std::array<platform::dsp::HalfBits, blockSize> block;
    for (std::size_t start = 0; start < destination.size(); start += blockSize) {
        const auto count = std::min(blockSize, destination.size() - start);
        std::memcpy(block.data(), bytes + start * 2, count * 2);
        platform::dsp::convertHalfToFloat(std::span(block.data(), count),
                                          destination.subspan(start, count));
    }
}

}  // namespace

SafetensorsFile::SafetensorsFile(const std::filesystem::path& url)
    : SafetensorsFile(url.filename().string(), platform::files::readContents(url)) {}

SafetensorsFile::SafetensorsFile(const std::string& fileName, std::string bytes)
    : data_(std::move(bytes)) {
    const auto fileSize = static_cast<std::int64_t>(data_.size());
    if (fileSize < headerLengthSize) {
        throw ChatterboxError::malformedAsset(fileName + ": truncated header");
    }
    std::int64_t headerLength = 0;
    std::memcpy(&headerLength, data_.data(), sizeof headerLength);
    if (headerLength < 0 || headerLength > fileSize - headerLengthSize) {
        throw ChatterboxError::malformedAsset(fileName + ": bad JSON header");
    }
    const auto headerStart = data_.begin() + headerLengthSize;
    const auto header = Value::parse(headerStart, headerStart + headerLength);
    if (!header.is_object()) {
        throw ChatterboxError::malformedAsset(fileName + ": bad JSON header");
    }
    dataStart_ = headerLengthSize + headerLength;
    const auto dataSize = fileSize - dataStart_;
    for (const auto& [key, value] : header.items()) {
        if (key == "__metadata__")
            continue;
        auto entry = entryOf(value, dataSize);
        if (!entry)
            throw ChatterboxError::malformedAsset(fileName + ": entry " + key);
        entries_.emplace(key, std::move(*entry));
    }
}

const SafetensorsFile::Entry& SafetensorsFile::entry(const std::string& name) const {
    const auto found = entries_.find(name);
    if (found == entries_.end()) {
        throw ChatterboxError::malformedAsset("missing tensor '" + name + "'");
    }
    return found->second;
}

std::vector<float> SafetensorsFile::floatValues(const std::string& name) const {
    const auto& tensor = entry(name);
    const auto byteCount = tensor.range.end - tensor.range.begin;
    const std::int64_t elementSize = tensor.dtype == "F32" ? 4 : 2;
    if (byteCount % elementSize != 0)
        throw tensorError(name, alignmentDetail(byteCount, elementSize));
    const char* bytes = data_.data() + dataStart_ + tensor.range.begin;
    std::vector<float> values(static_cast<std::size_t>(byteCount / elementSize));
    if (tensor.dtype == "F32") {
        std::memcpy(values.data(), bytes, static_cast<std::size_t>(byteCount));
    } else if (tensor.dtype == "F16") {
        widenHalves(bytes, values);
    } else {
        throw tensorError(name, "unsupported dtype " + tensor.dtype);
    }
    return values;
}

std::vector<std::int32_t> SafetensorsFile::int32Values(const std::string& name) const {
    const auto& tensor = entry(name);
    if (tensor.dtype != "I32")
        throw tensorError(name, "expected I32, got " + tensor.dtype);
    const auto byteCount = tensor.range.end - tensor.range.begin;
    if (byteCount % 4 != 0)
        throw tensorError(name, alignmentDetail(byteCount, 4));
    std::vector<std::int32_t> values(static_cast<std::size_t>(byteCount / 4));
    std::memcpy(values.data(), data_.data() + dataStart_ + tensor.range.begin,
                static_cast<std::size_t>(byteCount));
    return values;
}

ChatterboxTables::Table SafetensorsFile::table(const std::string& name) const {
    const auto& shape = entry(name).shape;
    ChatterboxTables::Table table;
    table.cols = shape.empty() ? 1 : shape.back();
    table.rows = 1;
    std::int64_t elementCount = 0;
    const auto outer =
        shape.empty() ? std::span<const std::int64_t>{} : std::span(shape).first(shape.size() - 1);
    for (const auto dimension : outer) {
        if (__builtin_mul_overflow(table.rows, dimension, &table.rows)) {
            throw tensorError(name, "shape overflow");
        }
    }
    if (__builtin_mul_overflow(table.rows, table.cols, &elementCount)) {
        throw tensorError(name, "shape overflow");
    }
    table.values = floatValues(name);
    if (static_cast<std::int64_t>(table.values.size()) != elementCount) {
        throw ChatterboxError::malformedAsset("tensor '" + name + "' shape/data mismatch");
    }
    return table;
}

}  // namespace sonavex
