/*
 * Builds safetensors containers in memory or on disk: an eight-byte header length, a JSON header,
 * then the tensors' bytes back to back. Both tensor-list paths first collect names, dtypes, shapes
 * and byte counts, and one helper turns those into the header, so its offsets agree with the data
 * only if the bytes follow in the same order. Ordinary tensors are appended to one reserved
 * buffer, while zero tensors get just a header on disk and a file size that covers their data.
 */
#include "TestSupport/SafetensorsBytes.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

#include "Platform/Coding/JSON.h"
#include "Platform/DSP/Float16.h"
#include "Platform/System/HugePages.h"

namespace testsupport {

namespace {

// Copies the elements as they lie in memory, so Element must be trivially copyable and the byte
// order is the host's. Three floats give 12 bytes.
template <typename Element>
std::string rawBytes(const std::vector<Element>& values) {
    std::string bytes(values.size() * sizeof(Element), '\0');
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!values.empty())
        std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The header as safetensorsBytes writes it, for tensors of the given names, dtypes, shapes and
// byte counts laid back to back.
struct HeaderEntry {
    // These refer to the caller's tensors rather than copying them, so the tensor list must
    // outlive the entries.
    const std::string& name;
    const std::string& dtype;
    const std::vector<std::int64_t>& shape;
    std::int64_t byteCount;
};

// Each tensor begins where the one before ended: byte counts 8 and 4 give the offsets [0, 8] and
// [8, 12]. A tensor without bytes gets equal offsets.
std::string headerOf(const std::vector<HeaderEntry>& entries) {
    platform::json::OrderedValue header = platform::json::OrderedValue::object();
    header["__metadata__"] = "pt";
    std::int64_t end = 0;
    for (const auto& entry : entries) {
        const auto begin = end;
        end += entry.byteCount;
        header[entry.name] = {
            {"dtype", entry.dtype}, {"shape", entry.shape}, {"data_offsets", {begin, end}}};
    }
    return header.dump();
}

// An empty string with room for `bytes`, backed by huge pages where the system has them: a
// container of real-size tables runs to tens of megabytes of fresh memory.
std::string containerBuffer(std::size_t bytes) {
    std::string buffer;
    // Reserving comes first so that the advice covers the memory the bytes will land in. Callers
    // pass the exact total, since growing past it would move the text to another allocation.
    buffer.reserve(bytes);
    platform::system::adviseHugePages(buffer.data(), buffer.capacity());
    return buffer;
}

std::string headerLengthBytes(std::uint64_t headerLength) {
    std::string bytes(sizeof headerLength, '\0');
    std::memcpy(bytes.data(), &headerLength, sizeof headerLength);
    return bytes;
}

}  // namespace

std::string float32Bytes(const std::vector<float>& values) {
    return rawBytes(values);
}

std::string float16Bytes(const std::vector<float>& values) {
    std::vector<platform::dsp::HalfBits> halves(values.size());
    platform::dsp::convertFloatToHalf(values, halves);
    return rawBytes(halves);
}

std::string int32Bytes(const std::vector<std::int32_t>& values) {
    return rawBytes(values);
}

std::string int64Bytes(std::int64_t value) {
    // The braces make a one-element vector, so the result is eight bytes for any value.
    return rawBytes(std::vector{value});
}

std::string safetensorsBytes(std::string_view header, std::string_view data) {
    return safetensorsBytes(header, data, header.size());
}

// The claimed length is written unchecked, so it may disagree with the header. The buffer is sized
// from the real header, so an enormous claim costs no memory.
std::string safetensorsBytes(std::string_view header, std::string_view data,
                             std::uint64_t headerLength) {
    auto bytes = containerBuffer(sizeof headerLength + header.size() + data.size());
    bytes += headerLengthBytes(headerLength);
    bytes += header;
    bytes += data;
    return bytes;
}

// Offsets come from the sizes of the byte strings, not from shape and dtype, so a test can make
// these disagree.
std::string safetensorsBytes(const std::vector<SafetensorsTensor>& tensors) {
    std::vector<HeaderEntry> entries;
    std::size_t dataSize = 0;
    for (const auto& tensor : tensors) {
        entries.push_back({tensor.name, tensor.dtype, tensor.shape,
                           static_cast<std::int64_t>(tensor.bytes.size())});
        dataSize += tensor.bytes.size();
    }
    const auto header = headerOf(entries);
    auto bytes = containerBuffer(sizeof(std::uint64_t) + header.size() + dataSize);
    bytes += headerLengthBytes(header.size());
    bytes += header;
    for (const auto& tensor : tensors)
        bytes += tensor.bytes;
    return bytes;
}

void writeZeroSafetensors(const std::filesystem::path& path,
                          const std::vector<SafetensorsZeros>& tensors) {
    std::vector<HeaderEntry> entries;
    std::uintmax_t dataSize = 0;
    for (const auto& tensor : tensors) {
        std::int64_t count = tensor.elementSize;
        // Shape {3, 4} with two-byte elements gives 2 * 3 * 4 = 24 bytes. An empty shape counts as
        // one element, and a zero dimension gives no bytes.
        for (const auto dimension : tensor.shape)
            count *= dimension;
        entries.push_back({tensor.name, tensor.dtype, tensor.shape, count});
        dataSize += static_cast<std::uintmax_t>(count);
    }
    const auto header = headerOf(entries);
    std::filesystem::create_directories(path.parent_path());
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        const auto length = headerLengthBytes(header.size());
        file.write(length.data(), static_cast<std::streamsize>(length.size()));
        file.write(header.data(), static_cast<std::streamsize>(header.size()));
        // A file that could not be opened is caught here too, as writing to it leaves the stream
        // failed.
        if (!file)
            throw std::runtime_error("cannot write " + path.string());
    }
    // The stream's scope has ended by now, so the buffered header is flushed and the file closed
    // before its size changes.
    std::filesystem::resize_file(path, sizeof(std::uint64_t) + header.size() + dataSize);
}

// No folder is made here, so the parent of `path` must exist or the write throws.
void writeSafetensors(const std::filesystem::path& path,
                      const std::vector<SafetensorsTensor>& tensors) {
    std::ofstream file(path, std::ios::binary);
    const auto bytes = safetensorsBytes(tensors);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

}  // namespace testsupport
