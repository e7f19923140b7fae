#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Platform/Net/HTTPHeaders.h"
#include "Platform/Net/URL.h"

namespace platform::net {

// A GET request: the address, the header fields to send and the time-out. The time-out is
// an idle time-out: the request fails with URLErrorCode::timedOut when nothing arrives for
// that long, however long the whole transfer takes.
struct URLRequest {
    static constexpr double kDefaultTimeoutInterval = 60.0;

    explicit URLRequest(URL requestURL, double timeout = kDefaultTimeoutInterval)
        : url(std::move(requestURL)), timeoutInterval(timeout) {}

    URL url;
    HTTPHeaders headers;
    // Seconds.
    double timeoutInterval = kDefaultTimeoutInterval;

    std::optional<std::string> value(std::string_view field) const { return headers.value(field); }
    void setValue(std::string value, std::string_view field) {
        headers.set(field, std::move(value));
    }
};

}  // namespace platform::net
