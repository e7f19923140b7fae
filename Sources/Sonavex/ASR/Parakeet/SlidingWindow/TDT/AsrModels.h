#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelVersion.h"
#include "Sonavex/ParakeetEncoderPrecision.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// One model that loading fetches, with the processors it runs on.
struct ModelSpec {
    std::string fileName{};
    platform::ml::MLComputeUnits computeUnits = platform::ml::MLComputeUnits::cpuAndNeuralEngine;

    bool operator==(const ModelSpec&) const = default;
};

// A loaded transducer model bundle: the four models of one version, an optional CTC head,
// the token vocabulary and the configuration they were loaded with. Also home of the
// functions that know the versions' files on disk.
struct AsrModels {
    // The version's file names besides "Preprocessor.mlmodelc", which every version shares.
    struct FileNames {
        std::string encoder{};
        std::string decoder{};
        std::string joint{};
        std::string vocabulary{};

        bool operator==(const FileNames&) const = default;
    };

    // Absent for a fused front end, whose preprocessor already encodes.
    std::shared_ptr<platform::ml::MLModel> encoder{};
    // The audio front end.
    std::shared_ptr<platform::ml::MLModel> preprocessor{};
    // The prediction network.
    std::shared_ptr<platform::ml::MLModel> decoder{};
    // The joint network that decides tokens and durations.
    std::shared_ptr<platform::ml::MLModel> joint{};
    // An auxiliary CTC output head, present only when loading found one.
    std::shared_ptr<platform::ml::MLModel> ctcHead{};
    platform::ml::MLModelConfiguration configuration{};
    TokenVocabulary vocabulary{};
    AsrModelVersion version = AsrModelVersion::v3;

    // With a split front end the preprocessor's output feeds the separate encoder; with the
    // fused one it already is the encoder output.
    bool usesSplitFrontend() const { return !hasFusedEncoder(version); }

    // The engine's logger for model bundles (category "AsrModels").
    static const AppLogger& logger();

    // The English v2 set of compiled model folders.
    static const std::set<std::string>& requiredModelNames();

    // The compiled model folders that must exist for the version; the vocabulary file is
    // tested separately. The precision matters only for v3.
    static std::set<std::string> getRequiredModels(AsrModelVersion version,
                                                   ParakeetEncoderPrecision encoderPrecision);

    // The precision matters only for v3.
    static FileNames getModelFileNames(AsrModelVersion version,
                                       ParakeetEncoderPrecision encoderPrecision);

    // The version's own folder beside `folder`, in the same cache root: whatever the given
    // folder's name, callers address the version's cache folder through it.
    static std::filesystem::path repoPath(const std::filesystem::path& folder,
                                          AsrModelVersion version);

    // Reads a vocabulary file: a JSON array of pieces indexed by id, or a JSON object from
    // decimal id texts to pieces (keys that are no id the recognizer can hold are skipped).
    // Throws AsrModelsError: modelNotFound when there is no file, loadingFailed when it
    // cannot be read or has another shape.
    static TokenVocabulary parseVocabulary(const std::filesystem::path& file);

    // Throws AsrModelsError loadingFailed for a version the running system cannot execute.
    static void checkPlatformSupport(AsrModelVersion version);
    // The same check for a system that has, or lacks, the Core ML operations of macOS 15.
    static void checkPlatformSupport(AsrModelVersion version, bool hasMacOS15CoreMLOperations);
};

}  // namespace sonavex
