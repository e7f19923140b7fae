/*
 * Provides the arithmetic and rules for speaker embeddings as functions that keep no state beyond
 * a shared logger. cosineDistance and validateEmbedding are the base: the first serves the
 * nearest-candidate search, the second guards speaker creation, blending and history appends.
 * History functions take a list and hand back a new one, so nothing changes until the caller
 * stores the result. updateSpeakerWithSegment combines these steps for one segment, while merging
 * and averaging rely on EmbeddingHistory. Refusals come back as empty optionals, failure values or
 * an infinite distance.
 */
#include "Sonavex/Diarizer/Clustering/SpeakerUtilities.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/DSP/VectorProducts.h"
#include "Platform/Text/NumberFormatting.h"
#include "Platform/Time/ElapsedTime.h"
#include "Sonavex/Diarizer/Clustering/EmbeddingHistory.h"
#include "Sonavex/Diarizer/VDSPOperations.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

namespace {

using platform::time::now;

constexpr float infinity = std::numeric_limits<float>::infinity();
// The magnitude every rule of this namespace asks of an embedding.
constexpr float minimumMagnitude = 0.1f;
// The limit updateSpeakerWithSegment passes on; the other list functions take their capacity from
// the caller.
constexpr std::size_t historyCapacity = 50;

const AppLogger& logger() {
    // A function-local static is built on first use, so it does not depend on the order in which
    // globals of different source files are initialised.
    static const AppLogger shared("SpeakerUtilities");
    return shared;
}

}  // namespace

const SpeakerUtilities::AssignmentConfig SpeakerUtilities::AssignmentConfig::macOS{0.65f, 0.45f,
                                                                                   4.0f, 1.0f};
// Differs from the macOS set only in its first value, 0.55 instead of 0.65.
const SpeakerUtilities::AssignmentConfig SpeakerUtilities::AssignmentConfig::iOS{0.55f, 0.45f, 4.0f,
                                                                                 1.0f};
// Carries the same four values as the macOS set.
const SpeakerUtilities::AssignmentConfig SpeakerUtilities::AssignmentConfig::current{0.65f, 0.45f,
                                                                                     4.0f, 1.0f};

SpeakerUtilities::SpeakerCreationParams::SpeakerCreationParams(
    std::string id, std::optional<std::string> name, float duration, std::vector<float> embedding,
    platform::time::Clock::TimePoint createdAt, platform::time::Clock::TimePoint updatedAt)
    : id(std::move(id)),
      duration(duration),
      embedding(std::move(embedding)),
      createdAt(createdAt),
      updatedAt(updatedAt) {
    // The parameter id has been moved from by now, so the fallback must read the member. An id of
    // "7" without a name gives "Speaker 7".
    this->name = name ? std::move(*name) : "Speaker " + this->id;
}

// Distances run from 0 for the same direction to 2 for opposite ones. For (3, 4) and (4, 3) the
// dot product is 24 and both square sums are 25, so the similarity is 24 / 25 = 0.96 and the
// distance 0.04. Unusable input gives infinity, which loses every "smaller than" comparison in the
// searches.
float SpeakerUtilities::cosineDistance(std::span<const float> a, std::span<const float> b) {
    if (a.empty() || a.size() != b.size()) {
        logger().error("Invalid embeddings: a.count=" + std::to_string(a.size()) +
                       ", b.count=" + std::to_string(b.size()));
        return infinity;
    }
    const auto sums = platform::dsp::dotAndSquares(a, b);
    // Written as a negated comparison so that NaN sums are refused along with zero ones; either
    // would spoil the division below.
    if (!(sums.squaresA > 0) || !(sums.squaresB > 0)) {
        logger().warning("Zero magnitude embedding detected");
        return infinity;
    }
    // Vectors already of length 1, within a small tolerance, skip the square roots and the
    // division, and their dot product is taken as the similarity.
    const bool unitVectors =
        std::fabs(sums.squaresA - 1) <= 0.001f && std::fabs(sums.squaresB - 1) <= 0.001f;
    const float similarity =
        unitVectors ? sums.dot : sums.dot / (std::sqrt(sums.squaresA) * std::sqrt(sums.squaresB));
    // Rounding can push the similarity slightly past -1 or 1. Both ends are clamped, so 1.0004
    // yields a distance of 0 and not a negative one.
    if (similarity <= -1) {
        return 2;
    }
    return 1 - std::min(similarity, 1.0f);
}

