#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDInput.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDMetadata.h"
#include "Sonavex/ModelNames/ModelNamesLSEEND.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// One compiled LS-EEND model: found in the model cache (downloaded when missing), its geometry
// read from the model file itself, run one chunk at a time on an LSEENDInput whose state the
// call rewrites in place. Predictions on one model never overlap: each holds the model's lock
// for the run and the copy of the probabilities.
class LSEENDModel {
  public:
    // The model of the variant and step below the cache folder ("Sonavex/Models" in the
    // Application Support folder when none is given): <folder>/<repository folder>/<repository
    // sub-path>/<file>. When missing, only its own hub folder is downloaded, without progress
    // reports (the handler is never called). A load that fails for a reason a fresh download
    // could cure gets the model hub's one recovery (the repository folder deleted, fetched and
    // loaded again). Throws the platform's error when the folder cannot be made, the download's
    // error, LSEENDError::initializationFailed when the model is still missing afterwards, and
    // the errors of loading.
    static std::shared_ptr<LSEENDModel> loadFromHuggingFace(
        ModelNames::LSEEND::Variant variant, ModelNames::LSEEND::StepSize stepSize,
        const std::optional<std::filesystem::path>& cacheDirectory,
        platform::ml::MLComputeUnits computeUnits,
        const DownloadProgressHandler& progressHandler = {});

    // Loads a compiled model (the model runtime's error passes through) and decodes the JSON
    // under its metadata entry "config": LSEENDError::initializationFailed "No `config` found in
    // model metadata" without one, the decoding errors of LSEENDMetadata, and
    // initializationFailed for speaker counts the model's own tensors do not hold (max_speakers
    // on the last axis of a declared "probs", max_nspks on the second of a declared "dec_kv"),
    // checked first, then for a geometry that cannot describe a model (LSEENDMetadata::validate,
    // which bounds max_nspks also where the model declares no shapes), before anything is sized
    // by them.
    LSEENDModel(const std::filesystem::path& modelURL, platform::ml::MLComputeUnits computeUnits);

    const LSEENDMetadata& metadata() const { return metadata_; }
    const std::shared_ptr<platform::ml::MLModel>& model() const { return model_; }

    // Runs the model on the record and returns the probability rows that carry audio:
    // chunkSize − warmupFrames rows (none when that is below 1) of maxSpeakers values, from
    // row warmupFrames on. The model's error passes through.
    std::vector<float> predict(const LSEENDInput& input) const;

    // The rows of a probability array [1, chunkSize, maxSpeakers] from row `firstRow` on, read
    // through its row stride. LSEENDError::inferenceFailed "Probs innermost stride must be 1.
    // CoreML model produced strides: [a, b, c]." when the rows are not contiguous.
    static std::vector<float> probabilityRows(const platform::ml::MLMultiArray& probs,
                                              std::int64_t firstRow, std::int64_t chunkSize,
                                              std::int64_t maxSpeakers);

  private:
    std::shared_ptr<platform::ml::MLModel> model_;
    LSEENDMetadata metadata_;
    mutable std::mutex lock_;
};

}  // namespace sonavex
