// Feeds arbitrary "Link" values to the reader that finds a listing's next page: whatever the
// value, the answer is none or a URL that the value names between "<" and ">".
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "Platform/Net/HTTPURLResponse.h"
#include "Sonavex/Shared/Download/HFClient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string value(reinterpret_cast<const char*>(data), size);
    platform::net::HTTPURLResponse response{
        *platform::net::URL::parse("https://hub.example/api/models/o/a/tree/main"), 200, {}};
    response.headers.add("Link", value);
    if (const auto next = sonavex::HFClient::nextPageURL(response)) {
        FUZZ_REQUIRE(value.find("<" + next->absoluteString() + ">") != std::string::npos);
    }
    return 0;
}
