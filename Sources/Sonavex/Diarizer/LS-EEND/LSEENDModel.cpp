#include "Sonavex/Diarizer/LS-EEND/LSEENDModel.h"

#include <algorithm>
#include <cstring>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLMultiArrayLayout.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDError.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/ModelBundle.h"

namespace sonavex {

namespace fs = std::filesystem;

namespace {

const AppLogger& logger() {
    static const AppLogger shared("LS-EEND Model");
    return shared;
}

// Whether the tensor the model declares under `name` can be `size` long on `axis`: also when
// the model declares no such tensor, no shape for it, or a shape of too few axes, which leaves
// the judgement to the first prediction.
bool admits(const platform::ml::MLModelDescription& description, const std::string& name,
            std::size_t axis, std::int64_t size) {
    const platform::ml::MLFeatureDescription* feature = nullptr;
    for (const auto* features :
         {&description.inputDescriptionsByName, &description.outputDescriptionsByName}) {
        const auto found = features->find(name);
        if (found != features->end()) {
            feature = &found->second;
        }
    }
    if (feature == nullptr || !feature->multiArrayConstraint) {
        return true;
    }
    const platform::ml::MLMultiArrayConstraint& constraint = *feature->multiArrayConstraint;
    std::vector<platform::ml::MLShape> shapes = {constraint.shape};
    if (constraint.shapeConstraint.type == platform::ml::MLShapeConstraintType::enumerated) {
        shapes = constraint.shapeConstraint.enumeratedShapes;
    }
    bool judged = false;
    for (platform::ml::MLShape shape : shapes) {
        if (shape.size() <= axis) {
            continue;
        }
        judged = true;
        shape[axis] = size;
        if (constraint.accepts(shape)) {
            return true;
        }
    }
    return !judged;
}

// The speaker counts size the probability output, the decoder state, the timeline's slots and
// every row handed to it, so they must be what the model's own tensors hold: a "config" that
// claims more (or fewer) is refused before anything is sized by it, where it would otherwise
// only fail at the first prediction.
void requireSpeakersTheModelHolds(const LSEENDMetadata& metadata,
                                  const platform::ml::MLModelDescription& description) {
    const auto refuse = [&](const std::string& key, std::int64_t value, const char* tensor) {
        const auto& features = description.outputDescriptionsByName.contains(tensor)
                                   ? description.outputDescriptionsByName
                                   : description.inputDescriptionsByName;
        return LSEENDError::initializationFailed(
            "Model metadata is unusable: " + key + " " + std::to_string(value) +
            " does not fit the model's " + tensor + " of shape " +
            features.at(tensor).multiArrayConstraint->acceptedShapes());
    };
    // probs [1, chunk_size, max_speakers]; dec_kv [dec_n_layers, max_nspks, n_heads, ...].
    if (!admits(description, "probs", 2, metadata.maxSpeakers)) {
        throw refuse("max_speakers", metadata.maxSpeakers, "probs");
    }
    if (!admits(description, "dec_kv", 1, metadata.maxNspks)) {
        throw refuse("max_nspks", metadata.maxNspks, "dec_kv");
    }
}

LSEENDMetadata metadataOf(const platform::ml::MLModel& model) {
    const auto& entries = model.description().creatorDefinedMetadata;
    const auto config = entries.find("config");
    if (config == entries.end()) {
        throw LSEENDError::initializationFailed("No `config` found in model metadata");
    }
    auto metadata = LSEENDMetadata::decode(config->second);
    // The model's own tensors speak first: where they declare the speaker counts, a claim
    // beyond them is named against the tensor it does not fit.
    requireSpeakersTheModelHolds(metadata, model.description());
    metadata.validate();
    return metadata;
}

}  // namespace

std::shared_ptr<LSEENDModel> LSEENDModel::loadFromHuggingFace(
    ModelNames::LSEEND::Variant variant, ModelNames::LSEEND::StepSize stepSize,
    const std::optional<fs::path>& cacheDirectory, platform::ml::MLComputeUnits computeUnits,
    const DownloadProgressHandler&) {
    const fs::path base = cacheDirectory.value_or(ModelBundle::modelsRootDirectory());
    platform::files::createDirectory(base, true);
    const Repo repo = ModelNames::LSEEND::repo(variant);
    const fs::path repositoryFolder = base / std::string(folderName(repo));
    const std::string file = ModelNames::LSEEND::fileName(variant, stepSize);
    const auto subPath = sonavex::subPath(repo);
    const std::string hubPath = subPath ? std::string(*subPath) + "/" + file : file;
    const fs::path location = repositoryFolder / hubPath;
    const auto fetchIfMissing = [&] {
        if (platform::files::fileExists(location)) {
            return;
        }
        logger().info("Models not found in cache at " + location.string() + "; downloading " +
                      hubPath + "\u2026");
        ModelHub::download(repo, hubPath, repositoryFolder, DownloadConfig{}, {}, {});
        if (!platform::files::fileExists(location)) {
            throw LSEENDError::initializationFailed(
                "HF download completed but mlmodelc missing at " + location.string() + ". " +
                "Expected HF path: " + hubPath);
        }
    };
    return ModelHub::loadWithRecovery(repo, base, {file}, fetchIfMissing, [&] {
        return std::make_shared<LSEENDModel>(location, computeUnits);
    });
}

LSEENDModel::LSEENDModel(const fs::path& modelURL, platform::ml::MLComputeUnits computeUnits) {
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = computeUnits;
    model_ = platform::ml::MLModel::load(modelURL, configuration);
    metadata_ = metadataOf(*model_);
}

std::vector<float> LSEENDModel::predict(const LSEENDInput& input) const {
    std::lock_guard guard(lock_);
    // The outputs come back in the bound arrays; the returned provider is not read.
    model_->prediction(input, input.predictionOptions());
    return probabilityRows(*input.outputProbs(), input.warmupFrames(), metadata_.chunkSize,
                           metadata_.maxSpeakers);
}

std::vector<float> LSEENDModel::probabilityRows(const platform::ml::MLMultiArray& probs,
                                                std::int64_t firstRow, std::int64_t chunkSize,
                                                std::int64_t maxSpeakers) {
    firstRow = std::max<std::int64_t>(firstRow, 0);
    const std::int64_t rows = chunkSize - firstRow;
    if (rows < 1 || maxSpeakers < 1) {
        return {};
    }
    const auto& strides = probs.strides();
    if (strides.empty() || strides.back() != 1) {
        throw LSEENDError::inferenceFailed(
            "Probs innermost stride must be 1. CoreML model produced strides: " +
            platform::ml::formatShape(strides) + ".");
    }
    const std::int64_t rowStride = strides.size() >= 2 ? strides[1] : maxSpeakers;
    const float* values = probs.data<float>();
    std::vector<float> result(static_cast<std::size_t>(rows * maxSpeakers));
    for (std::int64_t r = 0; r < rows; ++r) {
        std::memcpy(result.data() + r * maxSpeakers, values + (firstRow + r) * rowStride,
                    static_cast<std::size_t>(maxSpeakers) * sizeof(float));
    }
    return result;
}

}  // namespace sonavex
