#pragma once

// Safetensors containers built in tests: tensors laid back to back in the data section, or a
// header and data section given as they are, for the reader's bad-input cases.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct SafetensorsTensor {
    std::string name;
    std::string dtype;  // "F32", "F16", "I32" or anything else a case needs
    std::vector<std::int64_t> shape;
    std::string bytes;
};

// Little-endian element bytes.
std::string float32Bytes(const std::vector<float>& values);
std::string float16Bytes(const std::vector<float>& values);
std::string int32Bytes(const std::vector<std::int32_t>& values);
std::string int64Bytes(std::int64_t value);

// The header length, the header text and the data section, in that order.
std::string safetensorsBytes(std::string_view header, std::string_view data);
// The same with `headerLength` written in place of the header's own length.
std::string safetensorsBytes(std::string_view header, std::string_view data,
                             std::uint64_t headerLength);
// The tensors in order, each with "data_offsets" right after the one before, and a
// "__metadata__" string entry as common tools write it.
std::string safetensorsBytes(const std::vector<SafetensorsTensor>& tensors);

// A tensor whose elements are all zero, of `elementSize` bytes each: zero is all zero bytes in
// every dtype, so a table of real size is written without building its values.
struct SafetensorsZeros {
    std::string name;
    std::string dtype;
    std::vector<std::int64_t> shape;
    std::int64_t elementSize = 2;
};
// Writes the container of those tensors, laid out as the one above, to `path` (making its
// folder). Only the header is written: the file is then extended over the data section, which
// reads back as zeros, so a table of real size costs neither memory nor a write of its bytes.
void writeZeroSafetensors(const std::filesystem::path& path,
                          const std::vector<SafetensorsZeros>& tensors);
// Writes the container of the tensors to `path`.
void writeSafetensors(const std::filesystem::path& path,
                      const std::vector<SafetensorsTensor>& tensors);

}  // namespace testsupport
