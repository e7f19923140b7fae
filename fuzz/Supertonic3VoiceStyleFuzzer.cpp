// Feeds arbitrary bytes as a Supertonic-3 voice file, through a real file as the downloader
// hands it over: reading either gives both styles at their fixed shapes, every value finite and
// as many as the shape calls for, or fails with the voice style's two errors.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3VoiceStyle.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Error.h"

namespace {

void requireComponent(const std::vector<float>& values, const std::vector<std::int64_t>& dims,
                      const std::vector<std::int64_t>& expected) {
    FUZZ_REQUIRE(dims == expected);
    FUZZ_REQUIRE(values.size() ==
                 static_cast<std::size_t>(expected[0] * expected[1] * expected[2]));
    for (const float value : values) {
        FUZZ_REQUIRE(std::isfinite(value));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzFolder().write("voice.json", fuzzText(data, size));
    try {
        const auto style = sonavex::Supertonic3VoiceStyle::load(file);
        FUZZ_REQUIRE(style.name == "voice");
        requireComponent(style.ttlValues, style.ttlDims, {1, 50, 256});
        requireComponent(style.dpValues, style.dpDims, {1, 8, 16});
    } catch (const sonavex::Supertonic3Error& error) {
        using Case = sonavex::Supertonic3Error::Case;
        FUZZ_REQUIRE(error.errorCase() == Case::voiceStyleLoadFailed ||
                     error.errorCase() == Case::voiceStyleShapeMismatch);
    }
    return 0;
}
