// Feeds arbitrary bytes to both Kokoro voice-file readers, the binary one through a real file:
// whatever the bytes, each returns a table of finite values or fails with an invalid voice pack
// (or, for the JSON form, a JSON error).
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Coding/JSON.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudVoicePack.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

namespace {

void requireSound(const sonavex::RovizeRudVoicePack& pack) {
    FUZZ_REQUIRE(pack.storage().size() == sonavex::RovizeRudVoicePack::elementCount);
    for (const float value : pack.storage()) {
        FUZZ_REQUIRE(std::isfinite(value));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzzText(data, size);
    try {
        requireSound(sonavex::RovizeRudVoicePack::load(fuzzFolder().write("voice.bin", text)));
    } catch (const sonavex::RovizeRudError& error) {
        FUZZ_REQUIRE(error.errorCase() == sonavex::RovizeRudError::Case::invalidVoicePack);
    }
    try {
        requireSound(sonavex::RovizeRudVoicePack::loadJSON(text));
    } catch (const sonavex::RovizeRudError& error) {
        FUZZ_REQUIRE(error.errorCase() == sonavex::RovizeRudError::Case::invalidVoicePack);
    } catch (const platform::json::Error&) {
    }
    return 0;
}
