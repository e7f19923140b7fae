/*
 * Scripts the two speaker-embedding models as plain arithmetic, so that a test can work out the
 * embedding from the audio it feeds in. Each factory pairs a model description with a closure that
 * reads its input, records it in an optional shared log and returns one array. The folder writer
 * registers both closures under names derived from the folder and writes model files that carry
 * those names.
 */
#include "TestSupport/ScriptedCampPlusModels.h"

#include <string>

#include "TestSupport/RangedInputs.h"

namespace testsupport::campplus {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;

// Divisor applied to every sample: 16384 comes out as 0.5.
constexpr double waveformScale = 32768.0;

}  // namespace

void CampPlusLog::preprocessed(std::vector<float> waveform) {
    std::lock_guard lock(mutex_);
    waveforms_.push_back(std::move(waveform));
}

void CampPlusLog::embedded(MLShape featsShape) {
    std::lock_guard lock(mutex_);
    featsShapes_.push_back(std::move(featsShape));
}

// Returns a copy made under the lock, so a caller can go through it while a model is still adding
// entries.
std::vector<std::vector<float>> CampPlusLog::waveforms() const {
    std::lock_guard lock(mutex_);
    return waveforms_;
}

std::vector<MLShape> CampPlusLog::featsShapes() const {
    std::lock_guard lock(mutex_);
    return featsShapes_;
}

ProgrammaticModel scriptedCampPlusPreprocessor(PreprocessorOptions options) {
    // The first dimension is fixed at 1 and the second has no upper bound, so the declared shape
    // is [1, 1] while longer waveforms stay allowed.
    const auto waveform = rangedInput("waveform", MLMultiArrayDataType::float32, {{1, 1}, {1, -1}});
    // Turning `features` off changes just the output's name, in the description and the result
    // alike, so a lookup of "features" misses. The pointer is to a string literal and stays valid
    // inside the closure.
    const char* outputName = options.features ? "features" : "fbank";
    return {MLModelDescription::withFeatures(
                {waveform},
                {MLFeatureDescription::multiArray(outputName, MLMultiArrayDataType::float32, {})}),
            [options, outputName](const MLFeatureProvider& input, platform::ml::MLState*) {
                const auto samples = input.featureValue("waveform")->multiArrayValue();
                const std::int64_t count = samples->shape()[1];
                auto features = MLMultiArray::make({1, count}, MLMultiArrayDataType::float32);
                std::vector<float> seen(static_cast<std::size_t>(count));
                for (std::int64_t i = 0; i < count; ++i) {
                    const double value = samples->value(i);
                    // The log gets the sample before the division, which lets a test see the scale
                    // of what it was given.
                    seen[static_cast<std::size_t>(i)] = static_cast<float>(value);
                    features->setValue(i, value / waveformScale);
                }
                if (options.log) {
                    options.log->preprocessed(std::move(seen));
                }
                return MLFeatureDictionary{{outputName, MLFeatureValue::fromMultiArray(features)}};
            }};
}

ProgrammaticModel scriptedCampPlusModel(EmbeddingModelOptions options) {
    const char* outputName = options.embedding ? "embedding" : "logits";
    return {MLModelDescription::withFeatures(
                {MLFeatureDescription::multiArray("feats", MLMultiArrayDataType::float32, {})},
                {MLFeatureDescription::multiArray(outputName, options.embeddingType, {})}),
            [options, outputName](const MLFeatureProvider& input, platform::ml::MLState*) {
                const auto feats = input.featureValue("feats")->multiArrayValue();
                if (options.log) {
                    options.log->embedded(feats->shape());
                }
                std::vector<double> sums(embeddingLength, 0.0);
                for (std::int64_t i = 0; i < feats->count(); ++i) {
                    // Positions wrap every 192 values over the flattened input: element 200 is
                    // added to slot 8, and so is element 392. An input shorter than 192 leaves the
                    // later sums at zero.
                    sums[static_cast<std::size_t>(i % embeddingLength)] += feats->value(i);
                }
                auto embedding = MLMultiArray::make({1, embeddingLength}, options.embeddingType);
                for (std::int64_t j = 0; j < embeddingLength; ++j) {
                    // Sums are kept in double and reach the embedding's own type only here, so a
                    // narrower type doesn't round at each addition.
                    embedding->setValue(j, sums[static_cast<std::size_t>(j)]);
                }
                return MLFeatureDictionary{{outputName, MLFeatureValue::fromMultiArray(embedding)}};
            }};
}

void writeCampPlusModelFolder(const std::filesystem::path& folder, PreprocessorOptions preprocessor,
                              EmbeddingModelOptions model, bool sourcePackages) {
    const std::string extension = sourcePackages ? ".mlpackage" : ".mlmodelc";
    const auto place = [&](const std::string& baseName, ProgrammaticModel scripted) {
        // The folder path is part of the name, so models for different folders don't replace one
        // another. For the folder "/tmp/a" the second model is
        // "scripted-campplus:/tmp/a/CamPlusPlus", written to "/tmp/a/CamPlusPlus.mlmodelc" by
        // default.
        const std::string name = "scripted-campplus:" + (folder / baseName).string();
        platform::ml::registerProgrammaticModel(name, std::move(scripted));
        // The name given to the writer must be the one registered above, as it is the link from
        // the files to the closure.
        const auto write = sourcePackages ? platform::ml::writeProgrammaticModelSource
                                          : platform::ml::writeProgrammaticModelFolder;
        write(folder / (baseName + extension), name);
    };
    place("CamPlusPreprocessor", scriptedCampPlusPreprocessor(std::move(preprocessor)));
    place("CamPlusPlus", scriptedCampPlusModel(std::move(model)));
}

}  // namespace testsupport::campplus
