#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Platform/Net/URL.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudVariant.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3BaseIndex.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3Manifest.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3Pins.h"

// Installs one variant's v3 release into its own folder and keeps it verified: the pinned
// manifest, the release files it selects, the seven base packages of the pinned base checkpoint,
// the English vocabulary and the voices. Every call tests every file against a size and a digest
// pinned here or listed in the pinned manifest, and fetches only what fails; a complete folder
// costs no request. Files are written whole (atomically) and never deleted; "manifest.json" is
// written last. Runs on the caller's thread, one download at a time; a cancelled task stops
// before the next file with platform::concurrency::CancellationError. Two calls for one folder at
// once each test and fetch on their own; the last write of a file wins.
namespace sonavex::RovizeRudV3Assets {

// Voice files: 510 rows of 256 little-endian 32-bit floats.
inline constexpr std::size_t voiceByteCount = 522240;

// English, Japanese and Mandarin pass; another variant is RovizeRudError::inputProcessingFailed
// ("ANE-v3 currently supports English, Japanese and Mandarin").
void validateVariant(RovizeRudVariant variant);

// The models folder (the cache root + "Models" without `directory`), then
// "kokoro-82m-coreml/ANE-v3/<v3 revision>/<language code>". Not created.
std::filesystem::path cacheDirectory(RovizeRudVariant variant,
                                     const std::optional<std::filesystem::path>& directory);

// The release folder on the hub: "ANE-v3" for English, "ANE-v3/<language code>" otherwise.
std::string prefix(RovizeRudVariant variant);

// Makes the variant's folder complete and verified and returns it. Throws
// RovizeRudError::inputProcessingFailed (variant), downloadFailed ("Invalid pinned v3 manifest
// checksum", "Unexpected v3 checkpoint dependencies", "Checksum mismatch: <path>", "Invalid
// English vocab checksum", and the manifest and base index refusals), the manifest's decoding
// error, CancellationError, and download and file errors unchanged. A failure keeps the files
// written so far, each whole; a manifest fetched in this call is never written then.
std::filesystem::path ensure(RovizeRudVariant variant,
                             const std::optional<std::filesystem::path>& directory);

// A verified voice file in `root`: "<voice>.bin", else "voices/<voice>.bin", else fetched at the
// base revision (English voices other than "af_heart" as JSON, converted) and written as
// "voices/<voice>.bin". Throws RovizeRudError::invalidVoicePack (validateVoice's refusals,
// "Invalid downloaded voice size", decodeEnglishVoice's) and download errors unchanged.
std::filesystem::path ensureVoice(const std::string& voice, RovizeRudVariant variant,
                                  const std::filesystem::path& root);

// The name begins with a voice prefix of the variant ("af_", "am_", "bf_", "bm_"; "zf_", "zm_";
// "jf_", "jm_") and holds only a-z, 0-9 and "_". Throws RovizeRudError::invalidVoicePack:
// "Unsupported ANE-v3 language" or "Voice '<voice>' does not belong to <variant>".
void validateVoice(const std::string& voice, RovizeRudVariant variant);

// Exactly voiceByteCount bytes, none of whose 32-bit words has all eight exponent bits set.
bool validVoiceData(std::span<const std::byte> data);

// An English voice's JSON form (rows under "1" to "510", 256 numbers each; other keys ignored)
// as the bytes of a voice file. Throws the JSON decoding error, or
// RovizeRudError::invalidVoicePack ("Invalid English voice row <n>") for the first row missing,
// not 256 long or holding a value that is not finite.
std::string decodeEnglishVoice(std::string_view json);

// The pinned file's address: base URL, "/Brintel/kokoro-82m-coreml/resolve/", revision, "/",
// path (the repository named literally, never mapped). Throws validatePath's refusal and
// RovizeRudError::downloadFailed ("Invalid asset URL").
platform::net::URL remoteURL(std::string_view path, std::string_view revision);

// The file's bytes through ModelHub::fetchFile ("Kokoro ANE-v3 <path>", 4 attempts, 1 s first
// back-off). Errors pass unchanged.
std::string fetch(std::string_view path, std::string_view revision);

}  // namespace sonavex::RovizeRudV3Assets
