#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Coding/JSON.h"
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
    // The elements read whole from bytes that may stop part-way (a write cut short), in file
    // order, up to where they end or stop being JSON; none when they do not start a list.
    static std::vector<HistoryEntry> decodeWholeElements(std::string_view bytes);
    static std::string encode(const std::vector<HistoryEntry>& entries);
};

// A value read from one element of a list, or none when that element cannot be read, so that
// one bad element skips itself instead of failing the list.
template <typename Wrapped>
struct Lossy {
    std::optional<Wrapped> value;
};

template <typename Wrapped>
void from_json(const platform::json::Value& json, Lossy<Wrapped>& lossy) {
    try {
        lossy.value = json.get<Wrapped>();
    } catch (const platform::json::Error&) {
        lossy.value.reset();
    }
}

}  // namespace talvoro
