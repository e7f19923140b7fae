#include "Sonavex/TTS/Corvina/Assets/CorvinaModelStore.h"

#include <algorithm>
#include <exception>
#include <string>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNamesOtherSynthesizers.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/TTS/Corvina/Assets/CorvinaError.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"

namespace sonavex {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

namespace {

// Refuses the units that put the models on the GPU, naming them.
void checkCorvinaComputeUnits(MLComputeUnits units) {
    switch (units) {
        case MLComputeUnits::cpuOnly:
        case MLComputeUnits::cpuAndNeuralEngine:
            return;
        case MLComputeUnits::cpuAndGPU:
        case MLComputeUnits::all:
            throw CorvinaError::unsupportedComputeUnits(std::string(toString(units)));
    }
    throw CorvinaError::unsupportedComputeUnits("unknown");
}

}  // namespace

CorvinaModelStore::CorvinaModelStore(CorvinaVariant variant, std::optional<fs::path> directory,
                                     MLComputeUnits computeUnits)
    : logger_("CorvinaModelStore"),
      variant_(variant),
      directory_(std::move(directory)),
      computeUnits_(computeUnits) {}

void CorvinaModelStore::loadIfNeeded() {
    executor_.isolated([&] {
        if (textModel_ && acousticModel_ && vocab_) {
            return;
        }
        checkCorvinaComputeUnits(computeUnits_);
        const fs::path folder = ensureModels();
        textModel_ = loadModel(folder, ModelNames::Corvina::textFile);
        acousticModel_ = loadModel(folder, ModelNames::Corvina::acousticFile);
        try {
            vocab_ = RovizeRudVocab::load(folder / ModelNames::Corvina::vocabFile);
        } catch (const std::exception& error) {
            throw CorvinaError::modelFileNotFound(std::string(ModelNames::Corvina::vocabFile) +
                                                  ": " + error.what());
        }
        logger_.info("Corvina " + rawValue(variant_) + " loaded from " + folder.string() + " (" +
                     std::string(toString(computeUnits_)) + ")");
    });
}

CorvinaModelStore::Models CorvinaModelStore::models() {
    return executor_.isolated([&] {
        if (!textModel_ || !acousticModel_) {
            throw CorvinaError::notInitialized();
        }
        return Models{textModel_, acousticModel_};
    });
}

RovizeRudVocab CorvinaModelStore::vocabulary() {
    return executor_.isolated([&] {
        if (!vocab_) {
            throw CorvinaError::notInitialized();
        }
        return *vocab_;
    });
}

void CorvinaModelStore::unload() {
    executor_.isolated([&] {
        textModel_.reset();
        acousticModel_.reset();
        vocab_.reset();
    });
}

fs::path CorvinaModelStore::ensureModels() {
    const fs::path base = directory_ ? *directory_ : TtsCacheDirectory::ensureModels();
    const fs::path folder = base / folderName(repo(variant_));
    const auto& required = ModelNames::Corvina::requiredModels();
    if (std::all_of(required.begin(), required.end(), [&](const std::string& name) {
            return platform::files::fileExists(folder / name);
        })) {
        return folder;
    }
    logger_.info("Downloading Corvina " + rawValue(variant_) +
                 " CoreML models from HuggingFace\u2026");
    executor_.suspendIsolation([&] {
        try {
            ModelHub::download(repo(variant_), base, std::nullopt, {}, DownloadConfig{});
        } catch (const std::exception& error) {
            throw CorvinaError::downloadFailed(error.what());
        }
    });
    return folder;
}

std::shared_ptr<platform::ml::MLModel> CorvinaModelStore::loadModel(
    const fs::path& repoDir, std::string_view fileName) const {
    const fs::path path = repoDir / fileName;
    if (!platform::files::fileExists(path)) {
        throw CorvinaError::modelFileNotFound(std::string(fileName));
    }
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = computeUnits_;
    try {
        return platform::ml::MLModel::load(path, configuration);
    } catch (const std::exception& error) {
        throw CorvinaError::corruptedModel(std::string(fileName), error.what());
    }
}

}  // namespace sonavex
