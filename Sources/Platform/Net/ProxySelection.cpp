/*
 * Picks the proxy address for a URL from the loosely typed connection dictionary. The URL's scheme
 * selects one set of keys; then the enable entry and the host entry must both qualify, and a
 * failure of either means going direct with an empty string.
 */
#include "Platform/Net/ProxySelection.h"

#include <variant>

namespace platform::net {

namespace {

bool proxyEnabled(const ProxyDictionary& dictionary, std::string_view key) {
    const auto entry = dictionary.find(key);
    if (entry == dictionary.end()) {
        return false;
    }
    if (const auto* flag = std::get_if<bool>(&entry->second)) {
        return *flag;
    }
    // The switch may also be stored as a number, where 0 is off; an entry of another type counts
    // as off.
    if (const auto* number = std::get_if<int>(&entry->second)) {
        return *number != 0;
    }
    return false;
}

}  // namespace

std::string proxyFor(const URL& url, const std::optional<ProxyDictionary>& dictionary) {
    if (!dictionary) {
        return {};
    }
    const bool secure = url.scheme() == "https";
    const auto enable = secure ? kCFNetworkProxiesHTTPSEnable : kCFNetworkProxiesHTTPEnable;
    const auto hostKey = secure ? kCFNetworkProxiesHTTPSProxy : kCFNetworkProxiesHTTPProxy;
    const auto portKey = secure ? kCFNetworkProxiesHTTPSPort : kCFNetworkProxiesHTTPPort;
    const auto host = dictionary->find(hostKey);
    if (!proxyEnabled(*dictionary, enable) || host == dictionary->end() ||
        !std::holds_alternative<std::string>(host->second)) {
        return {};
    }
    const auto& name = std::get<std::string>(host->second);
    if (name.empty()) {
        return {};
    }
    std::string address = "http://";
    address += name.find(':') == std::string::npos ? name : "[" + name + "]";
    if (const auto port = dictionary->find(portKey);
        port != dictionary->end() && std::holds_alternative<int>(port->second)) {
        address += ":" + std::to_string(std::get<int>(port->second));
    }
    return address;
}

}  // namespace platform::net
