#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelVersion.h"
#include "Sonavex/ModelNames/ParakeetEncoderPrecision.h"

namespace sonavex {

// One model file that downloading and loading fetch, with the processors it runs on.
struct ModelFile {
    std::string fileName{};
    platform::ml::MLComputeUnits computeUnits = platform::ml::MLComputeUnits::cpuAndNeuralEngine;

    bool operator==(const ModelFile&) const = default;
};

// A transducer version's file names besides "Preprocessor.mlmodelc", which every version
// shares.
struct AsrModelFileNames {
    std::string encoder{};
    std::string decoder{};
    std::string joint{};
    std::string vocabulary{};

    bool operator==(const AsrModelFileNames&) const = default;
};

// Where the batch recognizer's versions keep their files in the model cache, and whether they
// are there. The precision matters only for v3, whose repository holds several encoders.
namespace AsrModelFiles {

// The English v2 set of compiled model folders.
const std::set<std::string>& requiredModelNames();

// The compiled model folders that must exist for the version; the vocabulary file is tested
// separately.
std::set<std::string> requiredModels(AsrModelVersion version,
                                     ParakeetEncoderPrecision encoderPrecision);

AsrModelFileNames fileNames(AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision);

// The version's own folder beside `folder`, in the same cache root: whatever the given
// folder's name, callers address the version's cache folder through it.
std::filesystem::path repoPath(const std::filesystem::path& folder, AsrModelVersion version);

// The variant by which the hub knows the version's files: the precision's raw value for v3;
// none for every other version.
std::optional<std::string> hubVariant(AsrModelVersion version,
                                      ParakeetEncoderPrecision encoderPrecision);

// Whether the version's required model folders and vocabulary file exist beside `folder`;
// contents are not examined.
bool modelsExist(const std::filesystem::path& folder, AsrModelVersion version,
                 ParakeetEncoderPrecision encoderPrecision);
// The same for the version whose cache folder the path names (v3 when it names none), at int8.
bool modelsExist(const std::filesystem::path& folder);

// The engine's default models folder for the version's repository.
std::filesystem::path defaultCacheDirectory(AsrModelVersion version);

}  // namespace AsrModelFiles

}  // namespace sonavex
