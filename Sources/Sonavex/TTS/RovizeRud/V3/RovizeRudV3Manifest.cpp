/*
 * Turns the manifest and the hub's tree listing from JSON into records, and decides which files
 * and which bytes are acceptable. Decoding checks only shape and types; the schema number, path
 * safety and completeness are judged afterwards by selectedFiles, which runs validatePath over the
 * listed files before it filters them. The two content checks then compare bytes with a record's
 * size and digest. No state is kept between calls apart from one constant set of names.
 */
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3Manifest.h"

#include <algorithm>
#include <array>

#include "Platform/Coding/JSON.h"
#include "Platform/Coding/JSONFields.h"
#include "Platform/Crypto/Digest.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

namespace sonavex::RovizeRudV3Assets {

namespace json = platform::json;

namespace {

// Package paths without their extension; selectedFiles appends ".mlpackage/Manifest.json" to each
// before looking it up.
constexpr std::array<std::string_view, 5> kRequiredPackages{
    "fast/KokoroAlbert_32", "fast/KokoroAlbert_64", "fast/KokoroSourceGenerator",
    "decoder/KokoroDecoderPre_120", "decoder/KokoroDecoderPre_200"};

constexpr std::string_view kNativeSource = "fast/native-source.json";

// A view of the same bytes, not a copy, so it is valid only as long as the data behind it.
std::string_view manifestBytesAsText(std::span<const std::byte> data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// The test is needed because the JSON library also lets a loop run over other values: null would
// pass as an empty list and a lone string as a list of one. The 302 is that library's own id for a
// value of the wrong type.
const json::Value& requiredArray(const json::Value& object, const char* key) {
    const auto& field = json::requiredField(object, key);
    if (!field.is_array()) {
        throw json::Value::type_error::create(
            302, std::string(key) + " must be an array, not " + field.type_name(), &object);
    }
    return field;
}

// The key is the name of the surrounding array and serves only the message.
std::string stringElement(const json::Value& element, const char* key) {
    if (!element.is_string()) {
        throw json::Value::type_error::create(
            302, std::string(key) + " must hold strings, not " + element.type_name(), &element);
    }
    return element.get<std::string>();
}

// Missing and null both give nullopt; anything else goes through the required reader, so a value
// of the wrong type is an error and not an absence.
std::optional<std::int64_t> optionalInt64(const json::Value& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    return json::requiredInt64(object, key);
}

std::optional<std::string> optionalString(const json::Value& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    return json::requiredString(object, key);
}

TreeFile decodeTreeFile(const json::Value& entry) {
    TreeFile file{.type = json::requiredString(entry, "type"),
                  .path = json::requiredString(entry, "path"),
                  .size = optionalInt64(entry, "size"),
                  .oid = optionalString(entry, "oid"),
                  .lfs = std::nullopt};
    const auto lfs = entry.find("lfs");
    if (lfs != entry.end() && !lfs->is_null()) {
        file.lfs = TreeFile::LFS{json::requiredString(*lfs, "oid")};
    }
    return file;
}

// "af_heart.bin" is kept but "voices/af_heart.bin" is not, because only a path without a slash
// counts as top-level. The slash after ".mlpackage" limits the first rule to files inside a
// package.
bool isSelected(std::string_view path) {
    if ((path.starts_with("fast/") || path.starts_with("decoder/")) &&
        path.find(".mlpackage/") != std::string_view::npos) {
        return true;
    }
    return path == kNativeSource || path == "vocab.json" ||
           (path.find('/') == std::string_view::npos && path.ends_with(".bin"));
}

[[noreturn]] void refuse(std::string_view path) {
    throw RovizeRudError::downloadFailed("Unsafe asset path: " + std::string(path));
}

}  // namespace

// The whole text is decoded before the schema number is judged, so a manifest of another schema
// with a different shape fails here as a decoding error, not in selectedFiles.
Manifest decodeManifest(std::string_view text) {
    const auto root = json::Value::parse(text);
    const auto& base = json::requiredField(root, "base");
    Manifest manifest{.schemaVersion = json::requiredInt64(root, "schema_version"),
                      .language = json::requiredString(root, "language"),
                      .base = {.repoId = json::requiredString(base, "repo_id"),
                               .revision = json::requiredString(base, "revision"),
                               .directory = json::requiredString(base, "directory"),
                               .models = {}},
                      .files = {}};
    for (const auto& model : requiredArray(base, "models")) {
        manifest.base.models.push_back(stringElement(model, "models"));
    }
    for (const auto& file : requiredArray(root, "files")) {
        manifest.files.push_back({.path = json::requiredString(file, "path"),
                                  .bytes = json::requiredInt64(file, "bytes"),
                                  .sha256 = json::requiredString(file, "sha256")});
    }
    return manifest;
}

std::vector<TreeFile> decodeTreeFiles(std::string_view text) {
    const auto root = json::Value::parse(text);
    // Without this test, null or an empty object would pass for a listing with no entries.
    if (!root.is_array()) {
        throw json::Value::type_error::create(
            302, std::string("expected an array of tree entries, not ") + root.type_name(), &root);
    }
    std::vector<TreeFile> entries;
    entries.reserve(root.size());
    for (const auto& entry : root) {
        entries.push_back(decodeTreeFile(entry));
    }
    return entries;
}

// Absent fields are left out rather than written as null, and decodeTreeFiles reads them back as
// absent, so entries survive the round trip unchanged. The ordered value keeps keys in the order
// they are added.
std::string encodeTreeFiles(const std::vector<TreeFile>& entries) {
    json::OrderedValue array = json::OrderedValue::array();
    for (const auto& entry : entries) {
        json::OrderedValue object{{"type", entry.type}, {"path", entry.path}};
        if (entry.size) {
            object["size"] = *entry.size;
        }
        if (entry.oid) {
            object["oid"] = *entry.oid;
        }
        if (entry.lfs) {
            object["lfs"] = json::OrderedValue{{"oid", entry.lfs->oid}};
        }
        array.push_back(std::move(object));
    }
    return array.dump();
}

// Names as a manifest spells them, before basePackagePrefix adds a suffix: "KokoroTail" stands
// without "_v2", while "KokoroNoise_v2" already carries it.
const std::set<std::string>& originalBaseModels() {
    static const std::set<std::string> names{"KokoroAlbert",  "KokoroPostAlbert", "KokoroAlignment",
                                             "KokoroProsody", "KokoroNoise_v2",   "KokoroVocoder",
                                             "KokoroTail"};
    return names;
}

void validatePath(std::string_view path) {
    if (path.empty() || path.front() == '/') {
        refuse(path);
    }
    const bool forbidden = std::any_of(path.begin(), path.end(), [](char character) {
        // Where char is signed, bytes from 0x80 up would be negative and fall below 0x20; the cast
        // lets non-ASCII UTF-8 names through.
        const auto byte = static_cast<unsigned char>(character);
        return byte < 0x20 || byte == 0x7F || character == '\\' || character == '?' ||
               character == '#' || character == '%';
    });
    if (forbidden) {
        refuse(path);
    }
    std::size_t start = 0;
    for (;;) {
        const auto end = path.find('/', start);
        // For the last piece `end` is npos, which as a length means the rest of the path. "fast/a"
        // gives "fast" and "a"; "fast/" ends with an empty piece and is refused, while a piece
        // such as "a..b" passes.
        const auto piece = path.substr(start, end == std::string_view::npos ? end : end - start);
        if (piece.empty() || piece == "." || piece == "..") {
            refuse(path);
        }
        if (end == std::string_view::npos) {
            return;
        }
        start = end + 1;
    }
}

std::vector<File> selectedFiles(const Manifest& manifest) {
    if (manifest.schemaVersion != 1) {
        throw RovizeRudError::downloadFailed("Unsupported v3 manifest");
    }
    // Covers entries the filter would drop as well, so a single unsafe path refuses the whole
    // manifest.
    for (const auto& file : manifest.files) {
        validatePath(file.path);
    }
    std::vector<File> kept;
    std::copy_if(manifest.files.begin(), manifest.files.end(), std::back_inserter(kept),
                 [](const File& file) { return isSelected(file.path); });

    // The views point into the strings of `kept`, which must not change while the set is in use.
    std::set<std::string_view> paths;
    bool distinct = true;
    for (const auto& file : kept) {
        // Inserting a path already present yields false, and one repeat keeps `distinct` false
        // from then on.
        distinct = paths.insert(file.path).second && distinct;
    }
    bool complete = distinct && paths.contains(kNativeSource);
    for (const auto package : kRequiredPackages) {
        complete = complete && paths.contains(std::string(package) + ".mlpackage/Manifest.json");
    }
    if (!complete) {
        throw RovizeRudError::downloadFailed("Incomplete v3 manifest");
    }
    return kept;
}

// Size is compared first, so data of the wrong length is never hashed.
bool matches(std::span<const std::byte> data, const File& file) {
    return static_cast<std::int64_t>(data.size()) == file.bytes &&
           platform::crypto::SHA256::hashHex(manifestBytesAsText(data)) == file.sha256;
}

bool matches(std::span<const std::byte> data, const TreeFile& treeFile) {
    if (!treeFile.size || *treeFile.size != static_cast<std::int64_t>(data.size())) {
        return false;
    }
    // Must come before the blob id: for a large file, git stores a small pointer, and the entry's
    // own `oid` names that pointer rather than the content.
    if (treeFile.lfs) {
        return platform::crypto::SHA256::hashHex(manifestBytesAsText(data)) == treeFile.lfs->oid;
    }
    if (!treeFile.oid) {
        return false;
    }
    platform::crypto::SHA1 blob;
    // Five bytes are hashed as "blob 5", a NUL, then the bytes. The NUL is appended as a
    // one-character string because a literal converted to a string would end at it.
    blob.update("blob " + std::to_string(data.size()) + std::string(1, '\0'));
    blob.update(manifestBytesAsText(data));
    return blob.finalizeHex() == *treeFile.oid;
}

}  // namespace sonavex::RovizeRudV3Assets
