/*
 * Gives callers a single entry point to the model bundle and passes nearly every call on to the
 * namespace that does the work: files, vocabulary, platform check, download, loading or
 * configuration. Only the convenience loaders add something of their own, by fixing the version,
 * precision or folder before they call load. The download code in turn calls back here for the
 * shared logger. Apart from that logger, the functions in this file keep no state between calls.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelConfigurations.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelsDownload.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelsLoading.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrPlatformSupport.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrVocabularyFile.h"

namespace sonavex {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLModelConfiguration;

// Created on the first call and kept for the rest of the program, so the returned reference stays
// valid. Initialization of a local static is thread-safe, so first calls from several threads
// still create one logger.
const AppLogger& AsrModels::logger() {
    static const AppLogger bundleLogger("AsrModels");
    return bundleLogger;
}

const std::set<std::string>& AsrModels::requiredModelNames() {
    return AsrModelFiles::requiredModelNames();
}

std::set<std::string> AsrModels::getRequiredModels(AsrModelVersion version,
                                                   ParakeetEncoderPrecision encoderPrecision) {
    return AsrModelFiles::requiredModels(version, encoderPrecision);
}

AsrModels::FileNames AsrModels::getModelFileNames(AsrModelVersion version,
                                                  ParakeetEncoderPrecision encoderPrecision) {
    return AsrModelFiles::fileNames(version, encoderPrecision);
}

fs::path AsrModels::repoPath(const fs::path& folder, AsrModelVersion version) {
    return AsrModelFiles::repoPath(folder, version);
}

TokenVocabulary AsrModels::parseVocabulary(const fs::path& file) {
    return readAsrVocabulary(file);
}

void AsrModels::checkPlatformSupport(AsrModelVersion version) {
    AsrPlatformSupport::check(version);
}

// Takes the system's ability as an argument, so the outcome for either kind of system can be had
// on any machine.
void AsrModels::checkPlatformSupport(AsrModelVersion version, bool hasMacOS15CoreMLOperations) {
    AsrPlatformSupport::check(version, hasMacOS15CoreMLOperations);
}

std::optional<std::string> AsrModels::hubVariant(AsrModelVersion version,
                                                 ParakeetEncoderPrecision encoderPrecision) {
    return AsrModelFiles::hubVariant(version, encoderPrecision);
}

bool AsrModels::modelsExist(const fs::path& folder, AsrModelVersion version,
                            ParakeetEncoderPrecision encoderPrecision) {
    return AsrModelFiles::modelsExist(folder, version, encoderPrecision);
}

bool AsrModels::modelsExist(const fs::path& folder) {
    return AsrModelFiles::modelsExist(folder);
}

// The platform check runs before any file is touched, so an unsupported version throws with the
// cache unchanged, even when force is set. The returned path is the directory as given, not the
// folder that was filled: for "/cache/x" the files go into the version's folder under "/cache",
// yet "/cache/x" comes back. Pass the result to functions that apply repoPath themselves, and do
// not open files in it directly.
fs::path AsrModels::download(const std::optional<fs::path>& directory, bool force,
                             AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision,
                             const DownloadProgressHandler& progressHandler) {
    return AsrModelsDownload::download(directory, force, version, encoderPrecision,
                                       progressHandler);
}

// Returns at once when the file exists, so repeated calls cost no network traffic. targetDir goes
// through repoPath like the other folders, and the file is written atomically, so an interrupted
// write leaves no partial vocabulary that a later call would take for complete.
void AsrModels::ensureVocabularyDownloaded(AsrModelVersion version,
                                           ParakeetEncoderPrecision encoderPrecision,
                                           const fs::path& targetDir) {
    AsrModelsDownload::ensureVocabularyDownloaded(version, encoderPrecision, targetDir);
}

AsrModels AsrModels::load(const fs::path& directory,
                          const std::optional<MLModelConfiguration>& configuration,
                          AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision,
                          std::optional<MLComputeUnits> encoderComputeUnits,
                          const DownloadProgressHandler& progressHandler) {
    return AsrModelsLoading::load(directory, configuration, version, encoderPrecision,
                                  encoderComputeUnits, progressHandler);
}

// The version comes before the configuration here, the reverse of load, so take care when changing
// a call from one to the other. The directory is also used as it is, not exchanged for a sibling
// folder.
AsrModels AsrModels::loadLocal(const fs::path& directory, AsrModelVersion version,
                               const std::optional<MLModelConfiguration>& configuration,
                               ParakeetEncoderPrecision encoderPrecision,
                               std::optional<MLComputeUnits> encoderComputeUnits) {
    return AsrModelsLoading::loadLocal(directory, version, configuration, encoderPrecision,
                                       encoderComputeUnits);
}

// The default folder depends on the version, so the same version must go to both the folder lookup
// and load.
AsrModels AsrModels::loadFromCache(const std::optional<MLModelConfiguration>& configuration,
                                   AsrModelVersion version,
                                   std::optional<MLComputeUnits> encoderComputeUnits,
                                   const DownloadProgressHandler& progressHandler) {
    return load(defaultCacheDirectory(version), configuration, version,
                ParakeetEncoderPrecision::int8, encoderComputeUnits, progressHandler);
}

AsrModels AsrModels::loadWithAutoRecovery(const std::optional<fs::path>& directory,
                                          const std::optional<MLModelConfiguration>& configuration,
                                          std::optional<MLComputeUnits> encoderComputeUnits,
                                          const DownloadProgressHandler& progressHandler) {
    // The argument of value_or is evaluated even when a directory is given, so the default folder
    // is worked out on each call. Version and folder are both fixed to v3, and a directory named
    // after another version is still loaded as v3.
    return load(directory.value_or(defaultCacheDirectory(AsrModelVersion::v3)), configuration,
                AsrModelVersion::v3, ParakeetEncoderPrecision::int8, encoderComputeUnits,
                progressHandler);
}

AsrModels AsrModels::downloadAndLoad(const std::optional<fs::path>& directory,
                                     const std::optional<MLModelConfiguration>& configuration,
                                     AsrModelVersion version,
                                     ParakeetEncoderPrecision encoderPrecision,
                                     std::optional<MLComputeUnits> encoderComputeUnits,
                                     const DownloadProgressHandler& progressHandler) {
    // With force false, a complete set of files is kept and nothing is fetched. The folder
    // returned is the one asked for, so load has to get the same version and precision to arrive
    // at the files just downloaded. Both steps receive the same progress handler, and an exception
    // from the download leaves before load starts.
    const fs::path folder = download(directory, false, version, encoderPrecision, progressHandler);
    return load(folder, configuration, version, encoderPrecision, encoderComputeUnits,
                progressHandler);
}

fs::path AsrModels::defaultCacheDirectory(AsrModelVersion version) {
    return AsrModelFiles::defaultCacheDirectory(version);
}

bool AsrModels::isModelValid(AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision) {
    return AsrModelsLoading::isModelValid(version, encoderPrecision);
}

MLModelConfiguration AsrModels::defaultConfiguration() {
    return AsrModelConfigurations::defaultConfiguration();
}

MLModelConfiguration AsrModels::optimizedConfiguration(bool enableFP16) {
    return AsrModelConfigurations::optimizedConfiguration(enableFP16);
}

platform::ml::MLPredictionOptions AsrModels::optimizedPredictionOptions() {
    return AsrModelConfigurations::optimizedPredictionOptions();
}

}  // namespace sonavex
