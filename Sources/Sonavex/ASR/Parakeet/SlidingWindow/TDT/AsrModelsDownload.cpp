// Whether a transducer version's files are in the model cache, and bringing them there
// through the model hub, with the vocabulary fetched on its own when the download left none.

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/Net/URL.h"
#include "Platform/Text/CaseMapping.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "Sonavex/ModelNamesParakeet.h"
#include "Sonavex/ModelRegistry.h"
#include "Sonavex/Shared/Download/DownloadConfig.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace sonavex {

namespace fs = std::filesystem;

namespace {

using platform::ml::MLComputeUnits;

// The order in which the hub fetches (and loads) the version's models. The split
// preprocessor runs on the CPU; everything else on the CPU and Neural Engine.
std::vector<ModelFile> modelDownloads(AsrModelVersion version,
                                      ParakeetEncoderPrecision encoderPrecision) {
    const auto files = AsrModels::getModelFileNames(version, encoderPrecision);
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

// The version whose cache folder the path names, the first of the search order that it
// contains; v3 when it names none.
AsrModelVersion versionNamedIn(const fs::path& folder) {
    static constexpr AsrModelVersion searchOrder[] = {
        AsrModelVersion::tdtCtc110m, AsrModelVersion::v2,    AsrModelVersion::v3,
        AsrModelVersion::vellix,     AsrModelVersion::ultra, AsrModelVersion::quorin2,
        AsrModelVersion::tdtJa,
    };
    const std::string path = platform::text::lowercasedASCII(folder.string());
    for (const auto version : searchOrder) {
        if (path.find(platform::text::lowercasedASCII(cacheFolderName(version))) !=
            std::string::npos) {
            return version;
        }
    }
    return AsrModelVersion::v3;
}

}  // namespace

std::optional<std::string> AsrModels::hubVariant(AsrModelVersion version,
                                                 ParakeetEncoderPrecision encoderPrecision) {
    if (version != AsrModelVersion::v3) {
        return std::nullopt;
    }
    return std::string(toString(encoderPrecision));
}

bool AsrModels::modelsExist(const fs::path& folder, AsrModelVersion version,
                            ParakeetEncoderPrecision encoderPrecision) {
    const fs::path versionFolder = repoPath(folder, version);
    const auto required = getRequiredModels(version, encoderPrecision);
    return std::all_of(required.begin(), required.end(),
                       [&](const std::string& name) {
                           return platform::files::fileExists(versionFolder / name);
                       }) &&
           platform::files::fileExists(versionFolder /
                                       getModelFileNames(version, encoderPrecision).vocabulary);
}

bool AsrModels::modelsExist(const fs::path& folder) {
    return modelsExist(folder, versionNamedIn(folder), ParakeetEncoderPrecision::int8);
}

fs::path AsrModels::download(const std::optional<fs::path>& directory, bool force,
                             AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision,
                             const DownloadProgressHandler& progressHandler) {
    checkPlatformSupport(version);
    const fs::path target =
        directory.value_or(MLModelConfigurationUtils::defaultModelsDirectory(repo(version)));
    logger().info("Downloading ASR models to: " + target.string());
    const fs::path versionFolder = repoPath(target, version);
    if (force) {
        // The folder the download fills, which is the target itself unless the target is
        // named otherwise: removing a folder of another name would force nothing and could
        // delete what is not a model cache at all.
        platform::files::removeItemIfPresent(versionFolder);
    } else if (modelsExist(target, version, encoderPrecision)) {
        logger().info("ASR models already present at: " + target.string());
        return target;
    }

    const fs::path hubDirectory = versionFolder.parent_path();
    for (const auto& download : modelDownloads(version, encoderPrecision)) {
        // The hub downloads what the cache folder lacks and loads the model to prove it;
        // the loaded model itself is not needed here.
        ModelHub::loadModels(repo(version), {download.fileName}, hubDirectory,
                             download.computeUnits, hubVariant(version, encoderPrecision),
                             DownloadConfig{}, progressHandler);
    }
    ensureVocabularyDownloaded(version, encoderPrecision, target);
    logger().info("Successfully downloaded ASR models");
    return target;
}

void AsrModels::ensureVocabularyDownloaded(AsrModelVersion version,
                                           ParakeetEncoderPrecision encoderPrecision,
                                           const fs::path& targetDir) {
    const std::string name = getModelFileNames(version, encoderPrecision).vocabulary;
    const fs::path file = repoPath(targetDir, version) / name;
    if (platform::files::fileExists(file)) {
        return;
    }
    logger().info("Vocabulary " + name + " missing after model download; fetching directly");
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
    logger().info("Downloaded vocabulary " + name + " (" + std::to_string(body.size() / 1024) +
                  " KB)");
}

}  // namespace sonavex
