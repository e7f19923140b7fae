/*
 * Scans a process status file line by line for one field and turns its kilobyte figure into bytes.
 * The two readings of this process share that scan and differ only in the field they name. An
 * unreadable file, a missing field and a malformed figure all end as an empty optional.
 */
#include "Platform/System/ProcessMemory.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

#include "Platform/Text/NumberParsing.h"

namespace platform::system {

namespace {

const std::filesystem::path ownStatusFile = "/proc/self/status";

std::optional<std::uint64_t> kilobytesToBytes(std::string_view text) {
    if (!text.ends_with(" kB")) {
        return std::nullopt;
    }
    text.remove_suffix(3);
    // When only blanks are left, the search gives npos, which min cuts to the view's size so that
    // the removal stays in range.
    text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
    const auto kilobytes = platform::text::wholeNumber<std::uint64_t>(text);
    // A larger count would wrap around when multiplied by 1024.
    if (!kilobytes || *kilobytes > std::numeric_limits<std::uint64_t>::max() / 1024) {
        return std::nullopt;
    }
    return *kilobytes * 1024;
}

}  // namespace

std::optional<std::uint64_t> readStatusBytes(const std::filesystem::path& statusFile,
                                             std::string_view field) {
    std::ifstream status(statusFile);
    for (std::string line; std::getline(status, line);) {
        const std::string_view view(line);
        // The size test comes first so that the index is in range; the colon keeps a field from
        // matching a longer name that begins with it.
        if (view.size() > field.size() && view.starts_with(field) && view[field.size()] == ':') {
            return kilobytesToBytes(view.substr(field.size() + 1));
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> currentResidentBytes() {
    return readStatusBytes(ownStatusFile, "VmRSS");
}

std::optional<std::uint64_t> peakResidentBytes() {
    return readStatusBytes(ownStatusFile, "VmHWM");
}

}  // namespace platform::system
