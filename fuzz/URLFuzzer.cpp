// Feeds arbitrary text to the URL reader and checks what it promises of every URL it accepts:
// the text is kept exactly, the pieces lie inside it, a path component can always be appended,
// and percent-encoding decodes back to what was encoded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "Platform/Net/URL.h"

using platform::net::URL;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // The text up to the first line feed is the URL; the rest is a path component to append.
    const auto lineEnd = input.find('\n');
    const auto text = input.substr(0, lineEnd);
    const auto component =
        lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);

    if (const auto url = URL::parse(text)) {
        FUZZ_REQUIRE(url->absoluteString() == text);
        FUZZ_REQUIRE(text.find(url->path()) != std::string_view::npos);
        if (url->query()) {
            FUZZ_REQUIRE(text.find("?" + *url->query()) != std::string_view::npos);
        }
        if (url->fragment()) {
            FUZZ_REQUIRE(text.ends_with("#" + *url->fragment()));
        }
        if (url->port()) {
            FUZZ_REQUIRE(*url->port() >= 0 && *url->port() <= 65535);
        }
        const URL appended = url->appendingPathComponent(component);
        FUZZ_REQUIRE(appended.scheme() == url->scheme());
        FUZZ_REQUIRE(appended.query() == url->query());
        FUZZ_REQUIRE(appended.fragment() == url->fragment());
        if (url->isFileURL()) {
            (void)url->filePath();
        }
    }

    const auto encoded = platform::net::percentEncodedPath(input);
    FUZZ_REQUIRE(platform::net::percentDecoded(encoded) == input);
    (void)platform::net::percentDecoded(input);

    // Any absolute path makes a file URL that gives the path back.
    const std::string path = "/" + std::string(input.substr(0, input.find('\0')));
    const URL file = URL::fileURL(path);
    FUZZ_REQUIRE(file.isFileURL());
    FUZZ_REQUIRE(file.filePath() == path);
    return 0;
}
