#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Coding/JSONValue.h"

namespace testsupport {

// What the loopback hub knows about the files of its folder: the entries of a listing with
// their content identifiers, and the validators of a file. Hashes are remembered per file
// size and modification time, so a large file is hashed once, not on every listing.
class HubRepositoryFolder {
  public:
    explicit HubRepositoryFolder(std::filesystem::path root) : root_(std::move(root)) {}

    const std::filesystem::path& root() const { return root_; }

    // Files at least this large are listed as large-file-storage entries with an "lfs"
    // object carrying their SHA-256.
    void setLargeFileThreshold(std::int64_t bytes);

    // The entries directly inside a folder of a repository, sorted by path, as the hub's
    // listing objects; none when the folder does not exist.
    std::optional<std::vector<platform::json::Value>> listing(const std::string& repo,
                                                              const std::string& folder);
    // Everything below a folder: each folder's entry, then its contents, in path order.
    std::optional<std::vector<platform::json::Value>> recursiveListing(const std::string& repo,
                                                                       const std::string& folder);

    // A regular file of a repository; none when there is none at that path.
    std::optional<std::filesystem::path> file(const std::string& repo,
                                              const std::string& path) const;

    // The git blob SHA-1 of the bytes: the identifier the hub lists for a file kept directly
    // in the repository.
    static std::string gitBlobSHA1(std::string_view bytes);

    // The strong validator of a file: changes whenever its size or modification time does.
    static std::string entityTag(const std::filesystem::path& file);
    // The file's modification time as an HTTP date.
    static std::string lastModified(const std::filesystem::path& file);

  private:
    struct Hashes {
        std::string gitBlobSHA1;
        std::string sha256;
    };

    Hashes hashes(const std::filesystem::path& file);

    std::filesystem::path root_;
    std::mutex mutex_;
    std::int64_t largeFileThreshold_ = 1024 * 1024;
    std::map<std::string, std::pair<std::string, Hashes>> hashCache_;
};

}  // namespace testsupport