bool SpeakerUtilities::validateEmbedding(std::span<const float> embedding, float minMagnitude) {
    if (embedding.empty()) {
        logger().error("Empty embedding");
        return false;
    }
    const float magnitude = std::sqrt(platform::dsp::sumOfSquares(embedding));
    // The magnitude must exceed the minimum; equal is refused. The negated form also catches a NaN
    // magnitude, which is then logged as low.
    if (!(minMagnitude < magnitude)) {
        logger().warning("Low magnitude embedding: " + platform::text::shortestDecimal(magnitude));
        return false;
    }
    // Still needed after the magnitude check, because an infinite value makes the magnitude
    // infinite and passes it.
    if (!std::all_of(embedding.begin(), embedding.end(),
                     [](float value) { return std::isfinite(value); })) {
        logger().error("Embedding contains NaN or Inf");
        return false;
    }
    return true;
}

SpeakerUtilities::AssignmentDecision SpeakerUtilities::shouldAssignSpeaker(
    float distance, float duration, const AssignmentConfig& config) {
    const float confidence = 1 - distance;
    // Below 0.2 the segment is assigned however short it is; duration affects only the second
    // flag.
    if (distance < 0.2f) {
        return {true, duration >= config.minSpeakerDuration, confidence,
                "Very high confidence match"};
    }
    if (distance < config.maxDistanceForAssignment) {
        if (duration >= config.minSegmentDuration) {
            return {
                true,
                duration >= config.minSpeakerDuration && distance <= config.maxDistanceForUpdate,
                confidence, "Sufficient confidence and duration"};
        }
        return {false, false, confidence, "Duration too short"};
    }
    // A NaN distance also ends here, since both comparisons above are false for it. The confidence
    // is not clamped: a distance of 2 gives -1.
    return {false, false, confidence, "Distance too far"};
}

SpeakerUtilities::ClosestSpeaker SpeakerUtilities::findClosestSpeaker(
    std::span<const float> embedding, const std::vector<Speaker>& candidates) {
    ClosestSpeaker closest{std::nullopt, infinity};
    for (const auto& candidate : candidates) {
        const float distance = cosineDistance(embedding, candidate.currentEmbedding);
        if (distance < closest.distance) {
            // Stores a copy of the candidate, so the result does not depend on the vector living
            // on. On equal distances the earlier candidate is kept.
            closest = {candidate, distance};
        }
    }
    return closest;
}

SpeakerUtilities::SpeakerCreationResult SpeakerUtilities::validateSpeakerCreation(
    const std::string& id, const std::optional<std::string>& name, float duration,
    std::span<const float> embedding, const AssignmentConfig& config) {
    // Duration is checked first, so input failing both tests reports the duration. Exactly the
    // minimum passes.
    if (duration < config.minSpeakerDuration) {
        return SpeakerCreationFailure{"Duration " + platform::text::shortestDecimal(duration) +
                                      " < minimum " +
                                      platform::text::shortestDecimal(config.minSpeakerDuration)};
    }
    if (!validateEmbedding(embedding, minimumMagnitude)) {
        return SpeakerCreationFailure{"Invalid embedding: failed quality checks"};
    }
    // Read once, so both dates of the new speaker are identical.
    const auto created = now();
    return SpeakerCreationParams(id, name, duration, VDSPOperations::l2Normalize(embedding),
                                 created, created);
}

std::optional<Speaker> SpeakerUtilities::createSpeaker(const std::string& id,
                                                       const std::optional<std::string>& name,
                                                       float duration,
                                                       std::span<const float> embedding,
                                                       const AssignmentConfig& config) {
    const auto result = validateSpeakerCreation(id, name, duration, embedding, config);
    // Turns the failure value into a log line and an empty result; past this point the variant
    // holds the creation parameters.
    if (const auto* failure = std::get_if<SpeakerCreationFailure>(&result)) {
        logger().error("Failed to create speaker: " + failure->reason);
        return std::nullopt;
    }
    const auto& params = std::get<SpeakerCreationParams>(result);
    return Speaker(params.id, params.name, params.embedding, params.duration, params.createdAt,
                   params.updatedAt, false);
}

std::optional<std::vector<float>> SpeakerUtilities::updateEmbedding(
    std::span<const float> current, std::span<const float> newEmbedding, float alpha) {
    if (current.empty() || current.size() != newEmbedding.size() ||
        !validateEmbedding(newEmbedding, minimumMagnitude)) {
        logger().error("Invalid embeddings for update");
        return std::nullopt;
    }
    // Both sides are brought to length 1 first, so alpha weighs directions and a long vector gains
    // no extra influence.
    const auto old = VDSPOperations::l2Normalize(current);
    const auto added = VDSPOperations::l2Normalize(newEmbedding);
    std::vector<float> blended(old.size());
    for (std::size_t i = 0; i < blended.size(); ++i) {
        // With alpha 0.9, old (1, 0) and added (0, 1) blend to (0.9, 0.1); the final normalisation
        // makes that about (0.994, 0.110).
        blended[i] = alpha * old[i] + (1 - alpha) * added[i];
    }
    // A blend of two different unit vectors is shorter than 1, so the length has to be restored.
    return VDSPOperations::l2Normalize(blended);
}

