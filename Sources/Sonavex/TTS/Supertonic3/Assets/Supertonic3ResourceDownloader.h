#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/Shared/ModelBundle.h"
#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3VoiceStyle.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Constants.h"

// Makes present on disk what the Supertonic-3 synthesizer reads, from the repository
// "Brintel/supertonic-3-coreml" kept in <root>/supertonic-3, root being the caller's folder or
// the synthesis cache root's "Models" (created when missing; its errors pass through). A cache
// that holds every file makes no request.
//
// Stateless free functions, safe on any thread; the hub writes each file atomically.
namespace sonavex::Supertonic3ResourceDownloader {

// The variant's files as a model bundle of the root (made when no folder is given; its errors
// pass through): present when each name exists, its lines and download failures as
// ensureModels says, a missing model Supertonic3Error::modelFileNotFound(relative name) and one
// the runtime refuses corruptedModel(relative name, reason).
ModelBundle bundle(const std::optional<std::filesystem::path>& directory,
                   const std::optional<std::string>& veVariant);

// The repository folder holding the shared models, "tts.json", "unicode_indexer.json" and the
// vector estimator(s) of the variant ("dyn-<q>", "ane-<q>" or none for the half-precision
// one), downloaded through the model hub when any is missing. Supertonic3Error downloadFailed
// with the hub's reason.
std::filesystem::path ensureModels(const std::optional<std::filesystem::path>& directory,
                                   const std::optional<std::string>& veVariant,
                                   const DownloadProgressHandler& progressHandler = {});

// The voice's file "voice_styles/<voice>.json" in the repository folder; when absent, fetched
// alone by a sub-folder download that skips every other path. Supertonic3Error downloadFailed
// ("voice <voice>: " + the hub's reason, or "voice <voice> missing after download").
std::filesystem::path downloadVoiceStyle(Supertonic3Voice voice,
                                         const std::optional<std::filesystem::path>& directory,
                                         const DownloadProgressHandler& progressHandler = {});

// downloadVoiceStyle, then Supertonic3VoiceStyle::load.
Supertonic3VoiceStyle loadVoiceStyle(Supertonic3Voice voice,
                                     const std::optional<std::filesystem::path>& directory,
                                     const DownloadProgressHandler& progressHandler = {});

}  // namespace sonavex::Supertonic3ResourceDownloader
