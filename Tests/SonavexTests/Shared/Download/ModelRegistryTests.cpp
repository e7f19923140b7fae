/*
 * Checks how a download address is put together: which base address applies, how repository names
 * and revisions are replaced, and how the pieces become a URL or an error. The base address and
 * the override tables sit in static state of the registry, and the variables sit in the process
 * environment, so what a test sets or clears first decides what its later calls return. The last
 * two tests turn proxy variables into a settings dictionary and compare the log lines that refused
 * values leave behind.
 */
#include "Sonavex/Shared/Download/ModelRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <variant>

#include "Platform/Log/UnifiedLog.h"

namespace {

using platform::net::ProxyDictionary;
using sonavex::ModelRegistry;

constexpr std::string_view kPublicHub = "https://huggingface.co";

TEST(ModelRegistryTest, BaseURLPrefersTheSetterThenRegistryURLThenModelRegistryURL) {
    ::unsetenv("REGISTRY_URL");
    ::unsetenv("MODEL_REGISTRY_URL");
    // The public default shows when both variables are unset and no base URL has been set, since a
    // set one outranks the environment.
    EXPECT_EQ(ModelRegistry::baseURL(), kPublicHub);

    ::setenv("MODEL_REGISTRY_URL", "http://model-registry", 1);
    EXPECT_EQ(ModelRegistry::baseURL(), "http://model-registry");
    ::setenv("REGISTRY_URL", "http://registry", 1);
    EXPECT_EQ(ModelRegistry::baseURL(), "http://registry");
    ::setenv("REGISTRY_URL", "", 1);
    // Presence decides, not content: the empty REGISTRY_URL still hides MODEL_REGISTRY_URL, which
    // keeps its value from above.
    EXPECT_EQ(ModelRegistry::baseURL(), "") << "a set but empty variable still wins";

    ModelRegistry::setBaseURL("http://custom");
    ::setenv("REGISTRY_URL", "http://registry", 1);
    EXPECT_EQ(ModelRegistry::baseURL(), "http://custom");
}

TEST(ModelRegistryTest, RepositoryOverridesMatchWholeSegmentsLongestKeyFirst) {
    // Both keys match o/a/x, and the longer one must win to give p/b/x instead of q/a/x. A key has
    // to end at a slash or at the end of the path, so o/ab misses o/a and falls to o, giving q/ab,
    // and oo/a matches neither.
    ModelRegistry::setRepoOverrides({{"o", "q"}, {"o/a", "p/b"}});
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"o/a", "p/b"}, {"o/a/sub/x", "p/b/sub/x"}, {"o/a/x", "p/b/x"},     {"o/c", "q/c"},
        {"o", "q"},     {"o/ab", "q/ab"},           {"other/a", "other/a"}, {"oo/a", "oo/a"},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(ModelRegistry::mapRepoPath(path), expected) << path;
    }
    // A new table replaces the old one as a whole: with the key o gone, o/ab comes back unchanged.
    ModelRegistry::setRepoOverrides({{"o/a", "p/b"}});
    EXPECT_EQ(ModelRegistry::mapRepoPath("o/ab"), "o/ab");
}

TEST(ModelRegistryTest, RevisionOverridesApplyToTheRepositoryAndItsSubPaths) {
    ModelRegistry::setRevisionOverrides({{"o/a", "stable"}});
    // The override wins over the revision the caller asks for, while a repository without one,
    // such as o/b, keeps the caller's abc123.
    EXPECT_EQ(ModelRegistry::mapRevision("o/a", "main"), "stable");
    EXPECT_EQ(ModelRegistry::mapRevision("o/a/sub", "main"), "stable");
    EXPECT_EQ(ModelRegistry::mapRevision("o/b", "abc123"), "abc123");
    EXPECT_EQ(ModelRegistry::mapRevision("o/ab", "main"), "main");
}

