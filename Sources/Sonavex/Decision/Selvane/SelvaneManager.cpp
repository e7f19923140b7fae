/*
 * Scores options against a context with a model whose interface is checked once, at construction.
 * Both ways of loading, from the hub or from a local URL, end in the constructor, so a manager
 * exists only for a model that passed validateModel. A scoring call then encodes the texts into
 * fixed-size arrays, runs the prediction, reads both outputs and lets SelvaneOutput check them
 * before the result is put together. The whole call runs inside the executor.
 */
#include "Sonavex/Decision/Selvane/SelvaneManager.h"

#include <array>
#include <set>
#include <utility>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLFeatureValue.h"
#include "Platform/System/StandardFolders.h"
#include "Sonavex/Decision/Selvane/SelvaneError.h"
#include "Sonavex/Decision/Selvane/SelvaneOutput.h"
#include "Sonavex/Decision/Selvane/SelvanePackage.h"
#include "Sonavex/ModelNames/ModelNamesVadAndEnhancement.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex {

namespace fs = std::filesystem;

namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

// These shapes serve both the contract check and the arrays made for a prediction, so the two
// cannot drift apart.
const MLShape contextShape{1, SelvaneInput::contextByteLimit};
const MLShape optionShape{1, SelvaneInput::maximumOptions, SelvaneInput::optionByteLimit};
const MLShape maskShape{1, SelvaneInput::maximumOptions};
const MLShape outputShape{1, SelvaneInput::maximumOptions};

// A feature without an array constraint fails the first test, which also keeps the later ones from
// dereferencing an empty constraint.
bool hasArray(const platform::ml::MLFeatureDescription& feature, MLMultiArrayDataType type,
              const MLShape& shape) {
    return feature.multiArrayConstraint && feature.multiArrayConstraint->dataType == type &&
           feature.multiArrayConstraint->shape == shape;
}

// The copy is bounded by the values, not by the array, so the shape must have room for all of
// them: 1 × 32 × 96 = 3072 for the options, the length of optionIds.
std::shared_ptr<MLMultiArray> makeArray(std::span<const std::int32_t> values,
                                        const MLShape& shape) {
    auto array = MLMultiArray::make(shape, MLMultiArrayDataType::int32);
    std::copy(values.begin(), values.end(), array->data<std::int32_t>());
    return array;
}

std::vector<float> readOutput(const std::string& name,
                              const platform::ml::MLFeatureProvider& output) {
    const auto array = multiArrayOutput(output, name);
    // The model's description was checked earlier, but this is the array actually returned; the
    // loop below reads 32 elements by flat index and depends on this shape.
    if (!array || array->shape() != outputShape ||
        array->dataType() != MLMultiArrayDataType::float32) {
        throw SelvaneError::invalidOutput(name + " must be float32 [1, 32]");
    }
    std::vector<float> values(SelvaneInput::maximumOptions);
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<float>(array->value(static_cast<std::int64_t>(i)));
    }
    return values;
}

std::unique_ptr<SelvaneManager> loadCompiled(const fs::path& compiled,
                                             platform::ml::MLComputeUnits computeUnits) {
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = computeUnits;
    return std::make_unique<SelvaneManager>(platform::ml::MLModel::load(compiled, configuration));
}

}  // namespace

// The model must not be null, because its description is read at once. When the check throws, no
// manager comes into being.
SelvaneManager::SelvaneManager(std::shared_ptr<platform::ml::MLModel> model)
    : model_(std::move(model)) {
    validateModel(model_->description());
}

void SelvaneManager::validateModel(const platform::ml::MLModelDescription& description) {
    const std::array<std::pair<std::string, const MLShape*>, 3> inputs = {{
        {"context_ids", &contextShape},
        {"option_ids", &optionShape},
        {"option_mask", &maskShape},
    }};
    std::set<std::string> names;
    for (const auto& [name, feature] : description.inputDescriptionsByName) {
        names.insert(name);
    }
    // Comparing whole sets refuses an extra input as well as a missing one, since score supplies
    // just these three. It also guarantees that the at() calls below find their names.
    if (names != std::set<std::string>{"context_ids", "option_ids", "option_mask"}) {
        throw SelvaneError::invalidModel("Unexpected input names");
    }
    for (const auto& [name, shape] : inputs) {
        if (!hasArray(description.inputDescriptionsByName.at(name), MLMultiArrayDataType::int32,
                      *shape)) {
            throw SelvaneError::invalidModel("Unexpected shape or type for " + name);
        }
    }
    // Outputs are looked up by name instead of compared as a set, so a model with further outputs
    // is still accepted.
    for (const std::string name : {"logits", "probabilities"}) {
        const auto found = description.outputDescriptionsByName.find(name);
        if (found == description.outputDescriptionsByName.end() ||
            !hasArray(found->second, MLMultiArrayDataType::float32, outputShape)) {
            throw SelvaneError::invalidModel("Unexpected shape or type for " + name);
        }
    }
}

