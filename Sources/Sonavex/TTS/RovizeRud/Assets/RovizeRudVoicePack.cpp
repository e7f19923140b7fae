/*
 * Reads a voice's style table from a binary file or from JSON, checks it and cuts out the row for
 * a phoneme count. Both loaders fill one flat vector, row after row, and hand it to the
 * constructor, which settles the count and the finiteness of the values for either source. No
 * method changes the table afterwards, so slice and binaryData use it without further checks.
 */
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudVoicePack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Coding/JSONDocument.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudConstants.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

namespace sonavex {
namespace {

constexpr int rows = RovizeRudConstants::voicePackRows;
constexpr int columns = RovizeRudConstants::voicePackCols;
constexpr int halfColumns = columns / 2;

std::string elementCountDetail(std::size_t found) {
    return "expected " + std::to_string(RovizeRudVoicePack::elementCount) + " fp32 elements, got " +
           std::to_string(found);
}

}  // namespace

RovizeRudVoicePack::RovizeRudVoicePack(std::vector<float> storage) : storage_(std::move(storage)) {
    if (storage_.size() != elementCount) {
        throw RovizeRudError::invalidVoicePack(elementCountDetail(storage_.size()));
    }
    const auto nonFinite = std::find_if(storage_.begin(), storage_.end(),
                                        [](float value) { return !std::isfinite(value); });
    if (nonFinite != storage_.end()) {
        // Integer division drops the column: index 300 gives 300 / 256 + 1 = row 2.
        const auto row = (nonFinite - storage_.begin()) / columns + 1;
        throw RovizeRudError::invalidVoicePack("row " + std::to_string(row) +
                                               " holds a non-finite value");
    }
}

RovizeRudVoicePack RovizeRudVoicePack::load(const std::filesystem::path& url) {
    if (!platform::files::fileExists(url)) {
        throw RovizeRudError::voicePackMissing(url);
    }
    const auto size = static_cast<std::size_t>(platform::files::fileSize(url));
    if (size % sizeof(float) != 0) {
        throw RovizeRudError::invalidVoicePack("file size " + std::to_string(size) +
                                               " is not a multiple of sizeof(Float)=4");
    }
    // A file of 1000 bytes passes the test above and fails here with "got 250", before any of it
    // is read.
    if (size != binaryByteCount) {
        throw RovizeRudError::invalidVoicePack(elementCountDetail(size / sizeof(float)));
    }
    const std::string bytes = platform::files::readContents(url);
    // The file may have changed between the two looks; the element count is the bytes' own.
    if (bytes.size() % sizeof(float) != 0) {
        throw RovizeRudError::invalidVoicePack("file size " + std::to_string(bytes.size()) +
                                               " is not a multiple of sizeof(Float)=4");
    }
    std::vector<float> storage(bytes.size() / sizeof(float));
    // Copying the bytes avoids reading floats through a character pointer. The bits are taken in
    // the machine's own byte order, so the file's little-endian layout has to match it. The
    // constructor then checks the count again.
    std::memcpy(storage.data(), bytes.data(), storage.size() * sizeof(float));
    return RovizeRudVoicePack(std::move(storage));
}

RovizeRudVoicePack RovizeRudVoicePack::loadJSON(std::string_view bytes) {
    const auto root = platform::json::parseDocument(bytes);
    if (!root.is_object()) {
        throw RovizeRudError::invalidVoicePack("JSON voice pack is not an object");
    }
    std::vector<float> storage;
    storage.reserve(elementCount);
    // Rows are looked up by number, so row n lands at index (n - 1) * 256 however the object
    // orders its members.
    for (int row = 1; row <= rows; ++row) {
        const auto member = root.find(std::to_string(row));
        const bool valid = member != root.end() && member->is_array() &&
                           member->size() == static_cast<std::size_t>(columns) &&
                           std::all_of(member->begin(), member->end(),
                                       [](const auto& value) { return value.is_number(); });
        if (!valid) {
            throw RovizeRudError::invalidVoicePack("JSON voice pack row " + std::to_string(row) +
                                                   " missing or not 256 numbers");
        }
        for (const auto& value : *member) {
            storage.push_back(value.template get<float>());
        }
    }
    return RovizeRudVoicePack(std::move(storage));
}

std::string RovizeRudVoicePack::binaryData() const {
    // The length is passed explicitly because the bytes may contain zeros, which would end a plain
    // C string early.
    return {reinterpret_cast<const char*>(storage_.data()), storage_.size() * sizeof(float)};
}

RovizeRudVoicePack::Slice RovizeRudVoicePack::slice(int phonemeCount) const {
    // One phoneme uses row 0. A count of 0 gives -1 and is raised to row 0; 600 gives 599 and is
    // held at 509, the last row.
    const int row = std::clamp(phonemeCount - 1, 0, rows - 1);
    const auto start = storage_.begin() + static_cast<std::ptrdiff_t>(row) * columns;
    // The style half comes first in Slice but second in the row. For 43 phonemes, row 42 starts at
    // 10752: timbre is 10752 to 10879, style 10880 to 11007.
    return {std::vector<float>(start + halfColumns, start + columns),
            std::vector<float>(start, start + halfColumns)};
}

}  // namespace sonavex
