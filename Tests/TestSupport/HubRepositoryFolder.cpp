/*
 * Presents folders on disk as the repositories of a model hub: JSON listings, file look-ups and
 * the header values for a file. Listings take their object ids from hashes(), which reads a file
 * again only when its size or modification time has changed. One mutex guards both the hash cache
 * and the large-file threshold. Listings look at the disk on each call, so changes made by a test
 * show up in the next one.
 */
#include "TestSupport/HubRepositoryFolder.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <sstream>

#include "Platform/Coding/JSON.h"
#include "Platform/Crypto/Digest.h"
#include "Platform/Files/FileHandle.h"
#include "Platform/Files/FileManager.h"

namespace testsupport {

namespace fs = std::filesystem;
using platform::json::Value;

namespace {

// Stands for the content in the hash cache: a different size or modification time makes hashes()
// read the file again.
std::string signature(const fs::path& file) {
    return std::to_string(fs::file_size(file)) + ":" +
           std::to_string(fs::last_write_time(file).time_since_epoch().count());
}

// What git hashes before the bytes of a blob.
std::string blobHeader(std::uint64_t size) {
    // The zero byte is appended as a one-character string, since a literal "\0" would convert to
    // an empty one. Five bytes of content give "blob 5" and a zero byte.
    return "blob " + std::to_string(size) + std::string(1, '\0');
}

std::string hexadecimal(std::uint64_t value) {
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

}  // namespace

void HubRepositoryFolder::setLargeFileThreshold(std::int64_t bytes) {
    std::lock_guard lock(mutex_);
    largeFileThreshold_ = bytes;
}

// Lists one level only, with paths relative to the repository. A folder that does not exist gives
// none, an empty one an empty list.
std::optional<std::vector<Value>> HubRepositoryFolder::listing(const std::string& repo,
                                                               const std::string& folder) {
    const fs::path directory = folder.empty() ? root_ / repo : root_ / repo / folder;
    std::error_code error;
    if (!fs::is_directory(directory, error)) {
        return std::nullopt;
    }
    std::vector<fs::directory_entry> entries{fs::directory_iterator(directory),
                                             fs::directory_iterator()};
    // Directory iteration has no set order; sorting by path makes the listing repeatable.
    std::sort(entries.begin(), entries.end());

    std::int64_t threshold = 0;
    {
        // Only a copy is taken under the lock, because hashes() locks the same mutex in the loop
        // below. It also holds one listing to one threshold.
        std::lock_guard lock(mutex_);
        threshold = largeFileThreshold_;
    }
    std::vector<Value> listed;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        const std::string path = folder.empty() ? name : folder + "/" + name;
        if (entry.is_directory()) {
            // A folder's id is a hash of its path alone, so it stays the same when the contents
            // change.
            listed.push_back(Value{{"type", "directory"},
                                   {"oid", platform::crypto::SHA1::hashHex(path)},
                                   {"size", 0},
                                   {"path", path}});
            continue;
        }
        const auto size = static_cast<std::int64_t>(entry.file_size());
        const Hashes fileHashes = hashes(entry.path());
        // A size equal to the threshold is already large: with a threshold of 10, a file of 9
        // bytes is plain and one of 10 is not.
        if (size < threshold) {
            listed.push_back(Value{
                {"type", "file"}, {"oid", fileHashes.gitBlobSHA1}, {"size", size}, {"path", path}});
            continue;
        }
        // A large file's own "oid" is that of the small pointer file kept in its place in
        // git, which names the content's digest and size.
        const std::string pointer =
            "oid sha256:" + fileHashes.sha256 + "\nsize " + std::to_string(size) + "\n";
        // For a file of 10 bytes the pointer text is 84 bytes long, which is what "pointerSize"
        // reports, while "size" stays 10.
        const std::string pointerOID = gitBlobSHA1(pointer);
        listed.push_back(Value{
            {"type", "file"},
            {"oid", pointerOID},
            {"size", size},
            {"path", path},
            {"lfs",
             Value{{"oid", fileHashes.sha256}, {"size", size}, {"pointerSize", pointer.size()}}}});
    }
    return listed;
}

// Goes depth first: each folder's entry comes directly before everything below it.
std::optional<std::vector<Value>> HubRepositoryFolder::recursiveListing(const std::string& repo,
                                                                        const std::string& folder) {
    auto entries = listing(repo, folder);
    if (!entries) {
        return std::nullopt;
    }
    std::vector<Value> all;
    for (auto& entry : *entries) {
        const bool isFolder = entry["type"] == "directory";
        // Copied out before the entry is moved into the result, as the path is needed for the
        // recursion.
        const std::string path = entry["path"];
        all.push_back(std::move(entry));
        if (isFolder) {
            auto below = recursiveListing(repo, path);
            all.insert(all.end(), std::make_move_iterator(below->begin()),
                       std::make_move_iterator(below->end()));
        }
    }
    return all;
}

// An empty path or one that names a folder gives none, just like a missing file.
std::optional<fs::path> HubRepositoryFolder::file(const std::string& repo,
                                                  const std::string& path) const {
    const fs::path candidate = root_ / repo / path;
    std::error_code error;
    if (path.empty() || !fs::is_regular_file(candidate, error)) {
        return std::nullopt;
    }
    return candidate;
}

std::string HubRepositoryFolder::gitBlobSHA1(std::string_view bytes) {
    return platform::crypto::SHA1::hashHex(blobHeader(bytes.size()) + std::string(bytes));
}

// Made from size and modification time without reading the content, so rewriting the same bytes at
// a later time changes the tag. A file of 4096 bytes gets a tag that starts with 1000 in
// hexadecimal.
std::string HubRepositoryFolder::entityTag(const fs::path& file) {
    return "\"" + hexadecimal(fs::file_size(file)) + "-" +
           hexadecimal(
               static_cast<std::uint64_t>(fs::last_write_time(file).time_since_epoch().count())) +
           "\"";
}

std::string HubRepositoryFolder::lastModified(const fs::path& file) {
    const auto modified = platform::files::attributesOfItem(file).modificationDate;
    // HTTP dates carry whole seconds, so two changes within one second can share this value.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(modified);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

HubRepositoryFolder::Hashes HubRepositoryFolder::hashes(const fs::path& file) {
    const std::string key = file.string();
    // Taken before the file is read: if the file changes during the read, the stored signature is
    // the older one and the next call hashes again.
    const std::string current = signature(file);
    // Held while the file is read, so threads asking for the same file hash it once and the others
    // wait for the result.
    std::lock_guard lock(mutex_);
    // A new entry starts with an empty signature, which never equals a real one, so the first call
    // always hashes. If reading throws, the entry keeps its old signature and the next call tries
    // again.
    auto& cached = hashCache_[key];
    if (cached.first != current) {
        platform::crypto::SHA1 blob;
        platform::crypto::SHA256 content;
        blob.update(blobHeader(fs::file_size(file)));
        auto handle = platform::files::FileHandle::forReading(file);
        // Both digests are fed from one pass in pieces of 1 MiB, so a large file is never held
        // whole in memory. An empty piece marks the end.
        for (std::string chunk = handle.read(1 << 20); !chunk.empty();
             chunk = handle.read(1 << 20)) {
            blob.update(chunk);
            content.update(chunk);
        }
        cached = {current, {blob.finalizeHex(), content.finalizeHex()}};
    }
    return cached.second;
}

}  // namespace testsupport
