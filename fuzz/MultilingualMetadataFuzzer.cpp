// Feeds arbitrary bytes as the multilingual recognizer's "metadata.json": reading it returns a
// configuration or fails with the JSON library's error or ASRError, and the check a loader makes
// before streaming refuses with ASRError naming the field; a configuration it passes has the
// sizes the streaming code relies on.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Coding/JSON.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualStreamingConfig.h"
#include "Sonavex/Shared/ASRError.h"

using sonavex::NemotronMultilingualStreamingConfig;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzFolder().write("metadata.json", fuzzText(data, size));
    NemotronMultilingualStreamingConfig config;
    try {
        config = NemotronMultilingualStreamingConfig::fromMetadata(file);
    } catch (const platform::json::Error&) {
        return 0;
    } catch (const sonavex::ASRError&) {
        return 0;
    }
    try {
        config.validateForStreaming();
    } catch (const sonavex::ASRError& error) {
        FUZZ_REQUIRE(error.errorCase() == sonavex::ASRError::Case::processingFailed);
        return 0;
    }
    FUZZ_REQUIRE(config.chunkMelFrames >= 1 && config.chunkMelFrames <= (std::int64_t{1} << 28));
    FUZZ_REQUIRE(config.totalMelFrames >= config.preEncodeCache && config.preEncodeCache >= 0);
    FUZZ_REQUIRE(config.chunkSamples() == config.chunkMelFrames * 160);
    config.promptId(std::nullopt);
    config.promptId("en_us");
    return 0;
}
