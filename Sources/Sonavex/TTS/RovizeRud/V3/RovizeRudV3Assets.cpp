/*
 * Fills a local folder with the files a v3 variant needs and returns its path. ensure takes the
 * manifest first, checks what it depends on, then completes the release files, the base files, the
 * English vocabulary and the default voice. A file already on disk is kept when it passes its
 * check; otherwise it is fetched at a pinned revision and checked before it is written.
 * ensureVoice also works alone, for further voices, given the folder that ensure returned.
 */
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3Assets.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Crypto/Digest.h"
#include "Platform/Files/FileManager.h"
#include "Platform/System/MappedFile.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/Download/ModelRegistry.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"

namespace sonavex::RovizeRudV3Assets {

namespace fs = std::filesystem;
namespace json = platform::json;

namespace {

// A raw voice pack is 510 rows of 256 four-byte floats, 510 * 256 * 4 = 522240 bytes.
// decodeEnglishVoice writes exactly that many, and validVoiceData compares the size with
// voiceByteCount, so the three must agree.
constexpr std::size_t kVoiceRows = 510;
constexpr std::size_t kVoiceColumns = 256;

// What tells the three v3 variants apart.
struct V3Language {
    // Must equal the manifest's language; it also names the last folder of the cache path.
    std::string code;
    // The base repository folder that the manifest must name. Japanese shares the English one,
    // though its voices come from a folder of their own.
    std::string baseDirectory;
    // A voice name must start with one of these to belong to the language.
    std::vector<std::string> voicePrefixes;
};

// Gives nothing for a variant without v3 files; validateVariant and validateVoice turn that into
// their errors. A new variant needs a case here and in hubVoicePath.
std::optional<V3Language> v3Language(RovizeRudVariant variant) {
    switch (variant) {
        case RovizeRudVariant::english:
            return V3Language{"en", "ANE", {"af_", "am_", "bf_", "bm_"}};
        case RovizeRudVariant::mandarin:
            return V3Language{"zh", "ANE-zh", {"zf_", "zm_"}};
        case RovizeRudVariant::japanese:
            return V3Language{"ja", "ANE", {"jf_", "jm_"}};
        case RovizeRudVariant::spanish:
        case RovizeRudVariant::french:
            break;
    }
    return std::nullopt;
}

V3Language languageOf(RovizeRudVariant variant) {
    // Throws for an unsupported variant, so the optional below is not empty when it is
    // dereferenced.
    validateVariant(variant);
    return *v3Language(variant);
}

// A view and not a copy: the text must outlive the span.
std::span<const std::byte> bytesOf(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

// A file's bytes, or none when it cannot be read (missing, a folder, no permission).
std::optional<std::string> readSmallFile(const fs::path& file) {
    try {
        return platform::files::readContents(file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Large release and base files are hashed in place rather than copied into memory.
std::optional<platform::system::MappedFile> mapFile(const fs::path& file) {
    try {
        return platform::system::MappedFile::map(file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Serves release files and base index entries alike, through the matches overload for each. The
// mapping ends with this call, so it is gone before a caller replaces the file.
template <typename Record>
bool cachedFileMatches(const fs::path& file, const Record& record) {
    const auto mapped = mapFile(file);
    return mapped && matches(mapped->bytes(), record);
}

void writeFile(const fs::path& file, std::string_view bytes) {
    // Manifest paths may contain folders that do not exist yet.
    platform::files::createDirectory(file.parent_path(), true);
    platform::files::writeAtomically(file, bytes);
}

// Returns the manifest whose hash is pinned for the variant, from the cache if it matches and from
// the network otherwise. A missing or altered cached copy is simply fetched again, while a fetched
// one that does not match is an error. Nothing is stored here; ensure does that at its end.
std::string manifestBytes(RovizeRudVariant variant, const fs::path& root, const Pins& pinned) {
    // Needs a supported variant: ensure has called languageOf before it gets here.
    const auto expected = *pinned.manifestSHA256(variant);
    auto bytes = readSmallFile(root / "manifest.json").value_or("");
    if (platform::crypto::SHA256::hashHex(bytes) != expected) {
        bytes = fetch(prefix(variant) + "/manifest.json", pinned.v3Revision);
    }
    if (platform::crypto::SHA256::hashHex(bytes) != expected) {
        throw RovizeRudError::downloadFailed("Invalid pinned v3 manifest checksum");
    }
    return bytes;
}

void checkDependencies(const Manifest& manifest, const V3Language& language, const Pins& pinned) {
    // Compared as sets, so the order and repeats of the manifest's list do not matter, but a
    // missing or additional model does.
    const std::set<std::string> models(manifest.base.models.begin(), manifest.base.models.end());
    if (manifest.language != language.code || manifest.base.repoId != repositoryId ||
        manifest.base.revision != pinned.baseRevision ||
        manifest.base.directory != language.baseDirectory || models != originalBaseModels()) {
        throw RovizeRudError::downloadFailed("Unexpected v3 checkpoint dependencies");
    }
}

void ensureReleaseFiles(const Manifest& manifest, RovizeRudVariant variant, const fs::path& root,
                        const Pins& pinned) {
    for (const auto& file : selectedFiles(manifest)) {
        // Checked before each file. Files finished before a cancellation stay on disk, and the
        // next run finds and skips them.
        platform::concurrency::checkCancellation();
        const fs::path local = root / file.path;
        if (cachedFileMatches(local, file)) {
            continue;
        }
        const auto bytes = fetch(prefix(variant) + "/" + file.path, pinned.v3Revision);
        // Checked while still in memory, so a bad download neither reaches the disk nor replaces a
        // file there.
        if (!matches(bytesOf(bytes), file)) {
            throw RovizeRudError::downloadFailed("Checksum mismatch: " + file.path);
        }
        writeFile(local, bytes);
    }
}

void ensureBaseFiles(const Manifest& manifest, const fs::path& root, const Pins& pinned) {
    // Length of the folder name and its slash, cut from the front of each entry's path. With "ANE"
    // it is 4, so "ANE/x.bin" is stored as base/x.bin. The entries must therefore lie inside that
    // folder.
    const std::size_t directoryLength = manifest.base.directory.size() + 1;
    for (const auto& entry : baseIndex(manifest, root)) {
        platform::concurrency::checkCancellation();
        const fs::path local = root / "base" / entry.path.substr(directoryLength);
        if (cachedFileMatches(local, entry)) {
            continue;
        }
        // The remote path keeps its folder and uses the base revision, whereas release files use
        // the variant's prefix and the v3 revision.
        const auto bytes = fetch(entry.path, pinned.baseRevision);
        if (!matches(bytesOf(bytes), entry)) {
            throw RovizeRudError::downloadFailed("Checksum mismatch: " + entry.path);
        }
        writeFile(local, bytes);
    }
}

bool isPinnedEnglishVocab(std::string_view bytes, const Pins& pinned) {
    // The size is compared first, so text of the wrong length is never hashed.
    return static_cast<std::int64_t>(bytes.size()) == pinned.englishVocabBytes &&
           platform::crypto::SHA256::hashHex(bytes) == pinned.englishVocabSHA256;
}

void ensureEnglishVocab(const fs::path& root, const Pins& pinned) {
    const fs::path local = root / "vocab.json";
    if (isPinnedEnglishVocab(readSmallFile(local).value_or(""), pinned)) {
        return;
    }
    const auto bytes = fetch("ANE/vocab.json", pinned.baseRevision);
    if (!isPinnedEnglishVocab(bytes, pinned)) {
        throw RovizeRudError::downloadFailed("Invalid English vocab checksum");
    }
    // No folder has to be made: root exists since the start of ensure.
    platform::files::writeAtomically(local, bytes);
}

// Maps a voice to its place in the base repository. Among English voices only af_heart is fetched
// as raw floats; the others are JSON, which ensureVoice recognizes by the extension. Spanish and
// French share that branch but do not get here, because validateVoice refuses them first.
std::string hubVoicePath(const std::string& voice, RovizeRudVariant variant) {
    switch (variant) {
        case RovizeRudVariant::mandarin:
            return "ANE-zh/voices/" + voice + ".bin";
        case RovizeRudVariant::japanese:
            return "ANE-ja/voices/" + voice + ".bin";
        case RovizeRudVariant::english:
        case RovizeRudVariant::spanish:
        case RovizeRudVariant::french:
            break;
    }
    return voice == "af_heart" ? "ANE/af_heart.bin" : "voices/" + voice + ".json";
}

// Reads and checks the whole file each time, so a damaged copy counts as missing and is fetched
// again.
bool isCachedVoice(const fs::path& file) {
    const auto bytes = readSmallFile(file);
    return bytes && validVoiceData(bytesOf(*bytes));
}

// Assembled byte by byte, so the result does not depend on the host's byte order: 00 00 80 3F
// gives 0x3F800000, the float 1.
std::uint32_t littleEndianWord(const std::byte* bytes) {
    return std::to_integer<std::uint32_t>(bytes[0]) |
           std::to_integer<std::uint32_t>(bytes[1]) << 8 |
           std::to_integer<std::uint32_t>(bytes[2]) << 16 |
           std::to_integer<std::uint32_t>(bytes[3]) << 24;
}

void appendLittleEndian(std::string& bytes, float value) {
    std::uint32_t word = 0;
    // Copies the bit pattern, where a cast would convert the value. The float 1 becomes 0x3F800000
    // and is written lowest byte first, as 00 00 80 3F.
    std::memcpy(&word, &value, sizeof word);
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<char>((word >> shift) & 0xFF));
    }
}

// Every member an array of single-precision numbers, as a strict decoder of the map reads it.
std::map<std::string, std::vector<float>> decodeVoiceRows(std::string_view text) {
    const auto root = json::Value::parse(text);
    if (!root.is_object()) {
        throw json::Value::type_error::create(
            302, std::string("expected an object of rows, not ") + root.type_name(), &root);
    }
    std::map<std::string, std::vector<float>> rows;
    for (const auto& [key, row] : root.items()) {
        if (!row.is_array()) {
            throw json::Value::type_error::create(
                302, "row " + key + " must be an array, not " + row.type_name(), &row);
        }
        auto& values = rows[key];
        values.reserve(row.size());
        for (const auto& value : row) {
            // The range is tested as a double, before narrowing, because converting a double
            // beyond the float range is undefined. 1e39 is refused here, the largest float being
            // about 3.4e38.
            if (!value.is_number() ||
                std::fabs(value.get<double>()) > std::numeric_limits<float>::max()) {
                throw json::Value::type_error::create(
                    302, "row " + key + " must hold single-precision numbers", &value);
            }
            values.push_back(value.get<float>());
        }
    }
    return rows;
}

}  // namespace

void validateVariant(RovizeRudVariant variant) {
    if (!v3Language(variant)) {
        throw RovizeRudError::inputProcessingFailed(
            "ANE-v3 currently supports English, Japanese and Mandarin");
    }
}

// The pinned revision is part of the path, so a new pin starts an empty folder instead of mixing
// its files with older ones. The shared cache directory is only asked for when the caller gives
// none.
fs::path cacheDirectory(RovizeRudVariant variant, const std::optional<fs::path>& directory) {
    const fs::path models = directory ? *directory : TtsCacheDirectory::ensure() / "Models";
    return models / "kokoro-82m-coreml" / "ANE-v3" / pins().v3Revision / languageOf(variant).code;
}

// English files lie directly in ANE-v3, the other languages one folder deeper, as in "ANE-v3/zh".
std::string prefix(RovizeRudVariant variant) {
    return variant == RovizeRudVariant::english ? "ANE-v3" : "ANE-v3/" + languageOf(variant).code;
}

fs::path ensure(RovizeRudVariant variant, const std::optional<fs::path>& directory) {
    // Comes first, so that an unsupported variant fails before a folder is created or anything is
    // fetched.
    const V3Language language = languageOf(variant);
    const Pins pinned = pins();
    const fs::path root = cacheDirectory(variant, directory);
    platform::files::createDirectory(root, true);

    const std::string manifestData = manifestBytes(variant, root, pinned);
    const Manifest manifest = decodeManifest(manifestData);
    checkDependencies(manifest, language, pinned);

    ensureReleaseFiles(manifest, variant, root, pinned);
    ensureBaseFiles(manifest, root, pinned);
    if (variant == RovizeRudVariant::english) {
        ensureEnglishVocab(root, pinned);
    }
    ensureVoice(defaultVoice(variant), variant, root);
    // Stored only once everything before it has succeeded. It saves no more than the manifest's
    // download next time, since the other files are checked again on each call.
    platform::files::writeAtomically(root / "manifest.json", manifestData);
    return root;
}

// Looks for a valid copy beside the release files, then in voices, and downloads into voices when
// neither holds one. The first valid copy wins.
fs::path ensureVoice(const std::string& voice, RovizeRudVariant variant, const fs::path& root) {
    // Must come before the paths are built, because the name becomes part of local and remote ones
    // and may hold no separator or dot.
    validateVoice(voice, variant);
    for (const fs::path& candidate :
         {root / (voice + ".bin"), root / "voices" / (voice + ".bin")}) {
        if (isCachedVoice(candidate)) {
            return candidate;
        }
    }
    const std::string hubPath = hubVoicePath(voice, variant);
    std::string bytes = fetch(hubPath, pins().baseRevision);
    // Converted before it is stored, so the cache holds raw floats whatever form the download had.
    if (hubPath.ends_with(".json")) {
        bytes = decodeEnglishVoice(bytes);
    }
    if (!validVoiceData(bytesOf(bytes))) {
        throw RovizeRudError::invalidVoicePack("Invalid downloaded voice size");
    }
    const fs::path local = root / "voices" / (voice + ".bin");
    writeFile(local, bytes);
    return local;
}

void validateVoice(const std::string& voice, RovizeRudVariant variant) {
    const auto language = v3Language(variant);
    if (!language) {
        throw RovizeRudError::invalidVoicePack("Unsupported ANE-v3 language");
    }
    // Both tests must pass. For Mandarin "zf_001" does, "af_heart" fails on the prefix and "zf_A"
    // on the capital.
    const bool prefixed =
        std::any_of(language->voicePrefixes.begin(), language->voicePrefixes.end(),
                    [&voice](const std::string& start) { return voice.starts_with(start); });
    const bool plain = std::all_of(voice.begin(), voice.end(), [](char character) {
        return (character >= 'a' && character <= 'z') || (character >= '0' && character <= '9') ||
               character == '_';
    });
    if (!prefixed || !plain) {
        throw RovizeRudError::invalidVoicePack("Voice '" + voice + "' does not belong to " +
                                               rawValue(variant));
    }
}

bool validVoiceData(std::span<const std::byte> data) {
    if (data.size() != voiceByteCount) {
        return false;
    }
    // In IEEE 754 single precision, an exponent of all ones means infinity or NaN. 0x7FC00000 is
    // caught so, while 0x3F800000, the float 1, has a zero bit there and passes.
    constexpr std::uint32_t exponentBits = 0x7F800000;
    for (std::size_t offset = 0; offset < data.size(); offset += 4) {
        if ((littleEndianWord(data.data() + offset) & exponentBits) == exponentBits) {
            return false;
        }
    }
    return true;
}

std::string decodeEnglishVoice(std::string_view text) {
    const auto rows = decodeVoiceRows(text);
    std::string bytes;
    bytes.reserve(voiceByteCount);
    // Rows are looked up by number because the map sorts its keys as text, with "10" before "2".
    // Row n starts at byte (n - 1) * 1024, so row 3 is at 2048. Keys outside 1 to 510 are ignored,
    // and a missing row is an error.
    for (std::size_t number = 1; number <= kVoiceRows; ++number) {
        const auto row = rows.find(std::to_string(number));
        const bool valid = row != rows.end() && row->second.size() == kVoiceColumns &&
                           std::all_of(row->second.begin(), row->second.end(),
                                       [](float value) { return std::isfinite(value); });
        if (!valid) {
            throw RovizeRudError::invalidVoicePack("Invalid English voice row " +
                                                   std::to_string(number));
        }
        for (const float value : row->second) {
            appendLittleEndian(bytes, value);
        }
    }
    return bytes;
}

platform::net::URL remoteURL(std::string_view path, std::string_view revision) {
    // Runs before the path is put into the address. The downloads here all go through fetch and so
    // through this check, including paths read from the manifest.
    validatePath(path);
    auto url =
        platform::net::URL::parse(ModelRegistry::baseURL() + "/" + std::string(repositoryId) +
                                  "/resolve/" + std::string(revision) + "/" + std::string(path));
    if (!url) {
        throw RovizeRudError::downloadFailed("Invalid asset URL");
    }
    return std::move(*url);
}

std::string fetch(std::string_view path, std::string_view revision) {
    return ModelHub::fetchFile(remoteURL(path, revision), "Kokoro ANE-v3 " + std::string(path), 4,
                               1.0);
}

}  // namespace sonavex::RovizeRudV3Assets
