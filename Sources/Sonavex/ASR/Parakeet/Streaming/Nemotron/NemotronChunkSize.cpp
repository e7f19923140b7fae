/*
 * Ties each chunk length to its number of milliseconds, its repository and its folder; one table,
 * longest first, serves both the list of cases and the lookup by number.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronChunkSize.h"

namespace sonavex {

namespace {

constexpr NemotronChunkSize chunkSizes[] = {NemotronChunkSize::ms2240, NemotronChunkSize::ms1120,
                                            NemotronChunkSize::ms560};

}  // namespace

template <>
std::span<const NemotronChunkSize> allCases<NemotronChunkSize>() {
    return chunkSizes;
}

int rawValue(NemotronChunkSize size) {
    return static_cast<int>(size);
}

// Searches the table instead of casting, since a cast would turn a number such as 1000 into a
// value that matches no enumerator.
std::optional<NemotronChunkSize> nemotronChunkSize(int rawValue) {
    for (const auto size : chunkSizes) {
        if (static_cast<int>(size) == rawValue) {
            return size;
        }
    }
    return std::nullopt;
}

Repo repo(NemotronChunkSize size) {
    switch (size) {
        case NemotronChunkSize::ms2240:
            return Repo::nemotronStreaming2240;
        case NemotronChunkSize::ms1120:
            return Repo::nemotronStreaming1120;
        case NemotronChunkSize::ms560:
            return Repo::nemotronStreaming560;
    }
    // Reached only when size holds a number that is none of the enumerators.
    return Repo::nemotronStreaming2240;
}

std::string subdirectory(NemotronChunkSize size) {
    return "nemotron_coreml_" + std::to_string(rawValue(size)) + "ms";
}

}  // namespace sonavex
