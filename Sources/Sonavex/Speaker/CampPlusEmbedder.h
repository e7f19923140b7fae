#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/Speaker/CampPlusModels.h"

namespace sonavex {

// Turns a stretch of speech into one L2-normalised CAM++ speaker embedding, for callers that
// compare voices (to enroll or verify a speaker, say). An actor: its embeddings run one at a
// time. Nothing is kept between calls.
class CampPlusEmbedder {
  public:
    // The length the CAM++ model gives; not enforced, the model's own length is returned.
    static constexpr std::size_t embeddingDim = 192;

    explicit CampPlusEmbedder(CampPlusModels models);

    CampPlusEmbedder(const CampPlusEmbedder&) = delete;
    CampPlusEmbedder& operator=(const CampPlusEmbedder&) = delete;

    // CampPlusModels::downloadAndLoad, and an embedder around the models.
    static std::unique_ptr<CampPlusEmbedder> load(
        const DownloadProgressHandler& progressHandler = {});

    const CampPlusModels& models() const { return models_; }

    // 16 kHz mono samples in [-1, 1]: the preprocessor gets them times 32768 as "waveform"
    // [1, N], its "features" go on unchanged as "feats", and the model's "embedding" (of any
    // element type, read by value) comes back divided by max(its norm, 1e-9). Throws
    // ASRError::processingFailed for no samples ("CAM++ cannot embed empty audio"), for a
    // missing "features" ("CAM++ preprocessor produced no `features`") or "embedding" ("CAM++
    // produced no `embedding`"); the model runtime's errors pass through.
    std::vector<float> embed(std::span<const float> audio);
    // A file of any format the audio reader takes, converted to 16 kHz mono first; the
    // converter's errors pass through.
    std::vector<float> embed(const std::filesystem::path& audioURL);

    // Σ a[i] × b[i] over the shorter length, 0 when `a` is empty. Not normalised: the cosine
    // similarity of unit vectors, which embed returns.
    static float cosine(std::span<const float> a, std::span<const float> b);

  private:
    std::vector<float> embedIsolated(std::span<const float> audio) const;

    platform::concurrency::ActorExecutor executor_;
    const CampPlusModels models_;
};

}  // namespace sonavex
