// Feeds an arbitrary response head, line by line as the transfer library hands it over, to
// the platform's header line reader, then every reader of received headers to what it
// gathered: the announced length, the resume validator, the requested wait, the next listing
// page and the resumed range. Also checks the header set's own promises on the names it holds.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "Platform/Net/HTTPHeaders.h"
#include "Platform/Net/HTTPURLResponse.h"
#include "Platform/Time/ManualClock.h"
#include "Sonavex/Shared/Download/ContentRange.h"
#include "Sonavex/Shared/Download/FileDownloader.h"
#include "Sonavex/Shared/Download/HFClient.h"

using platform::net::HTTPHeaders;

namespace {

std::string lowercased(std::string text) {
    for (char& character : text) {
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::time::setCurrentClock(std::make_shared<platform::time::ManualClock>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view head(reinterpret_cast<const char*>(data), size);
    int status = 0;
    HTTPHeaders headers;
    while (!head.empty()) {
        const auto end = head.find('\n');
        const auto line = head.substr(0, end == std::string_view::npos ? end : end + 1);
        head.remove_prefix(line.size());
        if (const auto code = platform::net::statusLineCode(line)) {
            status = *code;
            headers = HTTPHeaders();
        } else if (auto field = platform::net::headerFieldLine(line)) {
            FUZZ_REQUIRE(field->first.find('\n') == std::string::npos);
            FUZZ_REQUIRE(!field->second.starts_with(' ') && !field->second.ends_with(' '));
            headers.add(std::move(field->first), std::move(field->second));
        }
    }

    platform::net::HTTPURLResponse response{
        *platform::net::URL::parse("https://hub.example/api/models/o/a/tree/main"), status,
        headers};
    FUZZ_REQUIRE(response.expectedContentLength() >= -1);
    (void)sonavex::FileDownloader::resumeValidator(response);
    if (const auto wait = sonavex::HFClient::retryAfter(response)) {
        FUZZ_REQUIRE(*wait >= 0);
    }
    (void)sonavex::HFClient::nextPageURL(response);
    if (const auto range = response.value("Content-Range")) {
        (void)sonavex::parseContentRange(*range);
    }

    // Each name is looked up once, so that a head repeating one field stays quick to check.
    std::map<std::string, std::string> joined;
    for (const auto& [name, value] : headers.fields()) {
        auto [entry, added] = joined.try_emplace(lowercased(name));
        if (added) {
            FUZZ_REQUIRE(headers.contains(name));
            entry->second = *headers.value(name);
        }
        FUZZ_REQUIRE(entry->second.find(value) != std::string::npos);
    }
    if (!headers.empty()) {
        const std::string name = headers.fields().front().first;
        HTTPHeaders changed = headers;
        changed.set(name, "x");
        FUZZ_REQUIRE(changed.value(name) == "x");
        changed.remove(name);
        FUZZ_REQUIRE(!changed.contains(name));
    }
    return 0;
}
