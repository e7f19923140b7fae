#pragma once

#include <filesystem>
#include <optional>

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelVersion.h"
#include "Sonavex/ModelNames/ParakeetEncoderPrecision.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

// Bringing a batch recognizer version's files into its cache folder through the model hub,
// with the vocabulary fetched on its own when the download left none.
namespace sonavex::AsrModelsDownload {

// Makes the version's files present in its cache folder beside `directory` (by default the
// engine's models folder for the version) and returns that directory. Without `force`, files
// already there are left alone; with it the version's folder is removed first. Each model
// comes through the hub's compiled-model load, which recovers once from a damaged cache.
std::filesystem::path download(const std::optional<std::filesystem::path>& directory, bool force,
                               AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision,
                               const DownloadProgressHandler& progressHandler);

// Fetches the vocabulary file on its own, from the revision "main", when the model download
// left none.
void ensureVocabularyDownloaded(AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision,
                                const std::filesystem::path& targetDir);

}  // namespace sonavex::AsrModelsDownload
