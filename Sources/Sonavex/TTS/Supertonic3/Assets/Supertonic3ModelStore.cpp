#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3ModelStore.h"

#include <algorithm>
#include <exception>

#include "Platform/Files/FileManager.h"
#include "Platform/Text/NumberFormatting.h"
#include "Platform/Time/ElapsedTime.h"
#include "Sonavex/ModelNamesSupertonic3.h"
#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3ResourceDownloader.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Error.h"

namespace sonavex {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLModel;
namespace names = ModelNames::Supertonic3;

Supertonic3ModelStore::Supertonic3ModelStore(std::optional<fs::path> directory,
                                             MLComputeUnits computeUnits,
                                             Supertonic3VectorEstimator vectorEstimator)
    : logger_("Supertonic3ModelStore"),
      directory_(std::move(directory)),
      computeUnits_(computeUnits),
      veOption_(vectorEstimator) {}

Supertonic3Config Supertonic3ModelStore::config() {
    return executor_.isolated([&] { return config_; });
}

bool Supertonic3ModelStore::isLoaded() const {
    return textEncoderModel_ && durationPredictorModel_ && vocoderModel_ &&
           (veOption_.isAneBucketed() || vectorEstimatorModel_);
}

void Supertonic3ModelStore::loadIfNeeded() {
    executor_.isolated([&] {
        if (isLoaded()) {
            return;
        }
        const auto variant = veOption_.downloadVariant();
        const fs::path folder = executor_.suspendIsolation(
            [&] { return Supertonic3ResourceDownloader::ensureModels(directory_, variant); });
        repoDirectory_ = folder;
        readConfig(folder);

        logger_.info("Loading Supertonic-3 CoreML models from " + folder.string() + "\u2026");
        const auto start = platform::time::now();
        textEncoderModel_ = loadModel(folder, std::string(names::textEncoderFile), computeUnits_);
        durationPredictorModel_ =
            loadModel(folder, std::string(names::durationPredictorFile), computeUnits_);
        vocoderModel_ = loadModel(folder, std::string(names::vocoderFile), computeUnits_);
        if (veOption_.isFp16Dynamic()) {
            vectorEstimatorModel_ = loadModel(folder, names::vectorEstimatorFile(), computeUnits_);
        } else if (veOption_.isDynamic()) {
            vectorEstimatorModel_ =
                loadModel(folder, names::vectorEstimatorFile(rawValue(*veOption_.quantization())),
                          dynamicEstimatorUnits());
        }
        logger_.info("Supertonic-3 models loaded in " +
                     platform::text::fixedDecimal(platform::time::secondsSince(start), 2) + "s");
    });
}

void Supertonic3ModelStore::readConfig(const fs::path& folder) {
    const fs::path file = folder / names::configFile;
    config_ = Supertonic3Config::defaults();
    if (!platform::files::fileExists(file)) {
        return;
    }
    try {
        config_ = Supertonic3Config::decode(platform::files::readContents(file));
    } catch (const std::exception& error) {
        logger_.warning(std::string("Failed to decode tts.json (") + error.what() +
                        "); using compile-time defaults");
    }
}

std::shared_ptr<MLModel> Supertonic3ModelStore::textEncoder() {
    return executor_.isolated([&] {
        if (!textEncoderModel_) {
            throw Supertonic3Error::notInitialized();
        }
        return textEncoderModel_;
    });
}

std::shared_ptr<MLModel> Supertonic3ModelStore::durationPredictor() {
    return executor_.isolated([&] {
        if (!durationPredictorModel_) {
            throw Supertonic3Error::notInitialized();
        }
        return durationPredictorModel_;
    });
}

std::shared_ptr<MLModel> Supertonic3ModelStore::vocoder() {
    return executor_.isolated([&] {
        if (!vocoderModel_) {
            throw Supertonic3Error::notInitialized();
        }
        return vocoderModel_;
    });
}

Supertonic3ModelStore::VectorEstimatorChoice Supertonic3ModelStore::vectorEstimator(
    std::int64_t latentLength) {
    return executor_.isolated([&] {
        if (!veOption_.isAneBucketed()) {
            if (!vectorEstimatorModel_) {
                throw Supertonic3Error::notInitialized();
            }
            return VectorEstimatorChoice{vectorEstimatorModel_, latentLength};
        }
        const auto bucket = std::ranges::find_if(
            names::aneBuckets, [&](int length) { return length >= latentLength; });
        if (bucket == names::aneBuckets.end()) {
            throw Supertonic3Error::inferenceFailed(
                "vector_estimator",
                "latent length " + std::to_string(latentLength) + " exceeds largest ANE bucket " +
                    std::to_string(names::aneBuckets.back()) + "; use a dynamic VectorEstimator");
        }
        if (const auto loaded = bucketModels_.find(*bucket); loaded != bucketModels_.end()) {
            return VectorEstimatorChoice{loaded->second, *bucket};
        }
        if (!repoDirectory_) {
            throw Supertonic3Error::notInitialized();
        }
        auto model =
            loadModel(*repoDirectory_,
                      names::vectorEstimatorFile(rawValue(*veOption_.quantization()), *bucket),
                      bucketUnits());
        bucketModels_[*bucket] = model;
        return VectorEstimatorChoice{std::move(model), *bucket};
    });
}

fs::path Supertonic3ModelStore::repoDir() {
    return executor_.isolated([&] {
        if (!repoDirectory_) {
            throw Supertonic3Error::notInitialized();
        }
        return *repoDirectory_;
    });
}

fs::path Supertonic3ModelStore::unicodeIndexerURL() {
    return repoDir() / names::unicodeIndexerFile;
}

void Supertonic3ModelStore::unload() {
    executor_.isolated([&] {
        textEncoderModel_.reset();
        durationPredictorModel_.reset();
        vectorEstimatorModel_.reset();
        bucketModels_.clear();
        vocoderModel_.reset();
    });
}

std::shared_ptr<MLModel> Supertonic3ModelStore::loadModel(const fs::path& repoDir,
                                                          const std::string& fileName,
                                                          MLComputeUnits units) const {
    const fs::path path = repoDir / fileName;
    if (!platform::files::fileExists(path)) {
        throw Supertonic3Error::modelFileNotFound(fileName);
    }
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = units;
    std::shared_ptr<MLModel> model;
    try {
        model = MLModel::load(path, configuration);
    } catch (const std::exception& error) {
        throw Supertonic3Error::corruptedModel(fileName, error.what());
    }
    logger_.info("Loaded " + fileName);
    return model;
}

MLComputeUnits Supertonic3ModelStore::dynamicEstimatorUnits() const {
    return computeUnits_ == MLComputeUnits::cpuOnly ? MLComputeUnits::cpuOnly
                                                    : MLComputeUnits::cpuAndGPU;
}

MLComputeUnits Supertonic3ModelStore::bucketUnits() const {
    return computeUnits_ == MLComputeUnits::cpuOnly ? MLComputeUnits::cpuOnly
                                                    : MLComputeUnits::cpuAndNeuralEngine;
}

}  // namespace sonavex
