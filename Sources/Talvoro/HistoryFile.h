#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Talvoro/HistoryEntry.h"

namespace talvoro {

// The history file: one JSON array of entries, newest first, written with the shared coders
// (see TalvoroJSON), so every element lists its keys in alphabetical order.
struct HistoryFile {
    struct Contents {
        // The readable elements in file order.
        std::vector<HistoryEntry> entries;
        // How many elements could not be read and were skipped.
        std::size_t droppedCount = 0;
    };

    // The readable elements of the file's bytes, skipping the unreadable ones one by one;
    // none when the bytes are not a JSON array at all.
    static std::optional<Contents> decode(std::string_view bytes);
    static std::string encode(const std::vector<HistoryEntry>& entries);
};

}  // namespace talvoro
