#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Sonavex/TTS/Chatterbox/Assets/ChatterboxTables.h"
#include "Sonavex/TTS/Shared/SafetensorsIndex.h"

namespace sonavex {

// A safetensors container read whole into memory and indexed (see SafetensorsIndex.h); a member
// that is no object is refused. Every failure of its own is ChatterboxError malformedAsset; a
// file that cannot be read and a header that is not JSON throw the platform's errors unchanged.
// Nothing is ever read outside the file.
class SafetensorsFile {
  public:
    using Entry = SafetensorsEntry;

    // Reads and indexes the file; messages name its last path component.
    explicit SafetensorsFile(const std::filesystem::path& url);
    // Indexes bytes already in memory; messages name `fileName`.
    SafetensorsFile(const std::string& fileName, std::string bytes);

    const std::string& data() const { return data_; }
    const std::map<std::string, Entry>& entries() const { return index_.entries; }
    // 8 + N: where the data section starts in the file.
    std::int64_t dataStart() const { return index_.dataStart; }

    // "missing tensor '<name>'" when absent.
    const Entry& entry(const std::string& name) const;
    // "F32" copied, "F16" widened; the shape is not consulted. The byte count must be a
    // multiple of the element size (4 for "F32", 2 for any other dtype) before the dtype is
    // tested.
    std::vector<float> floatValues(const std::string& name) const;
    // "I32" only, 4-byte aligned.
    std::vector<std::int32_t> int32Values(const std::string& name) const;
    // cols = the last dimension (1 for no dimensions), rows = the product of the others; the
    // values must number rows × cols.
    ChatterboxTables::Table table(const std::string& name) const;

  private:
    std::string data_;
    SafetensorsIndex index_;
};

}  // namespace sonavex
