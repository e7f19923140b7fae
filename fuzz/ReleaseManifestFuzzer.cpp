// Feeds arbitrary bytes as the update check's release manifest: reading gives a release with
// a version and an http or https address with a host, or fails with a platform error.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Errors/Error.h"
#include "Talvoro/UpdateChecker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto release = talvoro::UpdateChecker::decodeRelease(fuzzText(data, size));
        const auto scheme = release.url.scheme();
        FUZZ_REQUIRE(scheme == "http" || scheme == "https");
        FUZZ_REQUIRE(release.url.host().has_value() && !release.url.host()->empty());
    } catch (const platform::Error&) {
    }
    return 0;
}
