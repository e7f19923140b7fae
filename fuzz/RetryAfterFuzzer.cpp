// Feeds arbitrary "Retry-After" values to the hub client's reader, on a fixed clock so that a
// finding reproduces: whatever the value, the wait is none or a number of seconds, never
// negative and never undefined.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "Platform/Net/HTTPURLResponse.h"
#include "Platform/Time/ManualClock.h"
#include "Sonavex/Shared/Download/HFClient.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::time::setCurrentClock(std::make_shared<platform::time::ManualClock>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::net::HTTPURLResponse response{
        *platform::net::URL::parse("https://hub.example/f"), 429, {}};
    response.headers.add("Retry-After", std::string(reinterpret_cast<const char*>(data), size));
    if (const auto wait = sonavex::HFClient::retryAfter(response)) {
        FUZZ_REQUIRE(!std::isnan(*wait) && *wait >= 0);
    }
    return 0;
}
