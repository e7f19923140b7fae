/*
 * Assembles the Supertonic-3 file sets from shared models, companion files and a choice of vector
 * estimator. The fixed sets are built once and shared by reference; the variant overload of
 * requiredFiles copies them and adds estimator paths from vectorEstimatorFile, which relies on
 * vectorEstimatorName for everything but the plain model.
 */
#include "Sonavex/ModelNames/ModelNamesSupertonic3.h"

#include "Sonavex/ModelNames/ModelNamesSupport.h"

namespace sonavex::ModelNames::Supertonic3 {

using support::compiledModel;
using support::fileSet;

const std::set<std::string>& requiredModels() {
    static const auto names =
        fileSet({textEncoderFile, durationPredictorFile, vectorEstimatorFile(), vocoderFile});
    return names;
}

const std::set<std::string>& sharedModelFiles() {
    static const auto names = fileSet({textEncoderFile, durationPredictorFile, vocoderFile});
    return names;
}

const std::set<std::string>& companionFiles() {
    static const auto names = fileSet({configFile, unicodeIndexerFile});
    return names;
}

const std::set<std::string>& requiredFiles() {
    static const auto names = [] {
        auto built = requiredModels();
        built.insert(companionFiles().begin(), companionFiles().end());
        return built;
    }();
    return names;
}

std::string vectorEstimatorName(std::optional<std::string_view> precisionSuffix,
                                std::optional<int> bucket) {
    std::string name(vectorEstimator);
    // The bucket comes before the precision in the file names, so this order matters: 256 with
    // "int8" gives "VectorEstimator_L256_int8".
    if (bucket) {
        name += "_L" + std::to_string(*bucket);
    }
    if (precisionSuffix) {
        name += "_" + std::string(*precisionSuffix);
    }
    return name;
}

std::string vectorEstimatorFile(std::optional<std::string_view> precisionSuffix,
                                std::optional<int> bucket) {
    // Only the plain estimator sits outside the variants folder. The test is for presence, so an
    // empty suffix still leads to that folder.
    if (!precisionSuffix && !bucket) {
        return compiledModel(vectorEstimator);
    }
    return std::string(variantsSubdir) + "/" +
           compiledModel(vectorEstimatorName(precisionSuffix, bucket));
}

std::set<std::string> requiredFiles(std::optional<std::string_view> veVariant) {
    constexpr std::string_view dynamicPrefix = "dyn-";
    constexpr std::string_view neuralEnginePrefix = "ane-";
    auto names = sharedModelFiles();
    names.insert(companionFiles().begin(), companionFiles().end());
    // No variant becomes empty text, which matches neither prefix and ends in the plain branch,
    // giving the same six names as requiredFiles() without arguments.
    const std::string_view variant = veVariant.value_or("");
    if (variant.starts_with(dynamicPrefix)) {
        // "dyn-int8" adds "VectorEstimatorVariants/VectorEstimator_int8.mlmodelc".
        names.insert(vectorEstimatorFile(variant.substr(dynamicPrefix.size())));
    } else if (variant.starts_with(neuralEnginePrefix)) {
        // "ane-int8" adds the L128, L256 and L512 files, for eight names in all.
        for (const int bucket : aneBuckets) {
            names.insert(vectorEstimatorFile(variant.substr(neuralEnginePrefix.size()), bucket));
        }
    } else {
        names.insert(vectorEstimatorFile());
    }
    return names;
}

}  // namespace sonavex::ModelNames::Supertonic3
