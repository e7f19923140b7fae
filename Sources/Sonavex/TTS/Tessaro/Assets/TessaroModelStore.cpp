#include "Sonavex/TTS/Tessaro/Assets/TessaroModelStore.h"

#include <algorithm>
#include <exception>
#include <string>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNamesOtherSynthesizers.h"
#include "Sonavex/TTS/Tessaro/Assets/TessaroResourceDownloader.h"
#include "Sonavex/TTS/Tessaro/TessaroConstants.h"
#include "Sonavex/TTS/Tessaro/TessaroError.h"

namespace sonavex {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLModel;

TessaroModelStore::TessaroModelStore(TessaroVariant variant, std::optional<fs::path> directory,
                                     MLComputeUnits computeUnits)
    : logger_("TessaroModelStore"),
      variant_(variant),
      directory_(std::move(directory)),
      computeUnits_(computeUnits) {}

void TessaroModelStore::loadIfNeeded() {
    executor_.isolated([&] {
        if (encoderModel_) {
            return;
        }
        const fs::path folder = executor_.suspendIsolation(
            [&] { return TessaroResourceDownloader::ensureModels(variant_, directory_); });
        repoDirectory_ = folder;
        encoderModel_ = loadModel(folder, ModelNames::Tessaro::encoderFile);
        logger_.info("Tessaro " + std::string(toString(variant_)) + " encoder loaded from " +
                     folder.string());
    });
}

std::shared_ptr<MLModel> TessaroModelStore::encoder() {
    return executor_.isolated([&] {
        if (!encoderModel_) {
            throw TessaroError::notInitialized();
        }
        return encoderModel_;
    });
}

TessaroModelStore::BucketModel TessaroModelStore::synthesizer(std::int64_t frames) {
    return executor_.isolated([&] {
        const auto& buckets = TessaroConstants::frameBuckets;
        const auto bucket =
            std::ranges::find_if(buckets, [&](int length) { return length >= frames; });
        if (bucket == buckets.end()) {
            throw TessaroError::durationOverflow(frames, TessaroConstants::maxFrames);
        }
        if (const auto loaded = bucketModels_.find(*bucket); loaded != bucketModels_.end()) {
            return BucketModel{loaded->second, *bucket};
        }
        if (!repoDirectory_) {
            throw TessaroError::notInitialized();
        }
        auto model = loadModel(*repoDirectory_, ModelNames::Tessaro::synthesizerFile(*bucket));
        bucketModels_.emplace(*bucket, model);
        logger_.info("Tessaro " + std::string(toString(variant_)) + " synthesizer bucket f" +
                     std::to_string(*bucket) + " loaded");
        return BucketModel{std::move(model), *bucket};
    });
}

void TessaroModelStore::unload() {
    executor_.isolated([&] {
        encoderModel_.reset();
        bucketModels_.clear();
    });
}

std::shared_ptr<MLModel> TessaroModelStore::loadModel(const fs::path& repoDir,
                                                      std::string_view fileName) const {
    const fs::path path = repoDir / fileName;
    if (!platform::files::fileExists(path)) {
        throw TessaroError::modelFileNotFound(std::string(fileName));
    }
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = computeUnits_;
    try {
        return MLModel::load(path, configuration);
    } catch (const std::exception& error) {
        throw TessaroError::corruptedModel(std::string(fileName), error.what());
    }
}

}  // namespace sonavex
