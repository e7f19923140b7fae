#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Net/HTTPHeaders.h"
#include "Platform/Net/URL.h"

namespace platform::net {

// The final response to a request, after any redirects.
struct HTTPURLResponse {
    // The address that answered: the request's URL, or the last redirect target.
    URL url;
    int statusCode = 0;
    HTTPHeaders headers;

    // A status from 200 to 299: the server did what was asked.
    bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }

    // Header lookup ignores the letter case of the name.
    std::optional<std::string> value(std::string_view field) const { return headers.value(field); }

    // The body length the response announced ("Content-Length"); -1 when it announced none
    // or an unreadable one.
    std::int64_t expectedContentLength() const;
};

}  // namespace platform::net
