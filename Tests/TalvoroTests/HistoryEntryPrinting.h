#pragma once

#include <ostream>

#include "Talvoro/HistoryEntry.h"

namespace talvoro {

// Failures show an entry in its stored form rather than as bytes.
inline void PrintTo(const HistoryEntry& entry, std::ostream* stream) {
    *stream << platform::json::Value(entry).dump();
}

}  // namespace talvoro
