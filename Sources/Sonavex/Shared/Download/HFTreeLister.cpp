#include "Sonavex/Shared/Download/HFTreeLister.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <unordered_set>

#include "Platform/Coding/JSON.h"
#include "Sonavex/Shared/Download/DownloadConfig.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/HFClient.h"
#include "Sonavex/Shared/Download/ModelRegistry.h"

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

std::string describedFolder(const std::string& folder) {
    return folder.empty() ? "repo root" : folder;
}

// How many folders deep below its starting folder a listing opens. Model repositories keep
// their files a few folders deep. A file 2,048 folders deep has a path of more than 4,096 bytes
// (at least a character and a slash per folder, and its own name), longer than Linux lets a
// path be, so nothing that deep could be stored even if it were listed: a hub that answers
// deeper than this is answering without end.
constexpr std::size_t maximumFolderDepth = 2048;

// Walks the folders depth first without recursion: a hub that answers every folder with a
// deeper one must meet the depth limit, not exhaust the stack.
class TreeWalk {
  public:
    TreeWalk(std::string_view repoRemotePath, std::string_view revision,
             const HFTreeLister::IncludeRule& include, const HFTreeLister::FetchFunction& fetch)
        : repoRemotePath_(repoRemotePath), revision_(revision), include_(include), fetch_(fetch) {}

    // The files below `startingAt`, each wanted folder's where its entry stood.
    std::vector<RemoteFile> list(const std::string& startingAt) {
        open(startingAt);
        while (!openFolders_.empty()) {
            OpenFolder& folder = openFolders_.back();
            if (folder.nextEntry < folder.entries.size()) {
                readEntry(folder.entries[folder.nextEntry++], folder.path);
            } else {
                turnPage(folder);
            }
        }
        return std::move(result_);
    }

  private:
    // A folder being listed, and how far its listing has got; the folders up the chain from
    // it are listed further once it is done.
    struct OpenFolder {
        std::string path;
        // The path without trailing slashes, so that "a/" names the same folder as "a".
        std::string key;
        platform::net::URL page;
        std::unordered_set<std::string> fetchedPages;
        // The current page's answer (there is one once the folder is open) and its entries,
        // read one after another.
        std::optional<platform::net::HTTPURLResponse> response{};
        platform::json::Value entries{};
        std::size_t nextEntry = 0;
    };

    // Starts listing a folder with its first page.
    void open(const std::string& path) {
        std::string suffix = "tree/" + revision_;
        if (!path.empty()) {
            suffix += "/" + path;
        }
        auto page = ModelRegistry::apiModels(repoRemotePath_, suffix);
        std::unordered_set<std::string> fetchedPages{page.absoluteString()};
        openFolders_.push_back({
            .path = path,
            .key = std::string(folderKey(path)),
            .page = std::move(page),
            .fetchedPages = std::move(fetchedPages),
        });
        fetchPage(openFolders_.back());
    }

    void fetchPage(OpenFolder& folder) {
        auto [body, response] = fetch_(folder.page);
        if (response.statusCode == 429 || response.statusCode == 503) {
            throw DownloadError::rateLimited(
                response.statusCode, "Rate limited while " +
                                         (folder.path.empty() ? std::string("listing files")
                                                              : "listing files in " + folder.path) +
                                         " (HTTP " + std::to_string(response.statusCode) + ")");
        }
        HFClient::validateJSONResponse(body, folder.path);
        auto entries = platform::json::Value::parse(body);
        if (!entries.is_array() ||
            !std::all_of(entries.begin(), entries.end(),
                         [](const auto& entry) { return entry.is_object(); })) {
            throw DownloadError::invalidResponse();
        }
        folder.response = std::move(response);
        folder.entries = std::move(entries);
        folder.nextEntry = 0;
    }

    // Moves on to the folder's next page, or closes the folder after its last one.
    void turnPage(OpenFolder& folder) {
        auto next = HFClient::nextPageURL(*folder.response);
        if (!next) {
            openFolders_.pop_back();
            return;
        }
        // The listing request carries the hub token, so a page on another host would hand
        // that host the user's credentials: such an answer is refused, not followed.
        if (!sameOrigin(*next, folder.page)) {
            HFTreeLister::logger().warning("Pagination cursor for " + describedFolder(folder.path) +
                                           " leaves the hub: " + next->absoluteString());
            throw DownloadError::invalidResponse();
        }
        if (!folder.fetchedPages.insert(next->absoluteString()).second) {
            HFTreeLister::logger().warning(
                "Pagination cursor for " + describedFolder(folder.path) + " repeats " +
                next->absoluteString() + "; stopping after " +
                std::to_string(folder.fetchedPages.size()) + " page(s).");
            openFolders_.pop_back();
            return;
        }
        folder.page = *std::move(next);
        fetchPage(folder);
    }

    void readEntry(const platform::json::Value& entry, const std::string& folder) {
        const auto path = textField(entry, "path");
        const auto type = textField(entry, "type");
        if (!path || !type) {
            return;
        }
        if (*type == "directory") {
            openFolder(folder, *path);
        } else if (*type == "file" && include_(*path, false)) {
            result_.push_back({*path, listedSize(entry), contentID(entry)});
        }
    }

    void openFolder(const std::string& folder, const std::string& path) {
        if (!include_(path, true)) {
            return;
        }
        // A hub that lists a folder inside itself (or inside one of the folders it lies in)
        // would otherwise be listed again and again, without end.
        const auto key = folderKey(path);
        if (std::any_of(openFolders_.begin(), openFolders_.end(),
                        [&](const OpenFolder& open) { return open.key == key; })) {
            HFTreeLister::logger().warning("Listing of " + describedFolder(folder) + " names " +
                                           path + ", a folder already being listed; skipping it.");
            return;
        }
        // The folder the listing starts at is open too, and lies at depth 0.
        if (openFolders_.size() > maximumFolderDepth) {
            HFTreeLister::logger().warning(
                "Listing of " + describedFolder(folder) + " names " + path + ", more than " +
                std::to_string(maximumFolderDepth) + " folders deep; giving up.");
            throw DownloadError::invalidResponse();
        }
        open(path);
    }

    const std::string repoRemotePath_;
    const std::string revision_;
    const HFTreeLister::IncludeRule& include_;
    const HFTreeLister::FetchFunction& fetch_;
    // The starting folder first, each folder being listed after the one it lies in. A deque,
    // so that opening a folder leaves the one whose entry named it where it was.
    std::deque<OpenFolder> openFolders_;
    std::vector<RemoteFile> result_;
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
    return TreeWalk(repoRemotePath, revision, include, fetch).list(std::string(startingAt));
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
