/*
 * Fetches and loads the model families set out by a ParakeetLanguageModelDescription, so
 * differences between families are data rather than code. Both load and download build a list of
 * file names, with the encoder form and optional joint chosen from the description, and pass it to
 * ModelHub::loadModels. load then picks each model out by name, reads the vocabulary and fills the
 * bundle, while download keeps just the files. The hub works in the parent of the model folder.
 */
#include "Sonavex/ASR/Parakeet/ParakeetLanguageModels.h"

#include <utility>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Text/NumberParsing.h"
#include "Sonavex/ASR/Parakeet/AsrModelsError.h"
#include "Sonavex/Shared/Download/DownloadConfig.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/FolderPaths.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace sonavex {

namespace fs = std::filesystem;

namespace {

using platform::ml::MLComputeUnits;
using platform::ml::MLModelConfiguration;
using Description = ParakeetLanguageModelDescription;
using Vocabulary = ParakeetLanguageModelBundle::Vocabulary;

// The name a missing vocabulary is reported under, whatever the family calls its file.
constexpr const char* vocabularyErrorName = "vocab.json";

AppLogger loggerOf(const Description& description) {
    return AppLogger(description.loggerCategory);
}

// The encoder file a request loads: the int8 form when asked for, else the fp32 form, which
// is the int8 file again when the family names no other.
const std::string& chosenEncoder(const Description& description, bool useInt8Encoder) {
    // All three conditions must hold for the fp32 file. A family that does not support int8 gets
    // encoderFile even if it names an fp32 file. The returned reference points into the
    // description, which must outlive it.
    if (description.supportsInt8Encoder && !useInt8Encoder && description.fp32EncoderFile) {
        return *description.fp32EncoderFile;
    }
    return description.encoderFile;
}

// What the log calls the encoder loaded: the form asked for, even when the family falls back
// to its one file for fp32.
std::string encoderLabel(const Description& description, bool useInt8Encoder) {
    if (!description.supportsInt8Encoder) {
        return "default";
    }
    return useInt8Encoder ? "int8" : "fp32";
}

// Works for arrays and objects alike, because the iterator yields the value in both cases. An
// empty container passes, so "[]" or "{}" gives an empty vocabulary and no error.
bool allTexts(const platform::json::Value& json) {
    for (auto element = json.begin(); element != json.end(); ++element) {
        if (!element->is_string()) {
            return false;
        }
    }
    return true;
}

// Accepts two layouts: an array whose positions are the ids, or an object whose keys are the ids
// written as text. Other content, including a single value that is not a string, is refused as a
// whole.
Vocabulary loadVocabulary(const Description& description, const fs::path& folder) {
    const fs::path file = folder / description.vocabularyFile;
    if (!platform::files::fileExists(file)) {
        throw AsrModelsError::modelNotFound(vocabularyErrorName, file);
    }
    const std::string contents = platform::files::readContents(file);

    std::optional<platform::json::Value> json;
    try {
        json = platform::json::Value::parse(contents);
    } catch (const platform::json::Error&) {
        // Reported below as a file of the wrong shape: what the parser disliked is no help to
        // anyone holding a model folder.
    }
    Vocabulary vocabulary;
    if (json && json->is_array() && allTexts(*json)) {
        // Ids follow array order from zero: ["a", "b"] becomes 0 for "a" and 1 for "b".
        std::int64_t id = 0;
        for (const auto& text : *json) {
            vocabulary.emplace(id++, text.get<std::string>());
        }
    } else if (json && json->is_object() && allTexts(*json)) {
        for (const auto& [key, text] : json->items()) {
            // Keys that are not whole numbers are skipped without an error, so the token count
            // logged below can be smaller than the object. If two keys read as the same number,
            // emplace keeps the first.
            if (const auto id = platform::text::wholeNumberAllowingPlus<std::int64_t>(key)) {
                vocabulary.emplace(*id, text.get<std::string>());
            }
        }
    } else {
        throw AsrModelsError::loadingFailed(
            "Failed to parse vocab.json - expected array or dictionary format");
    }
    loggerOf(description)
        .info("Loaded " + description.displayName + " vocabulary with " +
              std::to_string(vocabulary.size()) + " tokens from " + file.string());
    return vocabulary;
}

}  // namespace

