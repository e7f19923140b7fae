#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// One tensor to write: its name, dtype as written, shape and raw bytes.
struct SafetensorsEntry {
    std::string name;
    std::string dtype;
    std::vector<std::int64_t> shape;
    std::string bytes;
};

// The bytes of a safetensors file: an unsigned 64-bit little-endian header length, the JSON
// header (with a "__metadata__" member first) and the tensors' bytes one after another in
// order.
std::string safetensorsFile(const std::vector<SafetensorsEntry>& tensors);

// A file of the given header text and data, the length written as `headerLength` (the header's
// own length when left at its default).
std::string safetensorsFile(const std::string& header, const std::string& data,
                            std::uint64_t headerLength = UINT64_MAX);

// The little-endian bytes of values.
std::string floatBytes(const std::vector<float>& values);
std::string int64Bytes(std::int64_t value);

}  // namespace testsupport
