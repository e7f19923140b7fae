/*
 * Checks how a proxy address is chosen from a URL's scheme and a dictionary of proxy settings.
 * Each case passes both to proxyFor and compares the resulting address, where an empty string
 * means no proxy.
 */
#include "Platform/Net/ProxySelection.h"

#include <gtest/gtest.h>

using namespace platform::net;

namespace {

// Enables one proxy per scheme, with true for one switch and 1 for the other, so both forms must
// count as on.
ProxyDictionary bothKinds() {
    return {
        {std::string(kCFNetworkProxiesHTTPSEnable), true},
        {std::string(kCFNetworkProxiesHTTPSProxy), std::string("secure.proxy")},
        {std::string(kCFNetworkProxiesHTTPSPort), 8443},
        {std::string(kCFNetworkProxiesHTTPEnable), 1},
        {std::string(kCFNetworkProxiesHTTPProxy), std::string("::1")},
        {std::string(kCFNetworkProxiesHTTPPort), 3128},
    };
}

TEST(ProxySelectionTest, EachSchemeUsesItsOwnEnabledProxy) {
    ProxyDictionary httpsOnly = bothKinds();
    httpsOnly[std::string(kCFNetworkProxiesHTTPEnable)] = false;
    ProxyDictionary withoutHost = bothKinds();
    // The switch stays on here, but without a host there is no proxy to name.
    withoutHost.erase(std::string(kCFNetworkProxiesHTTPSProxy));

    struct Case {
        const char* name;
        std::string url;
        std::optional<ProxyDictionary> dictionary;
        std::string proxy;
    };
    const Case cases[] = {
        {"https", "https://hub.example/f", bothKinds(), "http://secure.proxy:8443"},
        {"http, IPv6 host", "http://hub.example/f", bothKinds(), "http://[::1]:3128"},
        {"http disabled", "http://hub.example/f", httpsOnly, ""},
        {"https still on", "https://hub.example/f", httpsOnly, "http://secure.proxy:8443"},
        {"no host", "https://hub.example/f", withoutHost, ""},
        {"no dictionary", "https://hub.example/f", std::nullopt, ""},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(proxyFor(*URL::parse(testCase.url), testCase.dictionary), testCase.proxy)
            << testCase.name;
    }
}

}  // namespace
