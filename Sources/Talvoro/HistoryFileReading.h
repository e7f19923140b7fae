#pragma once

#include <optional>
#include <string_view>

#include "Talvoro/HistoryFile.h"

namespace talvoro {

// The history file's readable elements, read as the JSON is parsed, without building a JSON
// document first: the same entries, skipped elements and failures as decoding each element
// of the parsed document (a later duplicate key wins, as in the parsed document). None when
// the bytes are not JSON or not a list.
std::optional<HistoryFile::Contents> readHistoryFile(std::string_view bytes);

}  // namespace talvoro
