#include "Sonavex/Shared/Download/HFTreeLister.h"

#include <unordered_set>

#include "Platform/Coding/JSON.h"
#include "Sonavex/ModelRegistry.h"
#include "Sonavex/Shared/Download/DownloadConfig.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/HFClient.h"

namespace sonavex {

namespace {

// The folder path without trailing slashes, so that "a/" names the same folder as "a".
std::string_view folderKey(std::string_view path) {
    while (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    return path;
}

std::int64_t listedSize(const platform::json::Value& entry) {
    const auto size = entry.find("size");
    if (size == entry.end()) {
        return -1;
    }
    if (size->is_number_integer()) {
        return size->get<std::int64_t>();
    }
    if (size->is_number_float()) {
        const double value = size->get<double>();
        // A whole number written with a fraction is still an integer size.
        if (value >= -9.2e18 && value <= 9.2e18 &&
            value == static_cast<double>(static_cast<std::int64_t>(value))) {
            return static_cast<std::int64_t>(value);
        }
    }
    return -1;
}

std::optional<std::string> textField(const platform::json::Value& object, const char* key) {
    const auto field = object.find(key);
    if (field == object.end() || !field->is_string()) {
        return std::nullopt;
    }
    return field->get<std::string>();
}

std::optional<RemoteFile::ContentID> contentID(const platform::json::Value& entry) {
    if (const auto lfs = entry.find("lfs"); lfs != entry.end()) {
        const auto oid = lfs->is_object() ? textField(*lfs, "oid") : std::nullopt;
        return oid ? std::optional(RemoteFile::ContentID::lfsSHA256(*oid)) : std::nullopt;
    }
    const auto oid = textField(entry, "oid");
    return oid ? std::optional(RemoteFile::ContentID::gitBlobSHA1(*oid)) : std::nullopt;
}

bool sameOrigin(const platform::net::URL& lhs, const platform::net::URL& rhs) {
    return lhs.scheme() == rhs.scheme() && lhs.host() == rhs.host() && lhs.port() == rhs.port();
}

class TreeWalk {
  public:
    TreeWalk(std::string_view repoRemotePath, std::string_view revision,
             const HFTreeLister::IncludeRule& include, const HFTreeLister::FetchFunction& fetch)
        : repoRemotePath_(repoRemotePath), revision_(revision), include_(include), fetch_(fetch) {}

    // Lists one folder; `openFolders` holds it and every folder up the chain being listed.
    void list(const std::string& folder, std::vector<std::string>& openFolders,
              std::vector<RemoteFile>& result) const {
        std::string suffix = "tree/" + revision_;
        if (!folder.empty()) {
            suffix += "/" + folder;
        }
        auto page = ModelRegistry::apiModels(repoRemotePath_, suffix);
        std::unordered_set<std::string> fetchedPages{page.absoluteString()};
        for (;;) {
            const auto [body, response] = fetch_(page);
            readPage(folder, body, response, openFolders, result);
            auto next = HFClient::nextPageURL(response);
            if (!next) {
                return;
            }
            // The listing request carries the hub token, so a page on another host would hand
            // that host the user's credentials: such an answer is refused, not followed.
            if (!sameOrigin(*next, page)) {
                HFTreeLister::logger().warning("Pagination cursor for " +
                                               (folder.empty() ? "repo root" : folder) +
                                               " leaves the hub: " + next->absoluteString());
                throw DownloadError::invalidResponse();
            }
            if (!fetchedPages.insert(next->absoluteString()).second) {
                HFTreeLister::logger().warning(
                    "Pagination cursor for " + (folder.empty() ? "repo root" : folder) +
                    " repeats " + next->absoluteString() + "; stopping after " +
                    std::to_string(fetchedPages.size()) + " page(s).");
                return;
            }
            page = *std::move(next);
        }
    }

  private:
    void readPage(const std::string& folder, const std::string& body,
                  const platform::net::HTTPURLResponse& response,
                  std::vector<std::string>& openFolders, std::vector<RemoteFile>& result) const {
        if (response.statusCode == 429 || response.statusCode == 503) {
            throw DownloadError::rateLimited(
                response.statusCode,
                "Rate limited while " +
                    (folder.empty() ? std::string("listing files") : "listing files in " + folder) +
                    " (HTTP " + std::to_string(response.statusCode) + ")");
        }
        HFClient::validateJSONResponse(body, folder);
        const auto entries = platform::json::Value::parse(body);
        if (!entries.is_array() ||
            !std::all_of(entries.begin(), entries.end(),
                         [](const auto& entry) { return entry.is_object(); })) {
            throw DownloadError::invalidResponse();
        }
        for (const auto& entry : entries) {
            const auto path = textField(entry, "path");
            const auto type = textField(entry, "type");
            if (!path || !type) {
                continue;
            }
            if (*type == "directory") {
                openFolder(folder, *path, openFolders, result);
            } else if (*type == "file" && include_(*path, false)) {
                result.push_back({*path, listedSize(entry), contentID(entry)});
            }
        }
    }

    void openFolder(const std::string& folder, const std::string& path,
                    std::vector<std::string>& openFolders, std::vector<RemoteFile>& result) const {
        if (!include_(path, true)) {
            return;
        }
        // A hub that lists a folder inside itself (or inside one of the folders it lies in)
        // would otherwise be listed again and again, without end.
        const auto key = folderKey(path);
        if (std::find(openFolders.begin(), openFolders.end(), key) != openFolders.end()) {
            HFTreeLister::logger().warning("Listing of " + (folder.empty() ? "repo root" : folder) +
                                           " names " + path +
                                           ", a folder already being listed; skipping it.");
            return;
        }
        openFolders.emplace_back(key);
        list(path, openFolders, result);
        openFolders.pop_back();
    }

    const std::string repoRemotePath_;
    const std::string revision_;
    const HFTreeLister::IncludeRule& include_;
    const HFTreeLister::FetchFunction& fetch_;
};

}  // namespace

const AppLogger& HFTreeLister::logger() {
    static const AppLogger logger("HFTreeLister");
    return logger;
}

std::vector<RemoteFile> HFTreeLister::listTree(std::string_view repoRemotePath,
                                               std::string_view revision,
                                               std::string_view startingAt,
                                               const IncludeRule& include,
                                               const FetchFunction& fetch) {
    const TreeWalk walk(repoRemotePath, revision, include, fetch);
    std::vector<std::string> openFolders{std::string(folderKey(startingAt))};
    std::vector<RemoteFile> result;
    walk.list(std::string(startingAt), openFolders, result);
    return result;
}

HFTreeLister::FetchFunction HFTreeLister::fetch(platform::net::URLSession& session) {
    return [&session](const platform::net::URL& url) {
        if (HFClient::offlineMode()) {
            throw DownloadError::networkDisabled("listTree(" + url.path() + ")");
        }
        return session.data(HFClient::authorizedRequest(url, DownloadConfig{}.timeout));
    };
}

}  // namespace sonavex
