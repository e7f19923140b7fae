// Feeds arbitrary bytes as a Kokoro v3 English voice in its JSON form, as the downloader
// converts it: decoding either gives the bytes of a voice file the v3 voice check accepts (510
// rows of 256 finite little-endian floats) or fails with the invalid voice pack error or the
// JSON library's.
#include <cstddef>
#include <cstdint>
#include <span>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Coding/JSON.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3Assets.h"

namespace v3 = sonavex::RovizeRudV3Assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const std::string bytes = v3::decodeEnglishVoice(fuzzText(data, size));
        FUZZ_REQUIRE(bytes.size() == v3::voiceByteCount);
        FUZZ_REQUIRE(v3::validVoiceData(std::as_bytes(std::span(bytes.data(), bytes.size()))));
    } catch (const sonavex::RovizeRudError& error) {
        FUZZ_REQUIRE(error.errorCase() == sonavex::RovizeRudError::Case::invalidVoicePack);
    } catch (const platform::json::Error&) {
    }
    return 0;
}
