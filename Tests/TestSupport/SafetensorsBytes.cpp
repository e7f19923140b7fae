#include "TestSupport/SafetensorsBytes.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

#include "Platform/Coding/JSON.h"
#include "Platform/DSP/Float16.h"

namespace testsupport {

namespace {

template <typename Element>
std::string rawBytes(const std::vector<Element>& values) {
    std::string bytes(values.size() * sizeof(Element), '\0');
    if (!values.empty())
        std::memcpy(bytes.data(), values.data(), bytes.size());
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
    return rawBytes(std::vector{value});
}

std::string safetensorsBytes(std::string_view header, std::string_view data) {
    return safetensorsBytes(header, data, header.size());
}

std::string safetensorsBytes(std::string_view header, std::string_view data,
                             std::uint64_t headerLength) {
    std::string bytes(sizeof headerLength, '\0');
    std::memcpy(bytes.data(), &headerLength, sizeof headerLength);
    bytes += header;
    bytes += data;
    return bytes;
}

std::string safetensorsBytes(const std::vector<SafetensorsTensor>& tensors) {
    platform::json::OrderedValue header = platform::json::OrderedValue::object();
    header["__metadata__"] = "pt";
    std::string data;
    for (const auto& tensor : tensors) {
        const auto begin = static_cast<std::int64_t>(data.size());
        data += tensor.bytes;
        header[tensor.name] = {{"dtype", tensor.dtype},
                               {"shape", tensor.shape},
                               {"data_offsets", {begin, static_cast<std::int64_t>(data.size())}}};
    }
    return safetensorsBytes(header.dump(), data);
}

void writeSafetensors(const std::filesystem::path& path,
                      const std::vector<SafetensorsTensor>& tensors) {
    std::ofstream file(path, std::ios::binary);
    const auto bytes = safetensorsBytes(tensors);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

}  // namespace testsupport
