#include "Talvoro/HistoryFile.h"

#include "Platform/Coding/JSON.h"
#include "Talvoro/TalvoroJSON.h"

namespace talvoro {

std::optional<HistoryFile::Contents> HistoryFile::decode(std::string_view bytes) {
    platform::json::Value document;
    try {
        document = TalvoroJSON::decode(bytes);
    } catch (const platform::json::Error&) {
        return std::nullopt;
    }
    if (!document.is_array()) {
        return std::nullopt;
    }
    Contents contents;
    contents.entries.reserve(document.size());
    for (const auto& element : document) {
        auto entry = element.get<Lossy<HistoryEntry>>();
        if (entry.value) {
            contents.entries.push_back(std::move(*entry.value));
        } else {
            ++contents.droppedCount;
        }
    }
    return contents;
}

std::string HistoryFile::encode(const std::vector<HistoryEntry>& entries) {
    return TalvoroJSON::encode(platform::json::Value(entries));
}

}  // namespace talvoro
