#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform::net {

// The connection proxy dictionary of a session configuration, with the platform's keys.
using ProxyValue = std::variant<bool, int, std::string>;
using ProxyDictionary = std::map<std::string, ProxyValue, std::less<>>;

inline constexpr std::string_view kCFNetworkProxiesHTTPEnable = "HTTPEnable";
inline constexpr std::string_view kCFNetworkProxiesHTTPProxy = "HTTPProxy";
inline constexpr std::string_view kCFNetworkProxiesHTTPPort = "HTTPPort";
inline constexpr std::string_view kCFNetworkProxiesHTTPSEnable = "HTTPSEnable";
inline constexpr std::string_view kCFNetworkProxiesHTTPSProxy = "HTTPSProxy";
inline constexpr std::string_view kCFNetworkProxiesHTTPSPort = "HTTPSPort";

// The settings a session is made with. Every session is ephemeral in what it keeps: it stores
// no cookies (a "Set-Cookie" is never sent back) and no cache of answers (every request asks
// the server).
struct URLSessionConfiguration {
    // The idle time-out of requests the session builds itself from a bare URL, in seconds.
    double timeoutIntervalForRequest = 60.0;
    // The longest a whole transfer may take, in seconds.
    double timeoutIntervalForResource = 7.0 * 24 * 60 * 60;
    // HTTP URLs go through the HTTP proxy and HTTPS URLs through the HTTPS proxy when the
    // dictionary enables one with a host (and port); without a dictionary, or for a scheme
    // it does not enable, requests go direct. Proxy settings of the environment are never
    // read here: whoever builds the configuration decides.
    std::optional<ProxyDictionary> connectionProxyDictionary;
};

}  // namespace platform::net
