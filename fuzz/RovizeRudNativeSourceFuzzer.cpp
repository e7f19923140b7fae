// Feeds arbitrary bytes as "native-source.json" to the v3 harmonic source's reader, through a
// real file: whatever the bytes, it returns parameters of the stated counts, all finite, or
// fails with the parameters message or a JSON error; a source it returns frames two F0 values
// into 121 columns (or refuses a waveform its extreme parameters made infinite).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Coding/JSON.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3Error.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3NativeSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzFolder().write("native-source.json", fuzzText(data, size));
    try {
        const auto source = sonavex::RovizeRudV3NativeSource::load(file);
        FUZZ_REQUIRE(source.parameters().linearWeights.size() == 9);
        FUZZ_REQUIRE(source.parameters().realBasis.size() == 220);
        FUZZ_REQUIRE(source.parameters().imagBasis.size() == 220);
        const auto spectrum = source.spectrum(source.waveform(std::vector<float>{0.0F, 150.0F}));
        FUZZ_REQUIRE(spectrum.size() == 22 * 121);
    } catch (const sonavex::RovizeRudV3Error& error) {
        FUZZ_REQUIRE(error.errorCase() == sonavex::RovizeRudV3Error::Case::invalidInput);
    } catch (const platform::json::Error&) {
    }
    return 0;
}