SelvaneResult SelvaneManager::score(std::string_view context,
                                    const std::vector<std::string>& options) {
    return executor_.isolated([&] {
        // Checked inside the isolated block, so a call cancelled while it waited for its turn
        // stops before encoding or predicting.
        platform::concurrency::checkCancellation();
        // Encoding comes before any model work and throws unless there are 2 to 32 options, so the
        // narrowing of options.size() to int below loses nothing.
        auto input = SelvaneInput::encode(context, options);
        const auto output = model_->prediction(platform::ml::MLDictionaryFeatureProvider({
            {"context_ids",
             MLFeatureValue::fromMultiArray(makeArray(input.contextIds, contextShape))},
            {"option_ids", MLFeatureValue::fromMultiArray(makeArray(input.optionIds, optionShape))},
            {"option_mask", MLFeatureValue::fromMultiArray(makeArray(input.optionMask, maskShape))},
        }));
        const auto logits = readOutput("logits", *output);
        const auto probabilities = readOutput("probabilities", *output);
        // The outputs have 32 slots however many options there are; the count tells which are
        // real, slots 0 to 2 for three options.
        auto checked = SelvaneOutput::make(logits, probabilities, static_cast<int>(options.size()));
        // The subscript is not bounds-checked, so selectedIndex has to lie below options.size().
        return SelvaneResult{
            .selectedIndex = checked.selectedIndex,
            .selectedOption = options[static_cast<std::size_t>(checked.selectedIndex)],
            .probabilities = std::move(checked.probabilities),
            .rawProbabilities = std::move(checked.rawProbabilities),
            .logits = std::move(checked.logits),
            .contextWasTruncated = input.contextWasTruncated,
            .truncatedOptionIndices = std::move(input.truncatedOptionIndices),
        };
    });
}

fs::path SelvaneManager::defaultCacheDirectory() {
    return platform::system::applicationSupportDirectory() / "Sonavex" / "Models";
}

std::unique_ptr<SelvaneManager> SelvaneManager::load(
    const std::optional<fs::path>& cacheDirectory, platform::ml::MLComputeUnits computeUnits,
    const DownloadProgressHandler& progressHandler) {
    const std::string file(ModelNames::Selvane::modelFile);
    const auto models = ModelHub::loadModels(
        Repo::selvane, {file}, cacheDirectory.value_or(defaultCacheDirectory()), computeUnits,
        std::nullopt, DownloadConfig{}, progressHandler);
    const auto found = models.find(file);
    // A null entry is refused like a missing one, because the constructor would dereference it.
    if (found == models.end() || !found->second) {
        throw SelvaneError::invalidModel("Downloaded model is missing " + file);
    }
    return std::make_unique<SelvaneManager>(found->second);
}

std::unique_ptr<SelvaneManager> SelvaneManager::load(const platform::net::URL& from,
                                                     platform::ml::MLComputeUnits computeUnits) {
    if (!from.isFileURL()) {
        throw SelvaneError::invalidModel("A local file URL is required");
    }
    fs::path path = from.filePath();
    // A path ending in a separator has an empty file name and so no extension:
    // "models/A.mlpackage/" becomes "models/A.mlpackage" here, and the tests below can recognize
    // it.
    if (!path.has_filename()) {
        path = path.parent_path();
    }
    if (path.extension() == ".mlpackage") {
        const auto package = SelvanePackage::prepare(path);
        // Removes the temporary folder, if prepare made one, whether compiling succeeds or throws.
        // It holds a reference to the package's field, so it must not outlive the package.
        struct RemoveCopy {
            const std::optional<fs::path>& folder;
            ~RemoveCopy() {
                if (folder) {
                    // Destructors are noexcept by default, so an exception escaping from here
                    // would terminate the program.
                    try {
                        platform::files::removeItemIfPresent(*folder);
                    } catch (...) {
                        // A leftover copy is no reason to fail the load.
                    }
                }
            }
        };
        // Declared outside the block so that the path outlives the guard: the copy is needed only
        // while compiling and is removed before the compiled model is loaded.
        fs::path compiled;
        {
            const RemoveCopy removeCopy{package.temporaryDirectory};
            compiled = platform::ml::MLModel::compileModel(package.url);
        }
        return loadCompiled(compiled, computeUnits);
    }
    // The comparison is case-sensitive, so ".MLMODELC" falls through to the error below.
    if (path.extension() == ".mlmodelc") {
        return loadCompiled(path, computeUnits);
    }
    throw SelvaneError::invalidModel("Expected a .mlpackage or .mlmodelc URL");
}

}  // namespace sonavex
