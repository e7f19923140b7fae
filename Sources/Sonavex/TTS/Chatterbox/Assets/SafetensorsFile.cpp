/*
 * Holds a whole safetensors file as one string beside an index of its entries, and copies tensors
 * out of it as floats, 32-bit integers or a two-dimensional table. Construction does the reading
 * and indexing; the readers then look up an entry, check its byte count and dtype, and copy.
 * Offsets in the index refer to the held string, so the two must stay together. Index faults and
 * failed checks leave as malformedAsset, naming the file or the tensor.
 */
#include "Sonavex/TTS/Chatterbox/Assets/SafetensorsFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <utility>

#include "Platform/DSP/Float16.h"
#include "Platform/Files/FileManager.h"
#include "Platform/System/HugePages.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"

namespace sonavex {

static_assert(std::endian::native == std::endian::little,
              "tensor bytes are little-endian and copied as they are");

namespace {

std::string faultDetail(const SafetensorsFault& fault) {
    // The three header faults share one text; a kind not listed here is reported by the entry it
    // concerns.
    switch (fault.kind()) {
        case SafetensorsFault::Kind::tooSmall:
            return "truncated header";
        case SafetensorsFault::Kind::headerLengthBeyondInt64:
        case SafetensorsFault::Kind::headerBeyondFile:
        case SafetensorsFault::Kind::headerNotAnObject:
            return "bad JSON header";
        default:
            return "entry " + fault.member();
    }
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
    // The last block may be short: 10000 values go as 4096, 4096 and 1808.
    for (std::size_t start = 0; start < destination.size(); start += blockSize) {
        const auto count = std::min(blockSize, destination.size() - start);
        std::memcpy(block.data(), bytes + start * 2, count * 2);
        platform::dsp::convertHalfToFloat(std::span(block.data(), count),
                                          destination.subspan(start, count));
    }
}

// `count` zeroed floats for a tensor to be copied into. A table runs to tens of megabytes of
// fresh memory, whose first write costs a page fault per 4 KiB page (tens of microseconds each
// on a virtual machine): asked for as huge pages, it costs one per 2 MiB.
std::vector<float> tensorStorage(std::size_t count) {
    std::vector<float> values;
    // The order matters: reserve obtains the memory without writing to it, the advice is given
    // while it is untouched, and resize then writes the zeros. Because the capacity is already
    // there, resize does not reallocate and leave the advised range behind.
    values.reserve(count);
    platform::system::adviseHugePages(values.data(), count * sizeof(float));
    values.resize(count);
    return values;
}

}  // namespace

SafetensorsFile::SafetensorsFile(const std::filesystem::path& url)
    : SafetensorsFile(url.filename().string(), platform::files::readContents(url)) {}

SafetensorsFile::SafetensorsFile(const std::string& fileName, std::string bytes)
    : data_(std::move(bytes)) {
    try {
        // data_ is filled before this body runs, so the index describes the string the object
        // keeps. Only SafetensorsFault is translated; other exceptions pass through.
        index_ = indexSafetensors(data_, NonObjectMembers::refuse);
    } catch (const SafetensorsFault& fault) {
        throw ChatterboxError::malformedAsset(fileName + ": " + faultDetail(fault));
    }
}

const SafetensorsFile::Entry& SafetensorsFile::entry(const std::string& name) const {
    const auto found = index_.entries.find(name);
    if (found == index_.entries.end()) {
        throw ChatterboxError::malformedAsset("missing tensor '" + name + "'");
    }
    return found->second;
}

std::vector<float> SafetensorsFile::floatValues(const std::string& name) const {
    const auto& tensor = entry(name);
    const auto byteCount = tensor.range.end - tensor.range.begin;
    // Any dtype but "F32" counts as two bytes wide here, so an "I32" entry of 7 bytes fails as "7
    // bytes not 2-aligned", while one of 8 bytes gets as far as the dtype error.
    const std::int64_t elementSize = tensor.dtype == "F32" ? 4 : 2;
    if (byteCount % elementSize != 0)
        throw tensorError(name, alignmentDetail(byteCount, elementSize));
    if (tensor.dtype != "F32" && tensor.dtype != "F16")
        throw tensorError(name, "unsupported dtype " + tensor.dtype);
    // Ranges count from the data section, not from the start of the file: with dataStart 108, a
    // range beginning at 16 is read from byte 124.
    const char* bytes = data_.data() + index_.dataStart + tensor.range.begin;
    auto values = tensorStorage(static_cast<std::size_t>(byteCount / elementSize));
    if (tensor.dtype == "F32") {
        std::memcpy(values.data(), bytes, static_cast<std::size_t>(byteCount));
    } else {
        widenHalves(bytes, values);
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
    std::memcpy(values.data(), data_.data() + index_.dataStart + tensor.range.begin,
                static_cast<std::size_t>(byteCount));
    return values;
}

// A shape of {2, 3, 4} gives 6 rows of 4 and needs 24 values; {5} gives one row of 5. Shape errors
// are thrown before the dtype or the byte count is looked at.
ChatterboxTables::Table SafetensorsFile::table(const std::string& name) const {
    const auto& shape = entry(name).shape;
    ChatterboxTables::Table table;
    table.cols = shape.empty() ? 1 : shape.back();
    table.rows = 1;
    std::int64_t elementCount = 0;
    // An empty shape needs its own case, since size() - 1 would wrap around; the loop then leaves
    // rows at 1.
    const auto outer =
        shape.empty() ? std::span<const std::int64_t>{} : std::span(shape).first(shape.size() - 1);
    for (const auto dimension : outer) {
        if (__builtin_mul_overflow(table.rows, dimension, &table.rows)) {
            throw tensorError(name, "shape overflow");
        }
    }
    // Rows may fit in 64 bits while rows × cols does not, so the full product is tested too.
    if (__builtin_mul_overflow(table.rows, table.cols, &elementCount)) {
        throw tensorError(name, "shape overflow");
    }
    table.values = floatValues(name);
    // Too many values are refused as well as too few, so row offsets computed from rows and cols
    // stay within values.
    if (static_cast<std::int64_t>(table.values.size()) != elementCount) {
        throw ChatterboxError::malformedAsset("tensor '" + name + "' shape/data mismatch");
    }
    return table;
}

}  // namespace sonavex
