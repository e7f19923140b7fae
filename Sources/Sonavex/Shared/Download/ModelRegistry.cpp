/*
 * Keeps the process-wide hub settings in one locked object and turns them into addresses. Each URL
 * builder reads the base URL afresh, joins the parts as text and hands the result to one parsing
 * helper, which either returns a URL or throws. The model builders apply the repository overrides
 * themselves, while the revision overrides take effect only where a caller asks for them first.
 * The dataset builders use neither kind of override. The proxy functions stand apart from these
 * settings: they read the environment and build a dictionary for a session configuration.
 */
#include "Sonavex/Shared/Download/ModelRegistry.h"

#include <mutex>
#include <utility>

#include "Platform/System/Environment.h"

namespace sonavex {

namespace {

// Has no slash at its end because every builder adds its own after the base.
constexpr std::string_view kPublicHubURL = "https://huggingface.co";

// Every field other than the mutex is read or written only while the mutex is held. The mutex is
// not recursive, so code that holds it must not call a getter or setter of the registry.
struct Settings {
    std::mutex mutex;
    std::optional<std::string> customBaseURL;
    ModelRegistry::Overrides repoOverrides;
    ModelRegistry::Overrides revisionOverrides;
};

// A function-local static is built on first use, and the language makes that thread-safe, so code
// that runs during static initialisation can already use the settings.
Settings& settings() {
    static Settings shared;
    return shared;
}

// The override whose key is the path or a prefix of whole segments of it. The longest such
// key wins, so an exact key always wins over a shorter prefix; two different keys of equal
// length can never both apply to one path.
std::optional<std::pair<std::string, std::string>> matchingOverride(
    const ModelRegistry::Overrides& overrides, std::string_view path) {
    const ModelRegistry::Overrides::value_type* longest = nullptr;
    for (const auto& entry : overrides) {
        const std::string& key = entry.first;
        // The prefix test comes first: it ensures that the path is at least as long as the key, so
        // the index is in range once the sizes differ. With the key "org/mod", the path
        // "org/mod/x" matches, but "org/model" does not, as its next character is "l".
        const bool applies =
            path.starts_with(key) && (path.size() == key.size() || path[key.size()] == '/');
        if (applies && (longest == nullptr || key.size() > longest->first.size())) {
            longest = &entry;
        }
    }
    if (longest == nullptr) {
        return std::nullopt;
    }
    // Copies the entry out of the map. Callers pass a temporary map that is gone by the time they
    // use the result, so a pointer or reference would dangle.
    return *longest;
}

platform::net::URL parsedURL(std::string text) {
    if (auto url = platform::net::URL::parse(text)) {
        return *std::move(url);
    }
    throw ModelRegistry::Error::invalidURL(std::move(text));
}

}  // namespace

// The base class is initialised before the member, so the message is built from the text before
// the text is moved away.
ModelRegistry::Error::Error(std::string text)
    : std::runtime_error("Invalid URL construction: " + text), text_(std::move(text)) {}

ModelRegistry::Error ModelRegistry::Error::invalidURL(std::string text) {
    return Error(std::move(text));
}

const AppLogger& ModelRegistry::logger() {
    static const AppLogger logger("ModelRegistry");
    return logger;
}

// The lock covers only the read of the custom value and is released before the environment is
// consulted. A custom value that is an empty string still counts as set and is returned.
std::string ModelRegistry::baseURL() {
    {
        std::lock_guard lock(settings().mutex);
        if (settings().customBaseURL) {
            return *settings().customBaseURL;
        }
    }
    if (auto value = platform::system::environmentValue("REGISTRY_URL")) {
        return *std::move(value);
    }
    if (auto value = platform::system::environmentValue("MODEL_REGISTRY_URL")) {
        return *std::move(value);
    }
    return std::string(kPublicHubURL);
}

void ModelRegistry::setBaseURL(std::string url) {
    std::lock_guard lock(settings().mutex);
    settings().customBaseURL = std::move(url);
}

// Returns a copy, so the caller can search it without the lock and later changes do not reach it.
ModelRegistry::Overrides ModelRegistry::repoOverrides() {
    std::lock_guard lock(settings().mutex);
    return settings().repoOverrides;
}

void ModelRegistry::setRepoOverrides(Overrides overrides) {
    std::lock_guard lock(settings().mutex);
    settings().repoOverrides = std::move(overrides);
}

ModelRegistry::Overrides ModelRegistry::revisionOverrides() {
    std::lock_guard lock(settings().mutex);
    return settings().revisionOverrides;
}

void ModelRegistry::setRevisionOverrides(Overrides overrides) {
    std::lock_guard lock(settings().mutex);
    settings().revisionOverrides = std::move(overrides);
}

// The part after the key keeps its leading slash. With the override "org/a" to "mirror/b", the
// path "org/a/sub" becomes "mirror/b" plus "/sub". The value should therefore not end in a slash.
std::string ModelRegistry::mapRepoPath(std::string_view repoPath) {
    const auto match = matchingOverride(repoOverrides(), repoPath);
    if (!match) {
        return std::string(repoPath);
    }
    return match->second + std::string(repoPath.substr(match->first.size()));
}

// Keys are compared with the path as given, so pass it before any repository override is applied.
// The match replaces the whole revision, even when the key is only a prefix of the path.
std::string ModelRegistry::mapRevision(std::string_view repoPath,
                                       std::string_view defaultRevision) {
    const auto match = matchingOverride(revisionOverrides(), repoPath);
    return match ? match->second : std::string(defaultRevision);
}

// The revision is used as it stands, so a caller that wants the overrides runs mapRevision first.
// The repository path must be the unmapped one, or the overrides would be applied twice.
platform::net::URL ModelRegistry::resolveModel(std::string_view repoPath, std::string_view filePath,
                                               std::string_view revision) {
    return parsedURL(baseURL() + "/" + mapRepoPath(repoPath) + "/resolve/" + std::string(revision) +
                     "/" + std::string(filePath));
}

// An empty suffix still leaves the slash after the repository path.
platform::net::URL ModelRegistry::apiModels(std::string_view repoPath, std::string_view suffix) {
    return parsedURL(baseURL() + "/api/models/" + mapRepoPath(repoPath) + "/" +
                     std::string(suffix));
}

platform::net::URL ModelRegistry::apiDatasets(std::string_view repoPath, std::string_view suffix) {
    return parsedURL(baseURL() + "/api/datasets/" + std::string(repoPath) + "/" +
                     std::string(suffix));
}

platform::net::URL ModelRegistry::resolveDataset(std::string_view repoPath,
                                                 std::string_view filePath,
                                                 std::string_view revision) {
    return parsedURL(resolveDatasetBase(repoPath, revision) + "/" + std::string(filePath));
}

std::string ModelRegistry::resolveDatasetBase(std::string_view repoPath,
                                              std::string_view revision) {
    return baseURL() + "/datasets/" + std::string(repoPath) + "/resolve/" + std::string(revision);
}

// Each variable is handled on its own, so a bad value in one does not discard the other. The two
// kinds use different keys, so merging them replaces nothing.
std::optional<platform::net::ProxyDictionary> ModelRegistry::configureProxySettings() {
    platform::net::ProxyDictionary dictionary;
    if (const auto https = platform::system::environmentValue("https_proxy")) {
        if (auto entries = parseProxyURL(*https, "HTTPS")) {
            dictionary.merge(*entries);
        }
    }
    if (const auto http = platform::system::environmentValue("http_proxy")) {
        if (auto entries = parseProxyURL(*http, "HTTP")) {
            dictionary.merge(*entries);
        }
    }
    if (dictionary.empty()) {
        return std::nullopt;
    }
    return dictionary;
}

std::optional<platform::net::ProxyDictionary> ModelRegistry::parseProxyURL(std::string_view text,
                                                                           std::string_view type) {
    const auto url = platform::net::URL::parse(text);
    // A proxy URL without an explicit port is refused; no default is derived from its scheme.
    if (!url || !url->host() || !url->port()) {
        logger().warning("Invalid " + std::string(type) + " proxy URL: " + std::string(text));
        return std::nullopt;
    }
    using namespace platform::net;
    std::string_view enableKey;
    std::string_view proxyKey;
    std::string_view portKey;
    // The type says which traffic the proxy serves, not the scheme of the proxy URL, which is not
    // examined. The comparison is case-sensitive, and another type yields nothing.
    if (type == "HTTPS") {
        enableKey = kCFNetworkProxiesHTTPSEnable;
        proxyKey = kCFNetworkProxiesHTTPSProxy;
        portKey = kCFNetworkProxiesHTTPSPort;
    } else if (type == "HTTP") {
        enableKey = kCFNetworkProxiesHTTPEnable;
        proxyKey = kCFNetworkProxiesHTTPProxy;
        portKey = kCFNetworkProxiesHTTPPort;
    } else {
        return std::nullopt;
    }
    logger().info("Configured " + std::string(type) + " proxy: " + *url->host() + ":" +
                  std::to_string(*url->port()));
    return ProxyDictionary{{std::string(enableKey), true},
                           {std::string(proxyKey), *url->host()},
                           {std::string(portKey), *url->port()}};
}

}  // namespace sonavex
