// Feeds arbitrary bytes as a Supertonic-3 "tts.json": decoding either gives four values inside
// the ranges a model can have, which survive their own encoding, or fails with the JSON
// library's error or the range refusal (both of which the model store reports and replaces with
// the defaults).
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Coding/JSON.h"
#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3Config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto config = sonavex::Supertonic3Config::decode(fuzzText(data, size));
        FUZZ_REQUIRE(config.ae.sampleRate >= 1 && config.ae.sampleRate <= 768000);
        FUZZ_REQUIRE(config.ae.baseChunkSize >= 1 && config.ae.baseChunkSize <= 65536);
        FUZZ_REQUIRE(config.ttl.chunkCompressFactor >= 1 && config.ttl.chunkCompressFactor <= 64);
        FUZZ_REQUIRE(config.ttl.latentDim >= 1 && config.ttl.latentDim <= 4096);
        FUZZ_REQUIRE(config.samplesPerLatentFrame() > 0 && config.latentChannels() > 0);
        FUZZ_REQUIRE(sonavex::Supertonic3Config::decode(config.encoded()) == config);
    } catch (const platform::json::Error&) {
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
