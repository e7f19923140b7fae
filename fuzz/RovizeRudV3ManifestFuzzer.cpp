// Feeds arbitrary bytes to the v3 release's two readers: as a "manifest.json" whose files are
// then selected, and as a tree listing (or cached base index) that is encoded and read back.
// Whatever the bytes, a reader returns records or fails with its own error or a JSON error; every
// selected path stays inside the install folder, and a listing survives its own encoding.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Coding/JSON.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3Manifest.h"

namespace {

namespace v3 = sonavex::RovizeRudV3Assets;

void selectFromManifest(std::string_view text) {
    try {
        const auto manifest = v3::decodeManifest(text);
        const auto files = v3::selectedFiles(manifest);
        FUZZ_REQUIRE(files.size() <= manifest.files.size());
        for (const auto& file : files) {
            const auto inside = (std::filesystem::path("root") / file.path).lexically_normal();
            FUZZ_REQUIRE(inside.begin()->string() == "root");
            FUZZ_REQUIRE(file.path.find('\0') == std::string::npos);
        }
    } catch (const sonavex::RovizeRudError& error) {
        FUZZ_REQUIRE(error.errorCase() == sonavex::RovizeRudError::Case::downloadFailed);
    } catch (const platform::json::Error&) {
    }
}

void roundTripListing(std::string_view text) {
    try {
        const auto entries = v3::decodeTreeFiles(text);
        FUZZ_REQUIRE(entries.size() <= text.size());
        FUZZ_REQUIRE(v3::decodeTreeFiles(v3::encodeTreeFiles(entries)) == entries);
    } catch (const platform::json::Error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzzText(data, size);
    selectFromManifest(text);
    roundTripListing(text);
    return 0;
}
