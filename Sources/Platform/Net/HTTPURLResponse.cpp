#include "Platform/Net/HTTPURLResponse.h"

#include <charconv>

namespace platform::net {

std::int64_t HTTPURLResponse::expectedContentLength() const {
    const auto length = headers.value("Content-Length");
    if (!length) {
        return -1;
    }
    std::int64_t value = -1;
    const auto [end, error] =
        std::from_chars(length->data(), length->data() + length->size(), value);
    if (error != std::errc() || end != length->data() + length->size() || value < 0) {
        return -1;
    }
    return value;
}

}  // namespace platform::net
