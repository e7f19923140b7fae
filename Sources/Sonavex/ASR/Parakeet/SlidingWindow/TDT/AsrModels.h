#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Platform/ML/MLPredictionOptions.h"
#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelFiles.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelVersion.h"
#include "Sonavex/ModelNames/ParakeetEncoderPrecision.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// A loaded transducer model bundle: the four models of one version, an optional CTC head,
// the token vocabulary and the configuration they were loaded with. Its static functions are
// the one door to what knows the versions' files (AsrModelFiles), their vocabulary
// (AsrVocabularyFile), the platform check (AsrPlatformSupport), their download
// (AsrModelsDownload), their loading (AsrModelsLoading) and configurations
// (AsrModelConfigurations), each in a file pair of its own.
//
// A bundle has one of two decoder arrangements: the prediction network and the joint as two
// models (`decoder` and `joint`), or as one model (`decoderJoint`, the ONNX exports' form,
// with neither of the others).
struct AsrModels {
    using FileNames = AsrModelFileNames;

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
    // The prediction network and the joint in one model; when present, `decoder` and `joint`
    // are absent.
    std::shared_ptr<platform::ml::MLModel> decoderJoint{};

    bool hasFusedDecoderJoint() const { return decoderJoint != nullptr; }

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

    // --- Download and loading ---
    // A folder given to these functions is taken as a folder inside a model cache root: they
    // work in the version's own cache folder beside it (see repoPath). Models come through the
    // model hub, which downloads what the cache lacks and recovers once from a damaged cache;
    // its errors pass through unwrapped.

    // The variant by which the hub knows the version's files: the precision's raw value for
    // v3, whose repository holds several encoders; none for every other version.
    static std::optional<std::string> hubVariant(AsrModelVersion version,
                                                 ParakeetEncoderPrecision encoderPrecision);

    // Whether the version's required model folders and vocabulary file exist beside `folder`;
    // contents are not examined.
    static bool modelsExist(const std::filesystem::path& folder, AsrModelVersion version,
                            ParakeetEncoderPrecision encoderPrecision);
    // The same for the version whose cache folder the path names (v3 when it names none), at
    // int8.
    static bool modelsExist(const std::filesystem::path& folder);

    // Makes the version's files present in its cache folder beside `directory` (by default
    // the engine's models folder for the version) and returns that directory. Without
    // `force`, files already complete are left alone; with it the version's folder is removed
    // first.
    static std::filesystem::path download(const std::optional<std::filesystem::path>& directory,
                                          bool force, AsrModelVersion version,
                                          ParakeetEncoderPrecision encoderPrecision,
                                          const DownloadProgressHandler& progressHandler);
    // Fetches the vocabulary file on its own, from the revision "main", when the model
    // download left none.
    static void ensureVocabularyDownloaded(AsrModelVersion version,
                                           ParakeetEncoderPrecision encoderPrecision,
                                           const std::filesystem::path& targetDir);

    // Loads the bundle through the model hub: the split preprocessor on the CPU only, the
    // encoder on `encoderComputeUnits` (else the configuration's units), the rest on the
    // configuration's units (defaultConfiguration() when none is given).
    static AsrModels load(const std::filesystem::path& directory,
                          const std::optional<platform::ml::MLModelConfiguration>& configuration,
                          AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision,
                          std::optional<platform::ml::MLComputeUnits> encoderComputeUnits,
                          const DownloadProgressHandler& progressHandler);
    // Loads every file from `directory` itself, without the hub; the vocabulary must name every
    // id below the blank id.
    static AsrModels loadLocal(
        const std::filesystem::path& directory, AsrModelVersion version,
        const std::optional<platform::ml::MLModelConfiguration>& configuration,
        ParakeetEncoderPrecision encoderPrecision,
        std::optional<platform::ml::MLComputeUnits> encoderComputeUnits);
    // `load` from the version's default cache folder, at int8.
    static AsrModels loadFromCache(
        const std::optional<platform::ml::MLModelConfiguration>& configuration,
        AsrModelVersion version, std::optional<platform::ml::MLComputeUnits> encoderComputeUnits,
        const DownloadProgressHandler& progressHandler);
    // `load` of v3 at int8, from the directory or the v3 default cache folder.
    static AsrModels loadWithAutoRecovery(
        const std::optional<std::filesystem::path>& directory,
        const std::optional<platform::ml::MLModelConfiguration>& configuration,
        std::optional<platform::ml::MLComputeUnits> encoderComputeUnits,
        const DownloadProgressHandler& progressHandler);
    // `download` (not forced), then `load` from the folder it returns.
    static AsrModels downloadAndLoad(
        const std::optional<std::filesystem::path>& directory,
        const std::optional<platform::ml::MLModelConfiguration>& configuration,
        AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision,
        std::optional<platform::ml::MLComputeUnits> encoderComputeUnits,
        const DownloadProgressHandler& progressHandler);

    // The engine's default models folder for the version's repository.
    static std::filesystem::path defaultCacheDirectory(AsrModelVersion version);
    // Whether the version's files in its default cache folder exist and load on the CPU;
    // every failure is false, with a log line.
    static bool isModelValid(AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision);

    // CPU and Neural Engine, low-precision GPU accumulation allowed.
    static platform::ml::MLModelConfiguration defaultConfiguration();
    // CPU only when the environment holds "CI", else CPU and Neural Engine; low-precision GPU
    // accumulation as asked. Nothing on the loading path uses it.
    static platform::ml::MLModelConfiguration optimizedConfiguration(bool enableFP16);
    // Options without output backings.
    static platform::ml::MLPredictionOptions optimizedPredictionOptions();
};

}  // namespace sonavex
