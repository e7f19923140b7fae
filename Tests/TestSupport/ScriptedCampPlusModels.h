#pragma once

// Programmatic stand-ins for the CAM++ speaker embedder's two models, honouring their
// contract: the preprocessor takes "waveform" float32 [1, N] and gives "features" [1, N], the
// waveform divided back by 32768; the CAM++ model takes "feats" and gives "embedding" [1, 192]
// whose value j is the sum of the features at the positions j, j + 192, j + 384, ... So a test
// writes the embedding it expects into the audio, and the scale shows in the log.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/ProgrammaticModels.h"

namespace testsupport::campplus {

using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using platform::ml::ProgrammaticModel;

inline constexpr std::int64_t embeddingLength = 192;

// What the preprocessor was given, and the shapes the CAM++ model was given.
class CampPlusLog {
  public:
    void preprocessed(std::vector<float> waveform);
    void embedded(MLShape featsShape);
    std::vector<std::vector<float>> waveforms() const;
    std::vector<MLShape> featsShapes() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::vector<float>> waveforms_;
    std::vector<MLShape> featsShapes_;
};

struct PreprocessorOptions {
    // Declares and returns "features".
    bool features = true;
    std::shared_ptr<CampPlusLog> log{};
};

struct EmbeddingModelOptions {
    MLMultiArrayDataType embeddingType = MLMultiArrayDataType::float32;
    // Declares and returns "embedding".
    bool embedding = true;
    std::shared_ptr<CampPlusLog> log{};
};

ProgrammaticModel scriptedCampPlusPreprocessor(PreprocessorOptions options = {});
ProgrammaticModel scriptedCampPlusModel(EmbeddingModelOptions options = {});

// Writes both models into `folder` ("CamPlusPreprocessor" and "CamPlusPlus", compiled models
// or, with `sourcePackages`, model packages), each naming a scripted model registered under a
// name unique to the folder.
void writeCampPlusModelFolder(const std::filesystem::path& folder,
                              PreprocessorOptions preprocessor = {},
                              EmbeddingModelOptions model = {}, bool sourcePackages = false);

}  // namespace testsupport::campplus