TEST(ModelRegistryTest, BuildersJoinTheirPiecesUnchanged) {
    ModelRegistry::setBaseURL("http://hub.test");
    // The arguments come as repository, file, revision, but the URL puts the revision before the
    // file. The slash inside the file path stays a separator.
    EXPECT_EQ(
        ModelRegistry::resolveModel("o/a", "Encoder.mlmodelc/model.mil", "main").absoluteString(),
        "http://hub.test/o/a/resolve/main/Encoder.mlmodelc/model.mil");
    EXPECT_EQ(ModelRegistry::apiModels("o/a", "tree/main/q8").absoluteString(),
              "http://hub.test/api/models/o/a/tree/main/q8");
    EXPECT_EQ(ModelRegistry::apiDatasets("d/s", "tree/main").absoluteString(),
              "http://hub.test/api/datasets/d/s/tree/main");
    EXPECT_EQ(ModelRegistry::resolveDataset("d/s", "x.bin", "v1").absoluteString(),
              "http://hub.test/datasets/d/s/resolve/v1/x.bin");
    // This form returns text instead of a URL object and stops after the revision, with no
    // trailing slash.
    EXPECT_EQ(ModelRegistry::resolveDatasetBase("d/s", "v1"),
              "http://hub.test/datasets/d/s/resolve/v1");

    // Models follow the repository overrides, datasets never do.
    ModelRegistry::setRepoOverrides({{"o/a", "p/b"}, {"d/s", "e/t"}});
    EXPECT_EQ(
        ModelRegistry::resolveModel("o/a", "Encoder.mlmodelc/model.mil", "main").absoluteString(),
        "http://hub.test/p/b/resolve/main/Encoder.mlmodelc/model.mil");
    EXPECT_EQ(ModelRegistry::apiModels("o/a", "tree/main").absoluteString(),
              "http://hub.test/api/models/p/b/tree/main");
    EXPECT_EQ(ModelRegistry::resolveDataset("d/s", "x.bin", "v1").absoluteString(),
              "http://hub.test/datasets/d/s/resolve/v1/x.bin");
}

TEST(ModelRegistryTest, ATextTheParserRefusesFailsWithInvalidURL) {
    ModelRegistry::setBaseURL("http://hub.test");
    try {
        // The spaces make the joined text unacceptable as a URL. The builder throws instead of
        // escaping them, and the error carries the whole text as joined.
        ModelRegistry::resolveModel("o/a", "a file with spaces.bin", "main");
        FAIL() << "expected invalidURL";
    } catch (const ModelRegistry::Error& error) {
        EXPECT_EQ(error.errorCase(), ModelRegistry::Error::Case::invalidURL);
        EXPECT_EQ(error.text(), "http://hub.test/o/a/resolve/main/a file with spaces.bin");
        EXPECT_EQ(std::string(error.what()),
                  "Invalid URL construction: http://hub.test/o/a/resolve/main/a file with "
                  "spaces.bin");
    }
}

TEST(ModelRegistryTest, ProxySettingsComeFromValidProxyVariablesOnly) {
    platform::log::ScopedLogCapture log;
    ::unsetenv("https_proxy");
    ::unsetenv("http_proxy");
    EXPECT_FALSE(ModelRegistry::configureProxySettings());

    ::setenv("https_proxy", "http://secure-proxy.local", 1);
    ::setenv("http_proxy", "http://proxy.local:3128", 1);
    // The HTTPS value has a host but no port, so it is refused with a log line, which doesn't stop
    // the HTTP one from being used. The order of the log lines shows that HTTPS is handled first.
    const auto httpOnly = ModelRegistry::configureProxySettings();
    ASSERT_TRUE(httpOnly);
    EXPECT_EQ(*httpOnly, (ProxyDictionary{{"HTTPEnable", true},
                                          {"HTTPProxy", std::string("proxy.local")},
                                          {"HTTPPort", 3128}}));
    EXPECT_EQ(log.messages("ModelRegistry"),
              (std::vector<std::string>{"Invalid HTTPS proxy URL: http://secure-proxy.local",
                                        "Configured HTTP proxy: proxy.local:3128"}));

    ::setenv("https_proxy", "http://secure-proxy.local:8443", 1);
    const auto both = ModelRegistry::configureProxySettings();
    ASSERT_TRUE(both);
    // Two proxies with three keys apiece: enable, host and port.
    EXPECT_EQ(both->size(), 6u);
    EXPECT_EQ(both->at("HTTPSProxy"), platform::net::ProxyValue(std::string("secure-proxy.local")));
    EXPECT_EQ(both->at("HTTPSPort"), platform::net::ProxyValue(8443));
    EXPECT_EQ(both->at("HTTPSEnable"), platform::net::ProxyValue(true));
}

TEST(ModelRegistryTest, ParseProxyURLKnowsOnlyTheTwoKinds) {
    platform::log::ScopedLogCapture log;
    // An unknown kind gives nothing and logs nothing: the log below holds just the entry for the
    // second call, whose address lacks a scheme.
    EXPECT_FALSE(ModelRegistry::parseProxyURL("http://proxy.local:3128", "SOCKS"));
    EXPECT_FALSE(ModelRegistry::parseProxyURL("proxy.local:3128", "HTTP"));
    EXPECT_EQ(log.messages("ModelRegistry"),
              std::vector<std::string>{"Invalid HTTP proxy URL: proxy.local:3128"});
}

}  // namespace