std::optional<SpeakerUtilities::RawEmbeddingAppend> SpeakerUtilities::addRawEmbedding(
    std::vector<RawEmbedding> list, platform::system::UUID segmentId,
    std::span<const float> embedding, platform::time::Clock::TimePoint timestamp,
    std::size_t maxCapacity) {
    if (!validateEmbedding(embedding, minimumMagnitude)) {
        logger().warning("Invalid embedding for segment " + segmentId.uuidString());
        return std::nullopt;
    }
    // A full list loses its front entry, the oldest when entries were appended in order, so 50 of
    // 50 becomes 49 and then 50 again. The check for empty keeps a capacity of 0 from erasing in
    // an empty list.
    if (!list.empty() && list.size() >= maxCapacity) {
        list.erase(list.begin());
    }
    list.emplace_back(segmentId, VDSPOperations::l2Normalize(embedding), timestamp);
    // True from the third entry on. It is worked out before the list is moved into the result, as
    // a moved-from list no longer has a dependable size.
    const bool recalculate = list.size() > 2;
    return RawEmbeddingAppend{std::move(list), recalculate};
}

SpeakerUtilities::RawEmbeddingRemoval SpeakerUtilities::removeRawEmbedding(
    std::vector<RawEmbedding> list, platform::system::UUID segmentId) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const RawEmbedding& entry) {
        return entry.segmentId == segmentId;
    });
    // An unknown segment hands the list back unchanged, with no removed entry and no recalculation
    // requested.
    if (found == list.end()) {
        return {std::move(list), std::nullopt, false};
    }
    RawEmbedding removed = std::move(*found);
    list.erase(found);
    // Read after the erase and before the move: an emptied history leaves nothing to recalculate
    // from.
    const bool recalculate = !list.empty();
    return {std::move(list), std::move(removed), recalculate};
}

std::optional<SpeakerUtilities::SpeakerUpdateResult> SpeakerUtilities::updateSpeakerWithSegment(
    std::span<const float> currentMainEmbedding,
    const std::vector<RawEmbedding>& currentRawEmbeddings, float currentDuration,
    float segmentDuration, std::span<const float> segmentEmbedding,
    platform::system::UUID segmentId, float alpha, float minSegmentDuration) {
    // A segment of exactly the minimum length is accepted. On refusal the caller's history and
    // duration are untouched.
    if (segmentDuration < minSegmentDuration ||
        !validateEmbedding(segmentEmbedding, minimumMagnitude)) {
        return std::nullopt;
    }
    const auto normalized = VDSPOperations::l2Normalize(segmentEmbedding);
    auto appended =
        addRawEmbedding(currentRawEmbeddings, segmentId, normalized, now(), historyCapacity);
    if (!appended) {
        return std::nullopt;
    }
    // The main embedding is itself optional: if the current one is empty or of another length,
    // that field comes back empty while the history and the summed duration, say 12 s + 3 s = 15
    // s, are still filled in.
    return SpeakerUpdateResult{updateEmbedding(currentMainEmbedding, normalized, alpha),
                               std::move(appended->updated), currentDuration + segmentDuration,
                               appended->shouldRecalculate};
}

SpeakerUtilities::SpeakerMerge SpeakerUtilities::mergeSpeakers(
    const std::vector<RawEmbedding>& speaker1Raw, float speaker1Duration,
    const std::vector<RawEmbedding>& speaker2Raw, float speaker2Duration, std::size_t maxCapacity) {
    std::vector<RawEmbedding> merged = speaker1Raw;
    merged.insert(merged.end(), speaker2Raw.begin(), speaker2Raw.end());
    // The history is trimmed before averaging, so entries that do not survive the cut have no say
    // in the new main embedding. The durations are still added in full.
    merged = EmbeddingHistory::keepNewest(std::move(merged), maxCapacity);
    auto average = EmbeddingHistory::normalizedMeanOfFirstLength(
        merged,
        [](const RawEmbedding& entry) -> const std::vector<float>& { return entry.embedding; });
    // The average was computed above because this line moves the merged list away.
    return {std::move(merged), speaker1Duration + speaker2Duration, std::move(average)};
}

std::optional<std::vector<float>> SpeakerUtilities::averageEmbeddings(
    const std::vector<std::vector<float>>& embeddings) {
    // Uses the same averaging as mergeSpeakers; here the elements are the embeddings themselves,
    // so the accessor just returns its argument.
    return EmbeddingHistory::normalizedMeanOfFirstLength(
        embeddings,
        [](const std::vector<float>& embedding) -> const std::vector<float>& { return embedding; });
}

}  // namespace sonavex
