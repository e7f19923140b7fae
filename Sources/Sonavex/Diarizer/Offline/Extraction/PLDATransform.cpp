/*
 * Turns float embeddings into double-precision rho vectors by running a model over them in bounded
 * batches, and compares two such vectors by cosine similarity. Both transform overloads check the
 * vector sizes, and the single-vector one goes through the batch one, so warm-up, cancellation
 * checks and splitting are the same for both. Rows come back in input order, and any failure after
 * the warm-up ends the call without partial rows. Model inputs come from one memory service kept
 * for the life of the object.
 */
#include "Sonavex/Diarizer/Offline/Extraction/PLDATransform.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "Platform/Concurrency/Cancellation.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizationError.h"
#include "Sonavex/Diarizer/Offline/Extraction/ModelOutputValues.h"
#include "Sonavex/Shared/MultiArrayOutput.h"
#include "Sonavex/Shared/NeuralEnginePrefetch.h"
#include "Sonavex/Shared/ZeroCopyDiarizerFeatureProvider.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArrayDataType;

std::string sizeError(std::size_t count, const char* form) {
    return "Expected " + std::to_string(PLDATransform::embeddingDimension) + "-dim " + form +
           ", got " + std::to_string(count);
}

}  // namespace

PLDATransform::PLDATransform(std::shared_ptr<platform::ml::MLModel> pldaRhoModel,
                             std::vector<double> psi)
    : pldaRhoModel_(std::move(pldaRhoModel)),
      psi_(std::move(psi)),
      memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()),
      logger_("OfflinePLDA") {}

std::vector<std::vector<double>> PLDATransform::transform(
    const std::vector<std::vector<float>>& embeddings) const {
    if (embeddings.empty()) {
        return {};
    }
    // One vector of the wrong size rejects the whole call before the model runs. transformBatch
    // relies on this: it gives each vector a slot of exactly embeddingDimension values, and a
    // longer one would run into its neighbour's.
    for (const auto& embedding : embeddings) {
        if (static_cast<std::int64_t>(embedding.size()) != embeddingDimension) {
            throw OfflineDiarizationError::invalidConfiguration(
                sizeError(embedding.size(), "embeddings"));
        }
    }
    // Warm-up is optional: a standard exception here is only logged, and the real prediction still
    // runs and reports its own errors.
    try {
        performWarmup();
    } catch (const std::exception& error) {
        logger_.debug(std::string("PLDA warmup skipped due to error: ") + error.what());
    }
    // Sits outside the try block so that a cancellation raised here reaches the caller instead of
    // being logged as a warm-up error.
    platform::concurrency::checkCancellation();
    std::vector<std::vector<double>> rows;
    rows.reserve(embeddings.size());
    const std::span<const std::vector<float>> all(embeddings);
    // The last batch takes what is left: were maxBatchSize 32, 70 embeddings would go as 32, 32
    // and 6. The check is skipped at start 0 because one has just been made.
    for (std::size_t start = 0; start < all.size(); start += maxBatchSize) {
        if (start > 0) {
            platform::concurrency::checkCancellation();
        }
        const auto count = std::min<std::size_t>(maxBatchSize, all.size() - start);
        for (auto& row : transformBatch(all.subspan(start, count))) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::vector<double> PLDATransform::transform(std::span<const float> embedding) const {
    if (static_cast<std::int64_t>(embedding.size()) != embeddingDimension) {
        throw OfflineDiarizationError::invalidConfiguration(
            sizeError(embedding.size(), "embedding"));
    }
    auto rows = transform(std::vector<std::vector<float>>{{embedding.begin(), embedding.end()}});
    return rows.empty() ? std::vector<double>{} : std::move(rows.front());
}

std::vector<std::vector<double>> PLDATransform::transformBatch(
    std::span<const std::vector<float>> embeddings) const {
    const auto n = static_cast<std::int64_t>(embeddings.size());
    if (n == 0) {
        return {};
    }
    // transform never exceeds this limit because it splits first; the check guards direct calls.
    if (n > maxBatchSize) {
        throw OfflineDiarizationError::invalidBatchSize(
            "PldaRho batch size must be <= " + std::to_string(maxBatchSize) + ", got " +
            std::to_string(n));
    }
    // The first dimension is the actual count n, so a short last batch is not padded with extra
    // rows.
    auto input = memoryOptimizer_->createAlignedArray({n, embeddingDimension},
                                                      MLMultiArrayDataType::float32);
    for (std::int64_t i = 0; i < n; ++i) {
        memoryOptimizer_->optimizedCopy(embeddings[static_cast<std::size_t>(i)], *input,
                                        i * embeddingDimension, false);
    }
    const ZeroCopyDiarizerFeatureProvider provider(
        {{"embeddings", MLFeatureValue::fromMultiArray(input)}});
    prefetchToNeuralEngine(*input);
    const auto output = pldaRhoModel_->prediction(provider);
    const auto rho = multiArrayOutput(*output, "rho");
    if (!rho) {
        throw OfflineDiarizationError::processingFailed("PldaRho model did not produce rho output");
    }
    // The output is read as one flat run in which row i begins at i * rhoDimension, matching the
    // order in which the inputs were laid out.
    const auto values = leadingFloatValues(*rho, n * rhoDimension, "rho");
    std::vector<std::vector<double>> rows(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        const auto first = values.begin() + i * rhoDimension;
        rows[static_cast<std::size_t>(i)].assign(first, first + rhoDimension);
    }
    return rows;
}

// Runs one prediction on a single-row input and drops the result. The buffer is requested under a
// fixed key, separately from the arrays that carry real batches.
void PLDATransform::performWarmup() const {
    auto input = memoryOptimizer_->getPooledBuffer(
        "offline_plda_warmup_embedding_" + std::to_string(embeddingDimension),
        {1, embeddingDimension}, MLMultiArrayDataType::float32);
    memoryOptimizer_->optimizedCopy({}, *input, 0, true);
    const ZeroCopyDiarizerFeatureProvider provider(
        {{"embeddings", MLFeatureValue::fromMultiArray(input)}});
    prefetchToNeuralEngine(*input);
    pldaRhoModel_->prediction(provider);
}

// Cosine similarity: the dot product divided by both lengths. For vectors starting 3, 4 and 4, 3
// with zeros after, that is 24 / (5 * 5) = 0.96. A wrong or unequal size gives 0, which a caller
// cannot tell from orthogonal vectors.
double PLDATransform::score(std::span<const double> a, std::span<const double> b) const {
    if (static_cast<std::int64_t>(a.size()) != rhoDimension || b.size() != a.size()) {
        return 0;
    }
    double dot = 0;
    double aa = 0;
    double bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    const double denominator = std::sqrt(aa) * std::sqrt(bb);
    // A zero vector makes the denominator 0, and a NaN fails the comparison too; both return 0
    // rather than dividing.
    return denominator > 0 ? dot / denominator : 0;
}

}  // namespace sonavex
