#include "Sonavex/TTS/LuxTts/Assets/LuxTtsModelStore.h"

#include <exception>
#include <utility>

#include "Platform/Files/FileManager.h"
#include "Platform/Text/NumberFormatting.h"
#include "Platform/Time/UptimeClock.h"
#include "Sonavex/ModelNamesLuxTts.h"
#include "Sonavex/TTS/LuxTts/Assets/LuxTtsResourceDownloader.h"
#include "Sonavex/TTS/LuxTts/LuxTtsError.h"

namespace sonavex {

namespace {

namespace fs = std::filesystem;
namespace names = ModelNames::LuxTts;
using platform::ml::MLComputeUnits;

constexpr int luxTtsSmallVocoderBucket = 282;

}  // namespace

LuxTtsModelStore::LuxTtsModelStore(std::optional<fs::path> directory, std::string variant,
                                   std::optional<MLComputeUnits> computeUnitsOverride)
    : logger_("LuxTtsModelStore"),
      directory_(std::move(directory)),
      computeUnitsOverride_(computeUnitsOverride),
      variant_(std::move(variant)) {}

void LuxTtsModelStore::loadIfNeeded(const DownloadProgressHandler& progressHandler) {
    executor_.isolated([&] {
        if (textEncoder_ && fmDecoder_ && tokenizer_) {
            return;
        }
        const fs::path folder = executor_.suspendIsolation([&] {
            return LuxTtsResourceDownloader::ensureModels(directory_, variant_, progressHandler);
        });
        repoDirectory_ = folder;
        logger_.info("Loading LuxTTS CoreML models (" + variant_ + "/) from " + folder.string() +
                     "\u2026");
        const std::uint64_t start = platform::time::uptimeNanos();
        const MLComputeUnits units = computeUnitsOverride_.value_or(
            variant_ == names::aneVariant ? MLComputeUnits::cpuAndNeuralEngine
                                          : MLComputeUnits::cpuAndGPU);
        auto encoder = loadModel(folder, names::textEncoderFile(variant_), units);
        auto decoder = loadModel(folder, names::fmDecoderFile(variant_), units);
        auto tokenizer = std::make_shared<const LuxTtsTokenizer>(folder / names::tokensFile);
        textEncoder_ = std::move(encoder);
        fmDecoder_ = std::move(decoder);
        tokenizer_ = std::move(tokenizer);
        logger_.info("LuxTTS models loaded in " +
                     platform::text::fixedDecimal(platform::time::uptimeSecondsSince(start), 2) +
                     "s");
    });
}

std::shared_ptr<platform::ml::MLModel> LuxTtsModelStore::textEncoder() {
    return executor_.isolated([&] {
        if (!textEncoder_) {
            throw LuxTtsError::notInitialized();
        }
        return textEncoder_;
    });
}

std::shared_ptr<platform::ml::MLModel> LuxTtsModelStore::fmDecoder() {
    return executor_.isolated([&] {
        if (!fmDecoder_) {
            throw LuxTtsError::notInitialized();
        }
        return fmDecoder_;
    });
}

std::shared_ptr<const LuxTtsTokenizer> LuxTtsModelStore::tokenizer() {
    return executor_.isolated([&] {
        if (!tokenizer_) {
            throw LuxTtsError::notInitialized();
        }
        return tokenizer_;
    });
}

std::shared_ptr<platform::ml::MLModel> LuxTtsModelStore::vocoder(int bucket) {
    return executor_.isolated([&] {
        if (const auto cached = vocoders_.find(bucket); cached != vocoders_.end()) {
            return cached->second;
        }
        if (!repoDirectory_) {
            throw LuxTtsError::notInitialized();
        }
        const std::string_view file =
            bucket == luxTtsSmallVocoderBucket ? names::vocoder282File : names::vocoder555File;
        auto model = loadModel(*repoDirectory_, file,
                               computeUnitsOverride_.value_or(MLComputeUnits::cpuAndGPU));
        vocoders_.emplace(bucket, model);
        return model;
    });
}

void LuxTtsModelStore::unload() {
    executor_.isolated([&] {
        textEncoder_.reset();
        fmDecoder_.reset();
        tokenizer_.reset();
        vocoders_.clear();
    });
}

std::shared_ptr<platform::ml::MLModel> LuxTtsModelStore::loadModel(const fs::path& repoDir,
                                                                   std::string_view fileName,
                                                                   MLComputeUnits units) const {
    const fs::path path = repoDir / fileName;
    if (!platform::files::fileExists(path)) {
        throw LuxTtsError::modelFileNotFound(std::string(fileName));
    }
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = units;
    std::shared_ptr<platform::ml::MLModel> model;
    try {
        model = platform::ml::MLModel::load(path, configuration);
    } catch (const std::exception& error) {
        throw LuxTtsError::corruptedModel(std::string(fileName), error.what());
    }
    logger_.info("Loaded " + std::string(fileName));
    return model;
}

}  // namespace sonavex
