/*
 * Turns the Content-Length header into a number, folding a missing, unparsable or negative value
 * into -1 so that callers test one value.
 */
#include "Platform/Net/HTTPURLResponse.h"

#include "Platform/Text/NumberParsing.h"

namespace platform::net {

std::int64_t HTTPURLResponse::expectedContentLength() const {
    const auto length = headers.value("Content-Length");
    if (!length) {
        return -1;
    }
    const auto value = platform::text::wholeNumber<std::int64_t>(*length);
    return value && *value >= 0 ? *value : -1;
}

}  // namespace platform::net
