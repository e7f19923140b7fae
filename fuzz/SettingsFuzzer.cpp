// Feeds arbitrary bytes as the stored settings record: decoding gives a record or none and
// never fails otherwise, and a decoded record is stored and read back whole.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Talvoro/TalvoroSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto decoded = talvoro::decodeSettings(fuzzText(data, size));
    if (!decoded) {
        return 0;
    }
    const auto again = talvoro::decodeSettings(talvoro::encodeSettings(decoded->settings));
    FUZZ_REQUIRE(again.has_value());
    FUZZ_REQUIRE(again->readWhole);
    // Entries get identifiers of their own when read; what is stored comes back.
    const auto& vocabulary = decoded->settings.vocabulary;
    FUZZ_REQUIRE(again->settings.vocabulary.size() == vocabulary.size());
    for (std::size_t index = 0; index < vocabulary.size(); ++index) {
        const auto& entry = again->settings.vocabulary[index];
        FUZZ_REQUIRE(entry.term == vocabulary[index].term &&
                     entry.soundsLike == vocabulary[index].soundsLike &&
                     entry.learned == vocabulary[index].learned);
    }
    FUZZ_REQUIRE(again->settings.pendingCorrections.size() ==
                 decoded->settings.pendingCorrections.size());
    return 0;
}