ParakeetLanguageModelBundle ParakeetLanguageModelBundle::load(
    const Description& description, const fs::path& from, bool useInt8Encoder,
    const std::optional<MLModelConfiguration>& configuration,
    const DownloadProgressHandler& progressHandler) {
    // The parent path is used as the hub's root below. For "models/x/" std::filesystem gives the
    // parent "models/x", not "models", so a trailing separator has to go first.
    const fs::path folder = withoutTrailingSeparator(from);
    const AppLogger logger = loggerOf(description);
    logger.info("Loading " + description.displayName + " models from: " + folder.string());
    // The hub receives its computeUnits; the whole configuration is recorded in the bundle at the
    // end.
    const MLModelConfiguration used = configuration.value_or(defaultConfiguration());

    const std::string& encoderFile = chosenEncoder(description, useInt8Encoder);
    std::vector<std::string> names = {description.preprocessorFile, encoderFile,
                                      description.decoderFile};
    if (description.jointFile) {
        names.push_back(*description.jointFile);
    }
    auto models =
        ModelHub::loadModels(description.repo, names, folder.parent_path(), used.computeUnits,
                             std::nullopt, DownloadConfig{}, progressHandler);
    // A name missing from the hub's result becomes a null pointer, so that the checks below can
    // report it in the family's own terms.
    const auto model = [&](const std::string& name) {
        const auto found = models.find(name);
        return found == models.end() ? nullptr : found->second;
    };

    ParakeetLanguageModelBundle bundle;
    bundle.preprocessor = model(description.preprocessorFile);
    bundle.encoder = model(encoderFile);
    bundle.decoder = model(description.decoderFile);
    if (!bundle.preprocessor || !bundle.encoder || !bundle.decoder) {
        throw AsrModelsError::loadingFailed("Failed to load " + description.displayName +
                                            " models (preprocessor, encoder, or decoder missing)");
    }
    // Families without a separate joint leave bundle.joint null, and that is not an error. Once
    // the description names a joint file, its absence is.
    if (description.jointFile) {
        bundle.joint = model(*description.jointFile);
        if (!bundle.joint) {
            throw AsrModelsError::loadingFailed("Failed to load " + description.displayName +
                                                " joint model");
        }
    }
    logger.info("Loaded preprocessor, encoder (" + encoderLabel(description, useInt8Encoder) +
                "), decoder" + (bundle.joint ? ", and joint" : ""));

    // Read after the models have loaded, so a missing or malformed vocabulary still fails the
    // whole call.
    bundle.vocabulary = loadVocabulary(description, folder);
    logger.info("Successfully loaded " + description.displayName + " models with " +
                std::to_string(bundle.vocabulary.size()) + " tokens");
    bundle.configuration = used;
    bundle.blankId = description.blankId;
    return bundle;
}

fs::path ParakeetLanguageModelBundle::download(const Description& description,
                                               const std::optional<fs::path>& to,
                                               bool useInt8Encoder, bool downloadBothEncoders,
                                               bool force,
                                               const DownloadProgressHandler& progressHandler) {
    const fs::path target =
        withoutTrailingSeparator(to.value_or(defaultCacheDirectory(description)));
    const AppLogger logger = loggerOf(description);
    logger.info("Preparing " + description.displayName + " models at: " + target.string());
    const fs::path root = target.parent_path();

    // Forcing removes the whole folder, vocabulary included, so that no old file is reused.
    // Otherwise a folder that modelsExist accepts is returned without calling the hub.
    if (force) {
        platform::files::removeItemIfPresent(target);
    } else if (modelsExist(description, target)) {
        logger.info(description.displayName + " models already present at: " + target.string());
        return target;
    }

    std::vector<std::string> names = {description.preprocessorFile, description.decoderFile};
    if (description.supportsInt8Encoder) {
        names.push_back(chosenEncoder(description, useInt8Encoder));
        // Adds the form not chosen above. With int8 requested the list gets encoderFile and then
        // the fp32 file; with fp32 requested, the reverse. Without an fp32 name there is one form,
        // and it is not listed twice.
        if (downloadBothEncoders && description.fp32EncoderFile) {
            names.push_back(useInt8Encoder ? *description.fp32EncoderFile
                                           : description.encoderFile);
        }
    } else {
        names.push_back(description.encoderFile);
    }
    if (description.jointFile) {
        names.push_back(*description.jointFile);
    }
    // The hub fetches what the cache lacks and loads the models to prove the files; the models
    // themselves are not kept.
    ModelHub::loadModels(description.repo, names, root, MLComputeUnits::cpuAndNeuralEngine,
                         std::nullopt, DownloadConfig{}, progressHandler);
    logger.info("Successfully downloaded " + description.displayName + " models");
    return target;
}

// Tests presence alone and loads nothing. The vocabulary is required along with the models, so a
// folder lacking it is not complete and download goes on to the hub.
bool ParakeetLanguageModelBundle::modelsExist(const Description& description,
                                              const fs::path& folder) {
    std::vector<std::string> files = {description.preprocessorFile, description.decoderFile};
    if (description.supportsInt8Encoder && description.fp32EncoderFile) {
        // Either form will do.
        if (!platform::files::fileExists(folder / description.encoderFile) &&
            !platform::files::fileExists(folder / *description.fp32EncoderFile)) {
            return false;
        }
    } else {
        // Reached when the family has a single usable encoder file, which is then as mandatory as
        // the others.
        files.push_back(description.encoderFile);
    }
    if (description.jointFile) {
        files.push_back(*description.jointFile);
    }
    for (const std::string& file : files) {
        if (!platform::files::fileExists(folder / file)) {
            return false;
        }
    }
    return platform::files::fileExists(folder / description.vocabularyFile);
}

fs::path ParakeetLanguageModelBundle::defaultCacheDirectory(const Description& description) {
    return MLModelConfigurationUtils::defaultModelsDirectory(description.repo);
}

MLModelConfiguration ParakeetLanguageModelBundle::defaultConfiguration() {
    // The same compute units download uses for its trial load.
    return MLModelConfigurationUtils::defaultConfiguration(MLComputeUnits::cpuAndNeuralEngine);
}

}  // namespace sonavex
