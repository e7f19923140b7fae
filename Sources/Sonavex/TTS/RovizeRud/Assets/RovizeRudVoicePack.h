#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sonavex {

// The style table of one voice: 510 rows of 256 values, row r for a phoneme sequence of r + 1
// phonemes. Columns 0-127 of a row are the timbre half, 128-255 the style half. Every value is
// finite: a table holding NaN or an infinity would make the models speak noise.
class RovizeRudVoicePack {
  public:
    static constexpr std::size_t elementCount = 510 * 256;
    // Bytes of the binary voice file: the values as little-endian 32-bit floats, row after row.
    static constexpr std::size_t binaryByteCount = elementCount * sizeof(float);

    struct Slice {
        std::vector<float> styleS;       // 128 values
        std::vector<float> styleTimbre;  // 128 values
    };

    // Throws RovizeRudError invalidVoicePack unless there are exactly 130560 values ("expected
    // 130560 fp32 elements, got <n>"), or when a row holds a value that is not finite ("row <n>
    // holds a non-finite value", rows counted from 1).
    explicit RovizeRudVoicePack(std::vector<float> storage);

    // Reads a binary voice file, judged by its size before its bytes are read. Throws
    // RovizeRudError voicePackMissing when no file is there, invalidVoicePack for a size that is
    // not a multiple of 4 or not the table's, and the platform's file errors unchanged.
    static RovizeRudVoicePack load(const std::filesystem::path& url);
    // Reads the JSON form: members "1" to "510", each an array of 256 numbers (others are
    // ignored). Throws RovizeRudError invalidVoicePack for a top level that is no object or for
    // the first row missing or not 256 numbers, and the platform's JSON errors unchanged.
    static RovizeRudVoicePack loadJSON(std::string_view bytes);

    const std::vector<float>& storage() const { return storage_; }
    // The table in the binary voice-file layout.
    std::string binaryData() const;
    // The two halves of the row for a phoneme count (row count − 1, clamped to the table).
    Slice slice(int phonemeCount) const;

  private:
    std::vector<float> storage_;
};

}  // namespace sonavex
