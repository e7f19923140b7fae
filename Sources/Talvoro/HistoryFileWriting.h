#pragma once

#include <string>
#include <vector>

#include "Talvoro/HistoryEntry.h"

namespace talvoro {

// The history file's text for the entries, written straight from the entries: byte for byte
// what the shared coders (TalvoroJSON::encode over each entry's coded form) write, without
// building a JSON document first.
std::string writeHistoryFile(const std::vector<HistoryEntry>& entries);

}  // namespace talvoro
