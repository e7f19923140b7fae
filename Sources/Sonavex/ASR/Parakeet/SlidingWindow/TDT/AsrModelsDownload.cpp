#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelsDownload.h"

#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/Net/URL.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelFiles.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrPlatformSupport.h"
#include "Sonavex/ModelNames/ModelNamesParakeet.h"
#include "Sonavex/Shared/Download/DownloadConfig.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/Download/ModelRegistry.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace sonavex::AsrModelsDownload {

namespace fs = std::filesystem;

namespace {

using platform::ml::MLComputeUnits;

// The order in which the hub fetches (and loads) the version's models. The split
// preprocessor runs on the CPU; everything else on the CPU and Neural Engine.
std::vector<ModelFile> modelDownloads(AsrModelVersion version,
                                      ParakeetEncoderPrecision encoderPrecision) {
    const auto files = AsrModelFiles::fileNames(version, encoderPrecision);
    const std::string preprocessor(ModelNames::ASR::preprocessorFile);
    constexpr auto neuralEngine = MLComputeUnits::cpuAndNeuralEngine;
    if (hasFusedEncoder(version)) {
        return {{preprocessor, neuralEngine},
                {files.decoder, neuralEngine},
                {files.joint, neuralEngine}};
    }
    return {{preprocessor, MLComputeUnits::cpuOnly},
            {files.encoder, neuralEngine},
            {files.decoder, neuralEngine},
            {files.joint, neuralEngine}};
}

}  // namespace

fs::path download(const std::optional<fs::path>& directory, bool force, AsrModelVersion version,
                  ParakeetEncoderPrecision encoderPrecision,
                  const DownloadProgressHandler& progressHandler) {
    AsrPlatformSupport::check(version);
    const AppLogger& logger = AsrModels::logger();
    const fs::path target =
        directory.value_or(MLModelConfigurationUtils::defaultModelsDirectory(repo(version)));
    logger.info("Downloading ASR models to: " + target.string());
    const fs::path versionFolder = AsrModelFiles::repoPath(target, version);
    if (force) {
        // The folder the download fills, which is the target itself unless the target is
        // named otherwise: removing a folder of another name would force nothing and could
        // delete what is not a model cache at all.
        platform::files::removeItemIfPresent(versionFolder);
    } else if (AsrModelFiles::modelsExist(target, version, encoderPrecision)) {
        logger.info("ASR models already present at: " + target.string());
        return target;
    }

    const fs::path hubDirectory = versionFolder.parent_path();
    for (const auto& model : modelDownloads(version, encoderPrecision)) {
        // The hub downloads what the cache folder lacks and loads the model to prove it;
        // the loaded model itself is not needed here.
        ModelHub::loadModels(repo(version), {model.fileName}, hubDirectory, model.computeUnits,
                             AsrModelFiles::hubVariant(version, encoderPrecision), DownloadConfig{},
                             progressHandler);
    }
    ensureVocabularyDownloaded(version, encoderPrecision, target);
    logger.info("Successfully downloaded ASR models");
    return target;
}

void ensureVocabularyDownloaded(AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision,
                                const fs::path& targetDir) {
    const AppLogger& logger = AsrModels::logger();
    const std::string name = AsrModelFiles::fileNames(version, encoderPrecision).vocabulary;
    const fs::path file = AsrModelFiles::repoPath(targetDir, version) / name;
    if (platform::files::fileExists(file)) {
        return;
    }
    logger.info("Vocabulary " + name + " missing after model download; fetching directly");
    // The vocabulary does not change between model revisions, so it always comes from "main".
    const std::string address = ModelRegistry::baseURL() + "/" +
                                ModelRegistry::mapRepoPath(remotePath(repo(version))) +
                                "/resolve/main/" + name;
    const auto url = platform::net::URL::parse(address);
    if (!url) {
        throw ModelRegistry::Error::invalidURL(address);
    }
    const std::string body = ModelHub::fetchFile(*url, name, 4, 1.0);
    platform::files::createDirectory(file.parent_path(), true);
    platform::files::writeAtomically(file, body);
    logger.info("Downloaded vocabulary " + name + " (" + std::to_string(body.size() / 1024) +
                " KB)");
}

}  // namespace sonavex::AsrModelsDownload
