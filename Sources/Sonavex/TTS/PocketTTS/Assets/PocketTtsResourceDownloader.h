#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Sonavex/ModelNames/PocketTtsModelPlacement.h"
#include "Sonavex/ModelNames/PocketTtsPrecision.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/Shared/ModelBundle.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsVoiceCacheSnapshot.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsLanguage.h"

// Makes present on disk what the Pocket synthesizer reads, from the repository
// "Brintel/pocket-tts-coreml" mirrored below a base folder (the caller's, else the synthesis
// cache root): the repository root is base/Models/pocket-tts, a language root
// <repository root>/v2.1/<language raw value>. Language packs and Mimi encoders come through the
// hub's sub-folder download; single files (backfills for older cached packs, built-in voices) by
// a plain fetch from "main" whose body is checked as its reader will check it before it is
// written, so a bad body never takes the place of a good file.
//
// Stateless free functions, safe on any thread; each waits on its network and file work in turn.
// Nothing guards two calls for the same files: single files are replaced atomically.
namespace sonavex::PocketTtsResourceDownloader {

// The pack's folder in the repository: "v2.1/" and the language's raw value.
std::string packFolder(PocketTtsLanguage language);

// A pack of the precision and placement as a model bundle of the repository (its required
// names below the language root): present, fetched and brought up to date as ensureModels
// says, its errors passed on.
ModelBundle packBundle(PocketTtsLanguage language,
                       const std::optional<std::filesystem::path>& directory,
                       PocketTtsPrecision precision, PocketTtsModelPlacement placement);

// The shared Mimi encoder as a model bundle of the repository: present, with its lines, as
// ensureMimiEncoder says, the hub's errors passed on.
ModelBundle mimiEncoderBundle(const std::optional<std::filesystem::path>& directory);

// The language root of a pack holding every entry ModelNames::PocketTTS::requiredModels names
// for the precision and placement.
//
// Cached (every required name exists directly in the language root; nothing else is examined):
// the other precision's flow-LM bundle is removed, a missing "bos_before_voice.bin" is fetched (a
// failure is a warning), and for a 24-layer pack "speaker_proj_weight.bin" then
// "encoder_recover_pinv.bin" (failures logged, never thrown). No progress is reported.
//
// Otherwise the pack folder is downloaded into the repository root (without what
// PocketTtsPackFetch::shouldSkipAsset leaves out; its errors, offline mode's refusal among them,
// pass through), the other precision's flow-LM bundle removed, for `aneState` the absence of
// "pocket_state.mlmodelc" thrown as PocketTTSError::modelNotFound naming where it was expected,
// and for a 24-layer pack the re-projection matrix fetched (a failure is a warning).
std::filesystem::path ensureModels(PocketTtsLanguage language,
                                   const std::optional<std::filesystem::path>& directory,
                                   PocketTtsPrecision precision, PocketTtsModelPlacement placement,
                                   const DownloadProgressHandler& progressHandler = {});

// The shared Mimi encoder "mimi_encoderv2.mlmodelc" in the repository root, downloaded when
// absent; PocketTTSError::downloadFailed when the download leaves it absent.
std::filesystem::path ensureMimiEncoder(const std::optional<std::filesystem::path>& directory);

// The pack's own Mimi encoder as a model bundle of the repository ("mimi_encoderv3.mlmodelc"
// below the language root), complete by the cache's rule: fetched with its lines as
// ensurePackMimiEncoder says, the hub's errors passed on.
ModelBundle packMimiEncoderBundle(PocketTtsLanguage language,
                                  const std::optional<std::filesystem::path>& directory);

// The pack's own "mimi_encoderv3.mlmodelc" in the language root, downloaded when incomplete (once
// more, after deleting it, when still incomplete); none, with a warning, when it cannot be had.
// Throws only a cancellation.
std::optional<std::filesystem::path> ensurePackMimiEncoder(
    PocketTtsLanguage language, const std::optional<std::filesystem::path>& directory);

// The built-in voice `voice` (its letters, numbers and "_" name the file "{name}.safetensors" in
// constants_bin), fetched when absent and loaded with PocketTtsConstantsLoader::loadVoice. A name
// with nothing left, or too long for a file name, is PocketTTSError::processingFailed "Invalid
// voice name: …" before any network access; a voice file already there is never fetched again.
PocketTtsVoiceData ensureVoice(std::string_view voice, PocketTtsLanguage language,
                               const std::filesystem::path& languageRoot);

}  // namespace sonavex::PocketTtsResourceDownloader
