/*
 * Assembles safetensors files as strings, with the JSON header written by hand. The tensor
 * overload builds header and data side by side and hands both to the text overload, which puts the
 * length in front.
 */
#include "TestSupport/SafetensorsFile.h"

#include <cstring>

namespace testsupport {

namespace {

// Shifting makes the order independent of the host: 258 becomes the bytes 2, 1 and six zeros.
std::string littleEndian(std::uint64_t value) {
    std::string bytes(8, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(value >> (8 * i));
    }
    return bytes;
}

// {2, 3} becomes "[2,3]", and a scalar's empty shape "[]".
std::string shapeText(const std::vector<std::int64_t>& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        text += (i > 0 ? "," : "") + std::to_string(shape[i]);
    }
    return text + "]";
}

}  // namespace

std::string safetensorsFile(const std::vector<SafetensorsEntry>& tensors) {
    std::string header = R"({"__metadata__":{"format":"pt"})";
    std::string data;
    for (const SafetensorsEntry& tensor : tensors) {
        // The offsets are read from `data` before the tensor's bytes join it. Names and dtypes go
        // in unescaped, so they must not hold quotes or backslashes.
        header += ",\"" + tensor.name + "\":{\"dtype\":\"" + tensor.dtype +
                  "\",\"shape\":" + shapeText(tensor.shape) + ",\"data_offsets\":[" +
                  std::to_string(data.size()) + "," +
                  std::to_string(data.size() + tensor.bytes.size()) + "]}";
        data += tensor.bytes;
    }
    // The two trailing spaces are padding that the header length counts.
    return safetensorsFile(header + "}  ", data);
}

std::string safetensorsFile(const std::string& header, const std::string& data,
                            std::uint64_t headerLength) {
    return littleEndian(headerLength == UINT64_MAX ? header.size() : headerLength) + header + data;
}

std::string floatBytes(const std::vector<float>& values) {
    std::string bytes(values.size() * sizeof(float), '\0');
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

std::string int64Bytes(std::int64_t value) {
    return littleEndian(static_cast<std::uint64_t>(value));
}

}  // namespace testsupport
