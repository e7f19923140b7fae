#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "Talvoro/HistoryFile.h"

namespace talvoro {

// The history file's readable elements, read as the JSON is parsed, without building a JSON
// document first: the same entries, skipped elements and failures as decoding each element
// of the parsed document (a later duplicate key wins, as in the parsed document). None when
// the bytes are not JSON or not a list.
std::optional<HistoryFile::Contents> readHistoryFile(std::string_view bytes);

// The elements read whole from bytes that may stop part-way, as a write cut short leaves them:
// those readHistoryFile reads, up to where the bytes end or stop being JSON; none when they do
// not start a list.
std::vector<HistoryEntry> readWholeElements(std::string_view bytes);

}  // namespace talvoro
