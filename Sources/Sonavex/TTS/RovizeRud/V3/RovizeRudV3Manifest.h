#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The records of the v3 release ("manifest.json") and of the hub's tree listing, the rule that
// picks the release files to install, the rule that refuses unsafe relative paths, and the two
// content checks. Pure functions; any thread. Every refusal is RovizeRudError::downloadFailed
// with its message; decoding errors are the JSON reader's own (platform::json::Error).
namespace sonavex::RovizeRudV3Assets {

inline constexpr std::string_view repositoryId = "Brintel/kokoro-82m-coreml";

// One file of the release: its path below the release folder (and below the local root), its
// exact size and its SHA-256 as 64 lowercase hexadecimal characters.
struct File {
    std::string path;
    std::int64_t bytes = 0;
    std::string sha256;
    bool operator==(const File&) const = default;
};

struct Manifest {
    // The checkpoint whose models the release reuses.
    struct Base {
        std::string repoId;
        std::string revision;
        // "ANE" or "ANE-zh".
        std::string directory;
        std::vector<std::string> models;
        bool operator==(const Base&) const = default;
    };
    // Only 1 is installed.
    std::int64_t schemaVersion = 0;
    // "en", "zh" or "ja".
    std::string language;
    Base base;
    std::vector<File> files;
    bool operator==(const Manifest&) const = default;
};

// One entry of the hub's tree listing, and of the cached base index.
struct TreeFile {
    struct LFS {
        // The content's SHA-256.
        std::string oid;
        bool operator==(const LFS&) const = default;
    };
    // "file" for a file.
    std::string type;
    // The full path in the repository.
    std::string path;
    std::optional<std::int64_t> size;
    // The git blob id (SHA-1 of "blob <size>\0" and the bytes).
    std::optional<std::string> oid;
    std::optional<LFS> lfs;
    bool operator==(const TreeFile&) const = default;
};

// Every key of every record is required ("schema_version", "language", "base" with "repo_id",
// "revision", "directory", "models"; each file's "path", "bytes", "sha256"); other keys are
// ignored. A value of another type, or an integer beyond 64 bits, is a decoding error.
Manifest decodeManifest(std::string_view json);
// An array of entries, each with "type" and "path"; "size", "oid" and "lfs" (with "oid") may be
// missing or null.
std::vector<TreeFile> decodeTreeFiles(std::string_view json);
// Compact JSON: per entry "type" and "path", then "size", "oid" and "lfs" ({"oid"}) when present.
std::string encodeTreeFiles(const std::vector<TreeFile>& entries);

// The seven base model names a release may reuse.
const std::set<std::string>& originalBaseModels();

// Refuses with "Unsafe asset path: <path>" a path that is empty, begins with "/", holds a
// backslash, "?", "#", "%" or a control character (below U+0020, or U+007F: a NUL would cut the
// path short at the system call), or has a piece that is empty, "." or "..".
void validatePath(std::string_view path);

// The files to install, in manifest order: package files below "fast/" and "decoder/" (their
// paths hold ".mlpackage/"), "fast/native-source.json", "vocab.json" and top-level ".bin" files.
// Refuses a schema other than 1 ("Unsupported v3 manifest"), the first unsafe path, and a kept
// list with a repeated path or without "fast/native-source.json" or the "Manifest.json" of one of
// the five required packages ("Incomplete v3 manifest").
std::vector<File> selectedFiles(const Manifest& manifest);

// Size, then SHA-256 as exact lowercase text.
bool matches(std::span<const std::byte> data, const File& file);
// The entry's size (absent never matches), then its large-file SHA-256 when it has one, else
// the git blob id of its `oid` (absent never matches).
bool matches(std::span<const std::byte> data, const TreeFile& treeFile);

}  // namespace sonavex::RovizeRudV3Assets
