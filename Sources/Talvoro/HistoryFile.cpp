/*
 * Forwards decoding, salvage of a cut-short file and encoding to the functions that read and write
 * the format; no state is kept between calls.
 */
#include "Talvoro/HistoryFile.h"

#include "Talvoro/HistoryFileReading.h"
#include "Talvoro/HistoryFileWriting.h"

namespace talvoro {

std::optional<HistoryFile::Contents> HistoryFile::decode(std::string_view bytes) {
    return readHistoryFile(bytes);
}

std::vector<HistoryEntry> HistoryFile::decodeWholeElements(std::string_view bytes) {
    return readWholeElements(bytes);
}

std::string HistoryFile::encode(const std::vector<HistoryEntry>& entries) {
    return writeHistoryFile(entries);
}

}  // namespace talvoro
