#pragma once

#include <optional>
#include <string>

#include "Platform/Net/URL.h"
#include "Platform/Net/URLSessionConfiguration.h"

namespace platform::net {

// The proxy that requests to `url` go through under the connection proxy dictionary: ""
// to go direct, or the proxy's address as libcurl takes it ("http://host:port"). HTTPS URLs
// use the HTTPS entries and everything else the HTTP entries; a kind counts only when it is
// enabled and names a host.
std::string proxyFor(const URL& url, const std::optional<ProxyDictionary>& dictionary);

}  // namespace platform::net
