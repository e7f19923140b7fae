/*
 * Keeps a speaker's main embedding in step with its history of segment embeddings. Adding, merging
 * and removing entries all end in recalculateMainEmbedding, which derives the centroid from the
 * history as it then stands. Code that edits the history directly must call it too, or the
 * centroid goes stale. Embeddings too short to give a direction are turned away before they change
 * anything.
 */
#include "Sonavex/Diarizer/Clustering/Speaker.h"

#include <algorithm>

#include "Platform/DSP/VectorProducts.h"
#include "Sonavex/Diarizer/Clustering/EmbeddingHistory.h"
#include "Sonavex/Diarizer/Clustering/SendableSpeaker.h"
#include "Sonavex/Diarizer/VDSPOperations.h"
#include "Sonavex/Shared/ConfigChecks.h"

namespace sonavex {

namespace {

platform::time::Clock::TimePoint now() {
    return platform::time::currentClock()->now();
}

// Embeddings whose squares sum to at most this carry no direction worth keeping.
constexpr float minimumSquares = 0.01f;

// The limit is on the squared length, so it lies at a length of about 0.1: {0.05, 0.05} sums to
// 0.005 and is refused, {0.3, 0} sums to 0.09 and passes.
bool carriesDirection(std::span<const float> embedding) {
    return platform::dsp::sumOfSquares(embedding) > minimumSquares;
}

}  // namespace

RawEmbedding::RawEmbedding(platform::system::UUID segmentId, std::span<const float> embedding,
                           platform::time::Clock::TimePoint timestamp)
    : segmentId(segmentId),
      embedding(VDSPOperations::l2Normalize(embedding)),
      timestamp(timestamp) {}

Speaker::Speaker() : Speaker(std::nullopt, std::nullopt, {}, 0) {}

Speaker::Speaker(std::optional<std::string> id, std::optional<std::string> name,
                 std::span<const float> currentEmbedding, float duration,
                 std::optional<platform::time::Clock::TimePoint> createdAt,
                 std::optional<platform::time::Clock::TimePoint> updatedAt, bool isPermanent)
    : currentEmbedding(VDSPOperations::l2Normalize(currentEmbedding)),
      duration(duration),
      isPermanent(isPermanent),
      id_(id ? std::move(*id) : platform::system::UUID::random().uuidString()) {
    // Reads id_ rather than the parameter, whose string has been moved out by now; id_ also covers
    // the generated id.
    this->name = name ? std::move(*name) : id_;
    const auto entry = now();
    this->createdAt = createdAt.value_or(entry);
    this->updatedAt = updatedAt.value_or(entry);
}

void Speaker::addRawEmbedding(RawEmbedding entry) {
    if (!carriesDirection(entry.embedding)) {
        return;
    }
    if (rawEmbeddings.size() >= maxRawEmbeddings) {
        rawEmbeddings.erase(rawEmbeddings.begin());
    }
    rawEmbeddings.push_back(std::move(entry));
    recalculateMainEmbedding();
}

// The first entry decides which length takes part in the mean, so dropping or removing it can
// change which entries count.
void Speaker::recalculateMainEmbedding() {
    auto mean = EmbeddingHistory::normalizedMeanOfFirstLength(
        rawEmbeddings,
        [](const RawEmbedding& entry) -> const std::vector<float>& { return entry.embedding; });
    if (!mean) {
        return;
    }
    currentEmbedding = std::move(*mean);
    updatedAt = now();
}

void Speaker::updateMainEmbedding(float addedDuration, std::span<const float> embedding,
                                  platform::system::UUID segmentId, float alpha) {
    if (!carriesDirection(embedding)) {
        return;
    }
    const auto normalized = VDSPOperations::l2Normalize(embedding);
    // This already replaces the main embedding with the history mean, the new entry included, so
    // the blend below starts from that mean and not from the previous centroid. With {1, 0} in the
    // history, {0, 1} added and alpha 0.9, the mean is {0.707, 0.707}, the blend {0.636, 0.736}
    // and the normalised result {0.654, 0.757}.
    addRawEmbedding(RawEmbedding(segmentId, normalized, now()));
    if (currentEmbedding.size() == normalized.size()) {
        for (std::size_t i = 0; i < normalized.size(); ++i) {
            currentEmbedding[i] = alpha * currentEmbedding[i] + (1 - alpha) * normalized[i];
        }
        currentEmbedding = VDSPOperations::l2Normalize(currentEmbedding);
    }
    // Reached even when the lengths differ and the blend was skipped: the speech still counts.
    duration += addedDuration;
    updatedAt = now();
    updateCount = ConfigChecks::saturatingSum(updateCount, 1);
}

void Speaker::mergeWith(const Speaker& other, const std::optional<std::string>& keepName) {
    std::vector<RawEmbedding> combined = rawEmbeddings;
    combined.insert(combined.end(), other.rawEmbeddings.begin(), other.rawEmbeddings.end());
    rawEmbeddings = EmbeddingHistory::keepNewest(std::move(combined), maxRawEmbeddings);
    duration += other.duration;
    if (keepName) {
        name = *keepName;
    }
    recalculateMainEmbedding();
    // Needed besides the recalculation, which leaves the date alone when the combined history is
    // empty.
    updatedAt = now();
    updateCount = ConfigChecks::saturatingSum(updateCount, other.updateCount);
}

std::optional<RawEmbedding> Speaker::removeRawEmbedding(platform::system::UUID segmentId) {
    const auto found =
        std::find_if(rawEmbeddings.begin(), rawEmbeddings.end(),
                     [&](const RawEmbedding& entry) { return entry.segmentId == segmentId; });
    if (found == rawEmbeddings.end()) {
        return std::nullopt;
    }
    // Moved out before the erase, which invalidates the iterator.
    RawEmbedding removed = std::move(*found);
    rawEmbeddings.erase(found);
    // When the last entry has gone this does nothing, so the speaker keeps its former main
    // embedding.
    recalculateMainEmbedding();
    return removed;
}

SendableSpeaker Speaker::toSendable() const {
    return SendableSpeaker(*this);
}

}  // namespace sonavex
