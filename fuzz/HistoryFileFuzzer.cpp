// Feeds arbitrary bytes as the history file: reading gives the readable entries or none, and
// the entries read are written and read back unchanged, with nothing dropped.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Talvoro/HistoryFile.h"

using talvoro::HistoryFile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto read = HistoryFile::decode(fuzzText(data, size));
    if (!read) {
        return 0;
    }
    FUZZ_REQUIRE(read->entries.size() + read->droppedCount <= size);
    const auto again = HistoryFile::decode(HistoryFile::encode(read->entries));
    FUZZ_REQUIRE(again.has_value());
    FUZZ_REQUIRE(again->droppedCount == 0);
    FUZZ_REQUIRE(again->entries.size() == read->entries.size());
    for (std::size_t index = 0; index < read->entries.size(); ++index) {
        const auto& before = read->entries[index];
        const auto& after = again->entries[index];
        FUZZ_REQUIRE(after.id == before.id && after.text == before.text &&
                     after.rawText == before.rawText && after.latencyMs == before.latencyMs &&
                     after.recordingFile == before.recordingFile);
    }
    return 0;
}
