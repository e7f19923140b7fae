/*
 * Loads the offline Sortformer model from a path or through the model hub, and runs it on one
 * window of mel frames at a time. Both loaders end in the constructor, which allocates the two
 * input arrays that each later run refills. runOffline transposes the caller's frames into the
 * model's layout, zeroes the unused part of the window and returns the predictions as one flat
 * vector. Because the arrays are reused, calls on one object must not overlap;
 * OfflineSortformerDiarizer ensures this by holding its lock.
 */
#include "Sonavex/Diarizer/Sortformer/Offline/OfflineSortformerModels.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/Text/NumberFormatting.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/ElapsedTime.h"
#include "Sonavex/Diarizer/Sortformer/SortformerError.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/CompiledModelLoading.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/ModelBundle.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArrayDataType;

namespace {

using platform::time::secondsSince;

const AppLogger& logger() {
    static const AppLogger shared("OfflineSortformerModels");
    return shared;
}

}  // namespace

OfflineSortformerModels OfflineSortformerModels::load(const OfflineSortformerConfig& config,
                                                      const fs::path& modelPath,
                                                      MLComputeUnits computeUnits) {
    const auto start = platform::time::currentClock()->now();
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = computeUnits;
    // A .mlmodelc bundle is already compiled and loads directly; a path with another extension
    // goes through compilation first. The recorded duration covers whichever of the two was taken.
    auto main = modelPath.extension() == ".mlmodelc"
                    ? platform::ml::MLModel::load(modelPath, configuration)
                    : compileAndLoad(modelPath, configuration);
    const double seconds = secondsSince(start);
    logger().info("Loaded offline Sortformer model in " + platform::text::fixedDecimal(seconds, 2) +
                  "s (computeUnits=" + std::to_string(static_cast<int>(computeUnits)) + ")");
    return {config, std::move(main), seconds};
}

OfflineSortformerModels OfflineSortformerModels::loadFromHuggingFace(
    const OfflineSortformerConfig& config, const std::optional<fs::path>& cacheDirectory,
    MLComputeUnits computeUnits, const DownloadProgressHandler& progressHandler) {
    const auto start = platform::time::currentClock()->now();
    const fs::path folder = cacheDirectory.value_or(ModelBundle::modelsRootDirectory());
    const std::string file = ModelNames::Sortformer::offlineBundle(config.precision);
    logger().info("Downloading offline Sortformer model: " + file + "...");
    auto loaded = ModelHub::loadModels(Repo::sortformer, {file}, folder, computeUnits, file,
                                       DownloadConfig{}, progressHandler);
    const auto main = loaded.find(file);
    // Covers both a result without this file and an entry that holds no model, so the constructor
    // below gets a model that is not null.
    if (main == loaded.end() || !main->second) {
        throw SortformerError::modelLoadFailed(
            "Failed to load offline Sortformer model from HuggingFace");
    }
    // Counted from before the hub call, so the duration passed on as the compilation time includes
    // any download.
    const double seconds = secondsSince(start);
    logger().info("Offline Sortformer model loaded from HuggingFace in " +
                  platform::text::fixedDecimal(seconds, 2) + "s");
    return {config, main->second, seconds};
}

OfflineSortformerModels::OfflineSortformerModels(const OfflineSortformerConfig& config,
                                                 std::shared_ptr<platform::ml::MLModel> main,
                                                 double compilationDuration)
    : mainModel_(std::move(main)),
      compilationDuration_(compilationDuration),
      config_(config),
      memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()) {
    // Allocated once at the fixed window size of [1, 128, 3072]. Shorter windows use the same
    // array with a zeroed tail, so the input shape never changes between runs.
    melArray_ = memoryOptimizer_->createAlignedArray(
        {1, OfflineSortformerConfig::melFeatures, OfflineSortformerConfig::windowMelFrames()},
        MLMultiArrayDataType::float32);
    melLengthArray_ = memoryOptimizer_->createAlignedArray({1}, MLMultiArrayDataType::int32);
}

// Although const, this writes into the arrays made by the constructor, so the caller must
// serialise calls on one object.
std::vector<float> OfflineSortformerModels::runOffline(std::span<const float> melTimeMajor,
                                                       std::int64_t validMelFrames) const {
    constexpr std::int64_t window = OfflineSortformerConfig::windowMelFrames();
    constexpr std::int64_t bands = OfflineSortformerConfig::melFeatures;
    // The smaller of the claimed frame count and the whole frames the span holds, kept within 0 to
    // 3072. A claim of 3000 with 2728 × 128 values gives 2728, so the copy never reads past the
    // input; a negative claim gives 0.
    const std::int64_t n = std::clamp<std::int64_t>(
        std::min(validMelFrames, static_cast<std::int64_t>(melTimeMajor.size()) / bands), 0,
        window);
    // Band-major: band b, frame t at b × 3072 + t, through the array's own strides.
    const auto& strides = melArray_->strides();
    // The strides are used instead of assumed row lengths because an aligned array may pad its
    // rows, and writing them back to back would then shift every band after the first.
    float* mel = melArray_->data<float>();
    for (std::int64_t b = 0; b < bands; ++b) {
        float* row = mel + b * strides[1];
        for (std::int64_t t = 0; t < n; ++t) {
            // The source holds all bands of a frame together, the target all frames of a band.
            // Band 5 of frame 2 is read from 2 × 128 + 5 = 261 and written to the third place of
            // row 5.
            row[t * strides[2]] = melTimeMajor[static_cast<std::size_t>(t * bands + b)];
        }
        // The array still holds the previous window, so without this a short last window would
        // carry old frames after its own.
        for (std::int64_t t = n; t < window; ++t) {
            row[t * strides[2]] = 0.0f;
        }
    }
    // Gives the model the number of real frames, which it could not tell from the zero-filled tail
    // alone.
    melLengthArray_->data<std::int32_t>()[0] = static_cast<std::int32_t>(n);
    const platform::ml::MLDictionaryFeatureProvider input({
        {"mel", MLFeatureValue::fromMultiArray(melArray_)},
        {"mel_length", MLFeatureValue::fromMultiArray(melLengthArray_)},
    });
    const auto output = mainModel_->prediction(input);
    const auto preds = multiArrayOutput(*output, "speaker_preds");
    // A missing output and one of another element type end in the same error, so only float32
    // predictions go on.
    if (!preds || preds->dataType() != MLMultiArrayDataType::float32) {
        throw SortformerError::inferenceFailed("Missing speaker_preds");
    }
    // Copies every element the model returned, including those for the padded part of the window.
    // The length is not checked here; the diarizer compares it with the frames it needs and
    // ignores the rest.
    std::vector<float> values(static_cast<std::size_t>(preds->count()));
    for (std::int64_t i = 0; i < preds->count(); ++i) {
        values[static_cast<std::size_t>(i)] = static_cast<float>(preds->value(i));
    }
    return values;
}

}  // namespace sonavex
