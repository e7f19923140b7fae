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
    FUZZ_REQUIRE(again->settings.vocabulary == decoded->settings.vocabulary);
    FUZZ_REQUIRE(again->settings.pendingCorrections.size() ==
                 decoded->settings.pendingCorrections.size());
    return 0;
}
