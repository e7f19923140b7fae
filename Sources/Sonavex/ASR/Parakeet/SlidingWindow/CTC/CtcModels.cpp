/*
 * Gets a CTC model pair and its vocabulary from disk into a CtcModels value. There are two routes:
 * download and load go through the model hub, which may fetch files, while loadDirect opens a
 * folder as it is and compiles a model that will not load. Both routes use the same default
 * configuration and end in loadVocabulary, and an error on the way leaves no half-filled value
 * behind.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModels.h"

#include <array>
#include <string_view>
#include <utility>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Text/NumberParsing.h"
#include "Sonavex/ASR/Parakeet/AsrModelsError.h"
#include "Sonavex/ModelNames/ModelNames.h"
#include "Sonavex/ModelNames/ModelNamesParakeet.h"
#include "Sonavex/Shared/CompiledModelLoading.h"
#include "Sonavex/Shared/Download/DownloadConfig.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/FolderPaths.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace sonavex {

namespace fs = std::filesystem;

namespace {

using platform::ml::MLComputeUnits;
using platform::ml::MLModel;
using platform::ml::MLModelConfiguration;

// These strings must stay above `modelFiles`, which copies them: objects at this level are
// initialized in the order of their definition within the file.
const std::string melSpectrogramFile(ModelNames::CTC::melSpectrogramPath);
const std::string audioEncoderFile(ModelNames::CTC::audioEncoderPath);
const std::string vocabularyFile(ModelNames::CTC::vocabularyPath);

// The order in which both models are fetched and loaded.
const std::array<std::pair<std::string, std::string_view>, 2> modelFiles = {{
    {melSpectrogramFile, ModelNames::CTC::melSpectrogram},
    {audioEncoderFile, ModelNames::CTC::audioEncoder},
}};

}  // namespace

const AppLogger& CtcModels::logger() {
    static const AppLogger modelsLogger("CtcModels");
    return modelsLogger;
}

fs::path CtcModels::download(const std::optional<fs::path>& to, CtcModelVariant variant,
                             bool force) {
    // A trailing separator has to go before parent_path is taken: the parent of "models/x/" is
    // "models/x", not "models", and the hub would then work one level too deep.
    const fs::path target = withoutTrailingSeparator(to.value_or(defaultCacheDirectory(variant)));
    const std::string display(displayName(variant));
    logger().info("Preparing CTC models (" + display + ") at: " + target.string());
    const fs::path root = target.parent_path();

    // The early return rests on the presence of files alone, so a model that is there but will not
    // load comes to light only in load.
    if (force) {
        platform::files::removeItemIfPresent(target);
    } else if (modelsExist(target)) {
        logger().info("CTC models already present at: " + target.string());
        return target;
    }

    // One hub call per model, so an error with the first ends the download before the second is
    // asked for.
    for (const auto& [file, name] : modelFiles) {
        // The hub fetches what the cache lacks and loads the model to prove the files; the
        // model itself is not kept.
        ModelHub::loadModels(repo(variant), {file}, root, MLComputeUnits::cpuAndNeuralEngine,
                             std::nullopt, DownloadConfig{}, {});
    }
    logger().info("Successfully downloaded CTC models (" + display + ")");
    return target;
}

CtcModels CtcModels::load(const fs::path& from, CtcModelVariant variant) {
    const fs::path folder = withoutTrailingSeparator(from);
    const std::string display(displayName(variant));
    logger().info("Loading CTC models (" + display + ") from: " + folder.string());
    const MLModelConfiguration configuration = defaultConfiguration();

    // The hub's result is looked up by the same file names that are passed in here. Of the
    // configuration only the compute units reach the hub, whereas loadDirect hands over the whole
    // of it.
    auto models = ModelHub::loadModels(repo(variant), {melSpectrogramFile, audioEncoderFile},
                                       folder.parent_path(), configuration.computeUnits,
                                       std::nullopt, DownloadConfig{}, {});
    const auto melSpectrogram = models.find(melSpectrogramFile);
    const auto encoder = models.find(audioEncoderFile);
    // An entry with a null model counts as missing too. Each iterator is compared with the end
    // before it is dereferenced, so the order of these tests matters.
    if (melSpectrogram == models.end() || !melSpectrogram->second || encoder == models.end() ||
        !encoder->second) {
        throw AsrModelsError::loadingFailed(
            "Failed to load CTC MelSpectrogram or AudioEncoder models");
    }

    // Read only after the hub has run, because on an empty cache the folder may not exist before
    // that.
    auto vocabulary = loadVocabulary(folder);
    logger().info("Successfully loaded CTC models (" + display + ") and vocabulary");
    // The values follow the order of the struct's members. `tokenizerFolder` is left out and stays
    // empty, which stands for the variant's own folder.
    return {melSpectrogram->second, encoder->second, configuration, std::move(vocabulary), variant};
}

CtcModels CtcModels::downloadAndLoad(const std::optional<fs::path>& to, CtcModelVariant variant) {
    // When files had to be fetched, the models are loaded twice, once by download as a proof and
    // once here to be kept; with a filled cache only the second load happens.
    return load(download(to, variant, false), variant);
}

CtcModels CtcModels::loadDirect(const fs::path& from, CtcModelVariant variant) {
    logger().info("Loading CTC models directly from: " + from.string());
    const MLModelConfiguration configuration = defaultConfiguration();

    // The entries start as null, and a null entry after the attempt below is the sign that the
    // model must be compiled.
    std::array<std::shared_ptr<MLModel>, modelFiles.size()> loaded;
    for (std::size_t i = 0; i < modelFiles.size(); ++i) {
        const auto& [file, name] = modelFiles[i];
        const fs::path path = from / file;
        // Tested before loading, so that a missing model is reported as such and does not end up
        // as a compilation error.
        if (!platform::files::fileExists(path)) {
            throw AsrModelsError::modelNotFound(std::string(name), path);
        }
        try {
            loaded[i] = MLModel::load(path, configuration);
        } catch (...) {
            // Only the compilation's errors are worth reporting from here on.
            logger().info("Direct load failed, attempting compilation...");
        }
        if (loaded[i]) {
            logger().info("Loaded " + std::string(name) + " directly from: " + path.string());
        } else {
            // This stands outside the try block, so an error from here reaches the caller.
            loaded[i] = compileAndLoad(path, configuration);
        }
    }
    logger().info("CTC models loaded with computeUnits: " +
                  std::string(platform::ml::toString(configuration.computeUnits)));

    auto vocabulary = loadVocabulary(from);
    logger().info("Successfully loaded CTC models directly (" + std::to_string(vocabulary.size()) +
                  " vocab tokens)");
    // Index 0 is the mel spectrogram and index 1 the encoder only because `modelFiles` lists them
    // so. Both have the same type, so reordering that table would swap them without a compile
    // error.
    return {loaded[0], loaded[1], configuration, std::move(vocabulary), variant};
}

fs::path CtcModels::defaultCacheDirectory(CtcModelVariant variant) {
    return MLModelConfigurationUtils::defaultModelsDirectory(repo(variant));
}

bool CtcModels::modelsExist(const fs::path& folder) {
    for (const auto& name : ModelNames::CTC::requiredModels()) {
        if (!platform::files::fileExists(folder / name)) {
            return false;
        }
    }
    return platform::files::fileExists(folder / vocabularyFile);
}

MLModelConfiguration CtcModels::defaultConfiguration() {
    return MLModelConfigurationUtils::defaultConfiguration(MLComputeUnits::cpuAndNeuralEngine);
}

CtcVocabulary CtcModels::loadVocabulary(const fs::path& folder) {
    const fs::path file = folder / vocabularyFile;
    if (!platform::files::fileExists(file)) {
        throw AsrModelsError::modelNotFound(vocabularyFile, file);
    }
    // Sorted keys: a vocabulary of many entries parses without searching its keys linearly.
    const auto json = platform::json::Value::parse(platform::files::readContents(file));

    CtcVocabulary vocabulary;
    // All values are checked before any is stored, so one wrong value empties the whole result:
    // {"0": "a", "1": 5} gives no entries rather than one.
    bool allTexts = json.is_object();
    for (auto entry = json.begin(); allTexts && entry != json.end(); ++entry) {
        allTexts = entry->is_string();
    }
    if (allTexts) {
        for (const auto& [key, text] : json.items()) {
            if (const auto id = platform::text::wholeNumberAllowingPlus<std::int64_t>(key)) {
                // emplace leaves an id that is already present alone. Keys come in sorted order,
                // so "07" is met before "7" and its text stays under id 7.
                vocabulary.emplace(*id, text.get<std::string>());
            }
        }
    }
    logger().info("Loaded CTC vocabulary with " + std::to_string(vocabulary.size()) +
                  " tokens from " + file.string());
    return vocabulary;
}

}  // namespace sonavex
