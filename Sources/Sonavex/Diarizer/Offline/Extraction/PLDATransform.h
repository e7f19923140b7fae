#pragma once

#include <memory>
#include <span>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Sonavex/Shared/ANEMemoryOptimizer.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// Projects 256-value speaker embeddings into the 128-dimensional PLDA space ("rho") with the
// PldaRho model, and carries the PLDA eigenvalues psi of that space.
//
// Model contract: input "embeddings" float32 [n, 256], 1 ≤ n ≤ 32, one embedding per row;
// output "rho" float32 or float16 [n, 128] (at least n × 128 values read in logical order).
//
// Immutable; copies share the memory service and its pool. Calls run on the caller's thread.
class PLDATransform {
  public:
    static constexpr std::int64_t embeddingDimension = 256;
    static constexpr std::int64_t rhoDimension = 128;
    static constexpr std::int64_t maxBatchSize = 32;

    PLDATransform(std::shared_ptr<platform::ml::MLModel> pldaRhoModel, std::vector<double> psi);

    // One row of 128 values per embedding, in input order, in batches of at most 32 after one
    // warm-up prediction (a failed warm-up is only logged). Nothing at all for no embeddings.
    // Every size is checked first: OfflineDiarizationError::invalidConfiguration "Expected
    // 256-dim embeddings, got " and the count. processingFailed when "rho" is missing, not
    // float32 or float16, or shorter than n × 128; prediction errors and cancellation
    // (checked before each batch) pass through.
    std::vector<std::vector<double>> transform(
        const std::vector<std::vector<float>>& embeddings) const;
    // The same for one embedding ("-dim embedding" in its size error).
    std::vector<double> transform(std::span<const float> embedding) const;

    // The cosine similarity of two rho vectors of 128 values each; 0 for other sizes or a
    // zero vector.
    double score(std::span<const double> a, std::span<const double> b) const;

    const std::vector<double>& psi() const { return psi_; }
    // The same as psi: VBx's per-dimension phi.
    const std::vector<double>& phiParameters() const { return psi_; }
    const std::shared_ptr<platform::ml::MLModel>& pldaRhoModel() const { return pldaRhoModel_; }

  private:
    std::vector<std::vector<double>> transformBatch(
        std::span<const std::vector<float>> embeddings) const;
    void performWarmup() const;

    std::shared_ptr<platform::ml::MLModel> pldaRhoModel_;
    std::vector<double> psi_;
    std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;
    AppLogger logger_;
};

}  // namespace sonavex
