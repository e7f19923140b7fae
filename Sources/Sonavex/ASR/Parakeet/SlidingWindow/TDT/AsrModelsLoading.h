#pragma once

#include <filesystem>
#include <optional>

#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

// Loading a batch recognizer bundle: through the model hub from the model cache, or straight
// from a folder, with the compute units each model runs on.
namespace sonavex::AsrModelsLoading {

// Loads the bundle of the version's cache folder beside `directory` through the model hub, each
// model with the hub's one recovery: the split preprocessor on the CPU only, the encoder on
// `encoderComputeUnits` (else the configuration's units), the rest on the configuration's units
// (the default configuration when none is given); then the optional CTC head and the
// vocabulary.
AsrModels load(const std::filesystem::path& directory,
               const std::optional<platform::ml::MLModelConfiguration>& configuration,
               AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision,
               std::optional<platform::ml::MLComputeUnits> encoderComputeUnits,
               const DownloadProgressHandler& progressHandler);

// Loads every file from `directory` itself, without the hub; the vocabulary must name every id
// below the blank id.
AsrModels loadLocal(const std::filesystem::path& directory, AsrModelVersion version,
                    const std::optional<platform::ml::MLModelConfiguration>& configuration,
                    ParakeetEncoderPrecision encoderPrecision,
                    std::optional<platform::ml::MLComputeUnits> encoderComputeUnits);

// Whether the version's files in its default cache folder exist and load on the CPU; every
// failure is false, with a log line.
bool isModelValid(AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision);

}  // namespace sonavex::AsrModelsLoading
