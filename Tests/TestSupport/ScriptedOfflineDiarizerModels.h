#pragma once

// Programmatic stand-ins for the offline diarizer's four models, honouring their contract,
// and the repository folder that holds them beside "plda-parameters.json".
//
// The audio carries the script as the streaming stand-ins read it (ScriptedDiarizerModels.h):
// segmentation frame f of a window holds its powerset class and voice in samples f × 270 and
// f × 270 + 1. Segmentation "audio" float32 [B, 1, 160000] gives "segments" [B, 589, 7]:
// logit 1 for the written class, 0 for the others. FBank "audio" [1, 1, 160000] gives
// "fbank_features" [1, 1, 80, 590]: bin v of frame f is 1 when segmentation frame f holds
// voice v; frame 589 is a reference of zeros, so that whatever is subtracted from a bin
// across frames, the differences to it keep the script. Embedding "fbank_features" and
// "weights" [1, 589] give "embedding" [1, 256]: the sum over frames of the weight times the
// unit vector of the frame's voice. PldaRho "embeddings" [n, 256] gives "rho" [n, 128]: the
// first 128 values of each row. Every model counts its calls in a shared log; each variation
// of the contract is an option.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/ProgrammaticModels.h"

namespace testsupport::offline {

using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using platform::ml::ProgrammaticModel;

inline constexpr std::int64_t windowSamples = 160000;
inline constexpr std::int64_t segmentationFrames = 589;
inline constexpr std::int64_t fbankBins = 80;
inline constexpr std::int64_t fbankFrames = segmentationFrames + 1;
inline constexpr std::int64_t embeddingSize = 256;
inline constexpr std::int64_t rhoSize = 128;

// What the models were asked, call by call.
class OfflineModelLog {
  public:
    void segmentationCall(std::int64_t windows, std::vector<std::vector<float>> audio);
    void fbankCall(std::int64_t inputs);
    void embeddingCall(std::vector<float> weights);
    void pldaCall(std::int64_t rows);

    std::vector<std::int64_t> segmentationBatches() const;
    // Every window the segmentation model saw, when the options keep them.
    std::vector<std::vector<float>> segmentationWindows() const;
    std::vector<std::int64_t> fbankBatches() const;
    std::vector<std::vector<float>> embeddingWeights() const;
    std::vector<std::int64_t> pldaBatches() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::int64_t> segmentationBatches_;
    std::vector<std::vector<float>> segmentationWindows_;
    std::vector<std::int64_t> fbankBatches_;
    std::vector<std::vector<float>> embeddingWeights_;
    std::vector<std::int64_t> pldaBatches_;
};

struct OfflineSegmentationOptions {
    std::int64_t classes = 7;
    // The name of the scores output.
    std::string outputName = "segments";
    MLMultiArrayDataType scoreType = MLMultiArrayDataType::float32;
    // Scores [F, C] of the first window only.
    bool rankTwo = false;
    // Windows answered beyond those given.
    std::int64_t extraWindows = 0;
    // Answers zeros of this shape instead.
    std::optional<MLShape> shape{};
    // Keeps every window in the log.
    bool keepWindows = false;
    std::function<bool(int call)> throwsAt{};
    std::function<void()> onPrediction{};
};

enum class AudioConstraint { fixed, enumerated, range };

struct FbankOptions {
    AudioConstraint audioConstraint = AudioConstraint::fixed;
    // Features in storage padded past each frame row.
    bool paddedStrides = false;
    // Declares and returns "fbank_features".
    bool features = true;
    // Outputs a batch answers beyond (or, negative, short of) its inputs.
    int extraBatchOutputs = 0;
    std::function<bool(int call)> throwsAt{};
};

struct OfflineEmbeddingOptions {
    MLMultiArrayDataType embeddingType = MLMultiArrayDataType::float32;
    bool embedding = true;
    // Values of the embedding output.
    std::int64_t size = embeddingSize;
    std::function<bool(int call)> throwsAt{};
    std::function<void()> onPrediction{};
};

struct PldaOptions {
    MLMultiArrayDataType rhoType = MLMultiArrayDataType::float32;
    bool rho = true;
    // Values per row of the rho output.
    std::int64_t rowSize = rhoSize;
    std::function<bool(int call)> throwsAt{};
};

struct OfflineModelOptions {
    OfflineSegmentationOptions segmentation{};
    FbankOptions fbank{};
    OfflineEmbeddingOptions embedding{};
    PldaOptions plda{};
    std::shared_ptr<OfflineModelLog> log = std::make_shared<OfflineModelLog>();
};

ProgrammaticModel scriptedOfflineSegmentationModel(const OfflineModelOptions& options);
ProgrammaticModel scriptedFbankModel(const OfflineModelOptions& options);
ProgrammaticModel scriptedOfflineEmbeddingModel(const OfflineModelOptions& options);
ProgrammaticModel scriptedPldaRhoModel(const OfflineModelOptions& options);

// The psi values the written parameter file holds: 1, 2, ... 128.
std::vector<double> scriptedPsi();
// The JSON text of a parameter file holding these float values.
std::string pldaParametersJSON(const std::vector<float>& psi);

// Writes the four models as "Segmentation.mlmodelc", "FBank.mlmodelc", "Embedding.mlmodelc"
// and "PldaRho.mlmodelc" into `folder`, each naming a scripted model registered under a name
// unique to the folder, and "plda-parameters.json" with scriptedPsi.
void writeOfflineDiarizerFolder(const std::filesystem::path& folder,
                                const OfflineModelOptions& options = {});

}  // namespace testsupport::offline
