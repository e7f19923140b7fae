#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sonavex::PocketTtsConstantsLoader {

// One tensor of a safetensors file: its dtype as written, its shape, and where its bytes lie
// in the whole file.
struct SafetensorsTensor {
    std::string dtype;
    std::vector<std::int64_t> shape;
    // The absolute position of the first byte: 8 + header length + begin offset.
    std::int64_t byteOffset = 0;
    std::int64_t byteCount = 0;

    bool operator==(const SafetensorsTensor&) const = default;
};

// The tensors of a safetensors file (an unsigned 64-bit little-endian header length N, N bytes
// of JSON object, then the data) by name. Members named "__metadata__" and members that are no
// object are skipped; a later member of the same name replaces an earlier one. Every span lies
// inside `bytes`. Fails with a LoadError whose message starts with `label` + ".safetensors: ".
std::map<std::string, SafetensorsTensor> parseSafetensors(std::string_view bytes,
                                                          std::string_view label);

}  // namespace sonavex::PocketTtsConstantsLoader
