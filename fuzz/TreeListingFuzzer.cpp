// Feeds arbitrary listing pages to the hub's tree lister through its fetch hook, with no
// network: whatever the pages say, the listing ends, with the files or with an exception.
//
// The input is a series of pages separated by NUL bytes, answered in the order the lister asks
// for pages. A page's first line is its "Link" header (none when empty), the rest its body.
// Once the pages run out, every further page is an empty listing.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "Platform/Net/HTTPURLResponse.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/HFTreeLister.h"

namespace {

struct Page {
    std::string link;
    std::string body;
};

std::vector<Page> pages(std::string_view input) {
    std::vector<Page> result;
    while (!input.empty()) {
        const auto end = input.find('\0');
        auto page = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        const auto lineEnd = page.find('\n');
        result.push_back(
            {std::string(page.substr(0, lineEnd)), lineEnd == std::string_view::npos
                                                       ? std::string()
                                                       : std::string(page.substr(lineEnd + 1))});
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Cycles, repeated pages and foreign hosts are logged as warnings; a million of them on
    // standard error would only slow the run down.
    sonavex::AppLogger::setMirrorsToConsole(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto script = pages(std::string_view(reinterpret_cast<const char*>(data), size));
    std::size_t served = 0;
    const sonavex::HFTreeLister::FetchFunction fetch = [&](const platform::net::URL& url) {
        platform::net::HTTPURLResponse response{url, 200, {}};
        if (served >= script.size()) {
            return std::pair{std::string("[]"), std::move(response)};
        }
        const Page& page = script[served++];
        if (!page.link.empty()) {
            response.headers.add("Link", page.link);
        }
        return std::pair{page.body, std::move(response)};
    };
    // Folders whose name ends in ".skip" are not wanted, so that refusing one is exercised too.
    const sonavex::HFTreeLister::IncludeRule include = [](const std::string& path, bool) {
        return !path.ends_with(".skip");
    };
    try {
        const auto files = sonavex::HFTreeLister::listTree("o/a", "main", "", include, fetch);
        // Every file needs an entry of several bytes in some page.
        FUZZ_REQUIRE(files.size() <= size);
    } catch (const std::exception&) {
        // A malformed or hostile listing fails the listing; that is all it may do.
    }
    return 0;
}
