/*
 * Assembles a recognizer bundle from its separate models and its vocabulary, either through the
 * model hub (load) or from files already in a folder (loadLocal), and can test whether the cached
 * files load at all (isModelValid). Both loaders check platform support first, settle the
 * configuration and the file names, pick compute units for each model, and end with one AsrModels
 * value. A missing required model or vocabulary ends the load with an exception, so a caller never
 * receives a partial bundle; only the encoder and the CTC head may be null in it.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelsLoading.h"

#include <exception>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Errors/Error.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/ASR/Parakeet/AsrModelsError.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelConfigurations.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelFiles.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrPlatformSupport.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrVocabularyFile.h"
#include "Sonavex/ModelNames/ModelNamesParakeet.h"
#include "Sonavex/Shared/Download/DownloadConfig.h"
#include "Sonavex/Shared/Download/ModelHub.h"

namespace sonavex::AsrModelsLoading {

namespace fs = std::filesystem;

namespace {

using AsrModelConfigurations::runningOn;
using platform::ml::MLComputeUnits;
using platform::ml::MLModel;
using platform::ml::MLModelConfiguration;

const std::string preprocessorFile(ModelNames::ASR::preprocessorFile);
const std::string ctcHeadFile(ModelNames::ASR::ctcHeadFile);

// Turns a captured exception into log text, so that a catch-all handler can still say what went
// wrong.
std::string describe(std::exception_ptr error) {
    return platform::Error::from(error).localizedDescription();
}

// Loads the named models of one repository through the hub, each call on its own with the
// hub's recovery, from the cache root that holds the version's folder.
class HubLoader {
  public:
    // The handler is kept by reference and must outlive the loader; here the loader lives only as
    // long as one call of load.
    HubLoader(fs::path hubDirectory, const DownloadProgressHandler& progressHandler)
        : hubDirectory_(std::move(hubDirectory)), progressHandler_(progressHandler) {}

    // The model, or null when the hub returned without it.
    std::shared_ptr<MLModel> load(Repo repository, const std::string& fileName,
                                  MLComputeUnits computeUnits,
                                  const std::optional<std::string>& variant) const {
        auto models = ModelHub::loadModels(repository, {fileName}, hubDirectory_, computeUnits,
                                           variant, DownloadConfig{}, progressHandler_);
        // Looking the file up by name turns a result without it into null instead of an exception,
        // which leaves it to the caller to decide whether the model is required.
        const auto found = models.find(fileName);
        return found == models.end() ? nullptr : found->second;
    }

  private:
    fs::path hubDirectory_;
    const DownloadProgressHandler& progressHandler_;
};

// The fused recognizer's optional CTC head: from its own folder when there is one there,
// otherwise from the CTC recognizer's repository. Never fails: without it the transducer
// still works.
std::shared_ptr<MLModel> loadCtcHead(const fs::path& versionFolder, const HubLoader& hub,
                                     MLComputeUnits computeUnits) {
    const AppLogger& logger = AsrModels::logger();
    const fs::path local = versionFolder / ctcHeadFile;
    if (platform::files::fileExists(local)) {
        // A local head that fails to load does not end the search: the warning is logged and
        // control goes on to the hub attempt below.
        try {
            auto model = MLModel::load(local, runningOn(computeUnits));
            logger.info("[Beta] Loaded CTC head model from local directory");
            return model;
        } catch (...) {
            logger.warning("CTC head model found but failed to load: " + local.string());
        }
    }
    try {
        // This is a different repository from the version's own, so no variant is passed. A null
        // result is handed back without a log line; an exception is logged and becomes null.
        auto model = hub.load(Repo::parakeetCtc110m, ctcHeadFile, computeUnits, std::nullopt);
        if (model) {
            logger.info("[Beta] Loaded CTC head model from HF repo");
        }
        return model;
    } catch (...) {
        logger.warning("CTC head model not available: " + describe(std::current_exception()));
        return nullptr;
    }
}

}  // namespace

// Loads in the order preprocessor, encoder, decoder, joint, CTC head, vocabulary, and throws at
// the first required part that is missing. An exception from the hub itself passes through
// unchanged, except while the optional head is loaded.
AsrModels load(const fs::path& directory, const std::optional<MLModelConfiguration>& configuration,
               AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision,
               std::optional<MLComputeUnits> encoderComputeUnits,
               const DownloadProgressHandler& progressHandler) {
    // Comes first so that an unsupported version is refused before the hub is asked for anything.
    AsrPlatformSupport::check(version);
    const AppLogger& logger = AsrModels::logger();
    logger.info("Loading ASR models from: " + directory.string());
    const MLModelConfiguration modelConfiguration =
        configuration.value_or(AsrModelConfigurations::defaultConfiguration());
    const MLComputeUnits units = modelConfiguration.computeUnits;
    // Only the parent of the given directory counts: the hub gets the cache root, while the head
    // and the vocabulary are read from the version's folder under it.
    const fs::path versionFolder = AsrModelFiles::repoPath(directory, version);
    const HubLoader hub(versionFolder.parent_path(), progressHandler);
    const auto files = AsrModelFiles::fileNames(version, encoderPrecision);
    const auto variant = AsrModelFiles::hubVariant(version, encoderPrecision);
    // With a fused encoder there is no encoder file to load: the preprocessor then runs on the
    // configuration's units, encoderComputeUnits has no effect, and the bundle's encoder stays
    // null.
    const bool splitFrontend = !hasFusedEncoder(version);

    // The split preprocessor is pinned to the CPU: only the encoder's processors are the
    // caller's choice.
    const std::vector<ModelFile> frontEnd =
        splitFrontend ? std::vector<ModelFile>{{preprocessorFile, MLComputeUnits::cpuOnly},
                                               {files.encoder, encoderComputeUnits.value_or(units)}}
                      : std::vector<ModelFile>{{preprocessorFile, units}};
    // Holds only the models that really arrived. Reading a missing name with the index operator
    // below yields a null pointer, which the checks after the loop turn into an error.
    std::map<std::string, std::shared_ptr<MLModel>> frontEndModels;
    for (const auto& modelFile : frontEnd) {
        if (auto model =
                hub.load(repo(version), modelFile.fileName, modelFile.computeUnits, variant)) {
            frontEndModels[modelFile.fileName] = std::move(model);
            logger.info("Loaded " + modelFile.fileName +
                        " with compute units: " + std::string(toString(modelFile.computeUnits)));
        }
    }
    const auto preprocessor = frontEndModels[preprocessorFile];
    if (!preprocessor) {
        throw AsrModelsError::loadingFailed("Failed to load preprocessor model");
    }
    const auto encoder = splitFrontend ? frontEndModels[files.encoder] : nullptr;
    if (splitFrontend && !encoder) {
        throw AsrModelsError::loadingFailed(
            "Failed to load encoder model (required for split frontend)");
    }

    // The decoder and the joint use the configuration's units even when the caller chose other
    // units for the encoder.
    auto decoder = hub.load(repo(version), files.decoder, units, variant);
    if (!decoder) {
        throw AsrModelsError::loadingFailed("Failed to load decoder model");
    }
    auto joint = hub.load(repo(version), files.joint, units, variant);
    if (!joint) {
        throw AsrModelsError::loadingFailed(
            "Failed to load joint model " + files.joint +
            (isV3Family(version)
                 ? " (required for v3; delete the models directory to force a fresh download)"
                 : ""));
    }
    logger.info("Loaded " + files.joint);

    // Only tdtCtc110m looks for a head; other versions carry null. Its absence is not an error,
    // since loadCtcHead catches its own failures.
    auto ctcHead =
        version == AsrModelVersion::tdtCtc110m ? loadCtcHead(versionFolder, hub, units) : nullptr;
    // Read after the hub calls. A missing or malformed file throws here, even though the models
    // have already loaded.
    auto vocabulary = readAsrVocabulary(versionFolder / files.vocabulary);
    logger.info("Successfully loaded all ASR models with optimized compute units");
    return {encoder,
            preprocessor,
            std::move(decoder),
            std::move(joint),
            std::move(ctcHead),
            modelConfiguration,
            std::move(vocabulary),
            version};
}

// Reads from the given directory as it stands, not from a version folder beside it as load does.
// Nothing is fetched, so an absent required file is an error at once.
AsrModels loadLocal(const fs::path& directory, AsrModelVersion version,
                    const std::optional<MLModelConfiguration>& configuration,
                    ParakeetEncoderPrecision encoderPrecision,
                    std::optional<MLComputeUnits> encoderComputeUnits) {
    AsrPlatformSupport::check(version);
    const MLModelConfiguration modelConfiguration =
        configuration.value_or(AsrModelConfigurations::defaultConfiguration());
    const MLComputeUnits units = modelConfiguration.computeUnits;
    const auto files = AsrModelFiles::fileNames(version, encoderPrecision);

    // Checked before any model loads: the decoder emits every id below the blank id, and
    // a gap would turn decoded tokens into nothing.
    auto vocabulary = readAsrVocabulary(directory / files.vocabulary);
    // With a blank id of 4, for example, ids 0, 1, 2 and 3 must all be present. Entries at or
    // above the blank id are neither required nor refused.
    for (int id = 0; id < blankId(version); ++id) {
        if (!vocabulary.contains(id)) {
            throw AsrModelsError::loadingFailed(
                "Local vocabulary must contain every token before the blank ID");
        }
    }

    // Tells an absent file (modelNotFound, with its path) from one that is there but does not
    // load, whose error comes from the runtime. It also carries over the configuration's
    // low-precision setting along with the units.
    const auto loadFile = [&](const std::string& name, MLComputeUnits computeUnits) {
        const fs::path path = directory / name;
        if (!platform::files::fileExists(path)) {
            throw AsrModelsError::modelNotFound(name, path);
        }
        return MLModel::load(
            path, runningOn(computeUnits, modelConfiguration.allowLowPrecisionAccumulationOnGPU));
    };
    const bool fused = hasFusedEncoder(version);
    auto encoder = fused ? nullptr : loadFile(files.encoder, encoderComputeUnits.value_or(units));
    // The head is optional only in being absent: once the file exists, a load error reaches the
    // caller, unlike in loadCtcHead. Its presence in the folder decides, not the version.
    auto ctcHead = platform::files::fileExists(directory / ctcHeadFile)
                       ? loadFile(ctcHeadFile, units)
                       : nullptr;
    // Same split as in load: on the CPU when the encoder is a model of its own, on the
    // configuration's units when it is fused.
    auto preprocessor = loadFile(preprocessorFile, fused ? units : MLComputeUnits::cpuOnly);
    auto decoder = loadFile(files.decoder, units);
    auto joint = loadFile(files.joint, units);
    return {std::move(encoder), std::move(preprocessor), std::move(decoder),    std::move(joint),
            std::move(ctcHead), modelConfiguration,      std::move(vocabulary), version};
}

// Looks for the files first and loads them only if they exist, so a missing download is reported
// as such and not as a load failure.
bool isModelValid(AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision) {
    const AppLogger& logger = AsrModels::logger();
    const fs::path folder = AsrModelFiles::defaultCacheDirectory(version);
    if (!AsrModelFiles::modelsExist(folder, version, encoderPrecision)) {
        logger.info("Model validation failed: model files not found");
        return false;
    }
    const auto files = AsrModelFiles::fileNames(version, encoderPrecision);
    // The labels serve the log only. The optional CTC head is not on the list, so a damaged head
    // does not make the version invalid.
    std::vector<std::pair<std::string, std::string>> checks = {{"Preprocessor", preprocessorFile}};
    if (!hasFusedEncoder(version)) {
        checks.emplace_back("Encoder", files.encoder);
    }
    checks.emplace_back("Decoder", files.decoder);
    checks.emplace_back("Joint", files.joint);

    const fs::path versionFolder = AsrModelFiles::repoPath(folder, version);
    const MLModelConfiguration cpuOnly = runningOn(MLComputeUnits::cpuOnly);
    // Each model is loaded and dropped again at once; the first that throws ends the check, and
    // its label tells which one it was.
    for (const auto& [label, file] : checks) {
        try {
            MLModel::load(versionFolder / file, cpuOnly);
        } catch (...) {
            logger.error("Model validation failed: " + label + " - " +
                         describe(std::current_exception()));
            return false;
        }
    }
    return true;
}

}  // namespace sonavex::AsrModelsLoading
