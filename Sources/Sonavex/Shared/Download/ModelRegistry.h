#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Platform/Net/URL.h"
#include "Platform/Net/URLSessionConfiguration.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// The one place where the engine forms addresses on the model hub: the hub's base URL with
// the overrides that let an embedding program point the engine at another hub, repository or
// revision, the URL builders, and the proxy settings of the shared hub session. Texts are
// joined unchanged: nothing is escaped or trimmed here.
//
// The settings are process-wide and guarded by a lock, so an embedding program may change
// them while downloads run.
class ModelRegistry {
  public:
    class Error : public std::runtime_error {
      public:
        enum class Case { invalidURL };

        // The text that the URL parser refused.
        static Error invalidURL(std::string text);

        Case errorCase() const { return Case::invalidURL; }
        const std::string& text() const { return text_; }

      private:
        explicit Error(std::string text);
        std::string text_;
    };

    using Overrides = std::map<std::string, std::string>;

    ModelRegistry() = delete;

    static const AppLogger& logger();

    // The hub's base URL: the one set through setBaseURL, else "REGISTRY_URL", else
    // "MODEL_REGISTRY_URL" (read anew on every call; set but empty still wins), else the
    // public hub. Used unchanged, so a trailing slash doubles the slash of every address.
    static std::string baseURL();
    // Wins over the environment from now on; there is no way back to the unset state.
    static void setBaseURL(std::string url);

    // Repository path (or path prefix of whole segments) to the path to use instead.
    static Overrides repoOverrides();
    static void setRepoOverrides(Overrides overrides);
    // Repository path (or path prefix of whole segments) to the revision to use instead.
    static Overrides revisionOverrides();
    static void setRevisionOverrides(Overrides overrides);

    // The repository path after the repository overrides: the longest matching key's value
    // followed by the rest of the path.
    static std::string mapRepoPath(std::string_view repoPath);
    // The revision after the revision overrides. Callers pass the repository path as the
    // model table writes it and the table's revision as the default.
    static std::string mapRevision(std::string_view repoPath, std::string_view defaultRevision);

    // base "/" mapped repo "/resolve/" revision "/" file path.
    static platform::net::URL resolveModel(std::string_view repoPath, std::string_view filePath,
                                           std::string_view revision);
    // base "/api/models/" mapped repo "/" suffix.
    static platform::net::URL apiModels(std::string_view repoPath, std::string_view suffix);
    // base "/api/datasets/" repo "/" suffix.
    static platform::net::URL apiDatasets(std::string_view repoPath, std::string_view suffix);
    // base "/datasets/" repo "/resolve/" revision "/" file path.
    static platform::net::URL resolveDataset(std::string_view repoPath, std::string_view filePath,
                                             std::string_view revision);
    // base "/datasets/" repo "/resolve/" revision, as text.
    static std::string resolveDatasetBase(std::string_view repoPath, std::string_view revision);

    // The proxy dictionary from "https_proxy" and "http_proxy"; none when neither gives one.
    static std::optional<platform::net::ProxyDictionary> configureProxySettings();
    // The three entries of one proxy kind ("HTTPS" or "HTTP") for a proxy URL with a host and
    // an explicit port; none otherwise (with a warning for a bad URL).
    static std::optional<platform::net::ProxyDictionary> parseProxyURL(std::string_view text,
                                                                       std::string_view type);
};

}  // namespace sonavex
