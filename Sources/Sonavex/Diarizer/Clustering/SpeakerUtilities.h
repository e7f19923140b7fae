#pragma once

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "Platform/System/UUID.h"
#include "Platform/Time/Clock.h"
#include "Sonavex/Diarizer/Clustering/Speaker.h"

namespace sonavex {

// Speaker arithmetic and rules on plain values: the cosine distance by which the speaker
// database compares embeddings, embedding validation, an assignment decision with its presets,
// validated speaker creation, and the history and merge rules of Speaker on bare arrays.
// Stateless and safe from any thread; nothing throws, refusals are return values with a log line
// (category "SpeakerUtilities"). Floats in messages are written as their shortest decimals.
struct SpeakerUtilities {
    struct AssignmentConfig {
        // Largest distance (exclusive) at which an embedding joins an existing speaker.
        float maxDistanceForAssignment = 0.65f;
        // Largest distance (inclusive) at which the speaker's embedding is also updated.
        float maxDistanceForUpdate = 0.45f;
        // Seconds of speech needed to create a speaker or update its embedding.
        float minSpeakerDuration = 4.0f;
        // Seconds a segment needs before it is assigned at all.
        float minSegmentDuration = 1.0f;

        static const AssignmentConfig macOS;
        static const AssignmentConfig iOS;
        // The preset of the platform the engine is built for: the desktop one (macOS values).
        static const AssignmentConfig current;
    };

    struct AssignmentDecision {
        bool shouldAssign = false;
        bool shouldUpdate = false;
        float confidence = 0;
        std::string reason;
    };

    struct SpeakerCreationParams {
        std::string id;
        std::string name;
        float duration = 0;
        std::vector<float> embedding;
        platform::time::Clock::TimePoint createdAt{};
        platform::time::Clock::TimePoint updatedAt{};

        SpeakerCreationParams() = default;
        // An absent name is "Speaker " followed by the id.
        SpeakerCreationParams(std::string id, std::optional<std::string> name, float duration,
                              std::vector<float> embedding,
                              platform::time::Clock::TimePoint createdAt,
                              platform::time::Clock::TimePoint updatedAt);
    };

    struct SpeakerCreationFailure {
        std::string reason;
    };

    using SpeakerCreationResult = std::variant<SpeakerCreationParams, SpeakerCreationFailure>;

    struct SpeakerUpdateResult {
        std::optional<std::vector<float>> updatedMainEmbedding;
        std::vector<RawEmbedding> updatedRawEmbeddings;
        float updatedDuration = 0;
        bool shouldRecalculate = false;
    };

    struct ClosestSpeaker {
        std::optional<Speaker> speaker;
        float distance = 0;
    };

    struct RawEmbeddingAppend {
        std::vector<RawEmbedding> updated;
        bool shouldRecalculate = false;
    };

    struct RawEmbeddingRemoval {
        std::vector<RawEmbedding> updated;
        std::optional<RawEmbedding> removed;
        bool shouldRecalculate = false;
    };

    struct SpeakerMerge {
        std::vector<RawEmbedding> mergedRaw;
        float mergedDuration = 0;
        std::optional<std::vector<float>> newMainEmbedding;
    };

    SpeakerUtilities() = delete;

    // 1 − cosine similarity, in [0, 2]: 0 for one direction, 2 for opposite ones. Two vectors
    // whose squares each sum to within 0.001 of 1 are taken as unit vectors (their dot product
    // alone). +∞, with a log line, for an empty first vector, vectors of different lengths and a
    // vector whose squares sum to 0 or NaN.
    static float cosineDistance(std::span<const float> a, std::span<const float> b);

    // Not empty, a norm above `minMagnitude` (NaN fails) and only finite values, checked in this
    // order with a log line for the first failure.
    static bool validateEmbedding(std::span<const float> embedding, float minMagnitude);

    // Confidence 1 − distance. Below 0.2 assigned whatever the duration; below the assignment
    // distance assigned when the segment lasts long enough; otherwise "Duration too short" or
    // "Distance too far".
    static AssignmentDecision shouldAssignSpeaker(float distance, float duration,
                                                  const AssignmentConfig& config);

    // The candidate strictly closest to the embedding, the earlier on ties; none, at +∞, when
    // there is none or every distance is +∞.
    static ClosestSpeaker findClosestSpeaker(std::span<const float> embedding,
                                             const std::vector<Speaker>& candidates);

    // Fails for a duration below the config's minSpeakerDuration, then for an embedding that
    // fails validation at 0.1; succeeds with the normalised embedding and both dates now.
    static SpeakerCreationResult validateSpeakerCreation(const std::string& id,
                                                         const std::optional<std::string>& name,
                                                         float duration,
                                                         std::span<const float> embedding,
                                                         const AssignmentConfig& config);
    // A speaker from a successful creation check (named "Speaker " and the id when no name is
    // given); none, logging "Failed to create speaker: " and the reason, otherwise.
    static std::optional<Speaker> createSpeaker(const std::string& id,
                                                const std::optional<std::string>& name,
                                                float duration, std::span<const float> embedding,
                                                const AssignmentConfig& config);

    // normalise(alpha × normalise(current) + (1 − alpha) × normalise(new)); none for an empty or
    // mismatched current embedding or a new one that fails validation.
    static std::optional<std::vector<float>> updateEmbedding(std::span<const float> current,
                                                             std::span<const float> newEmbedding,
                                                             float alpha);

    // Appends the normalised embedding, first dropping the front entry when the list holds
    // `maxCapacity` or more; shouldRecalculate when the result holds more than 2 entries. None
    // for an embedding that fails validation at 0.1.
    static std::optional<RawEmbeddingAppend> addRawEmbedding(
        std::vector<RawEmbedding> list, platform::system::UUID segmentId,
        std::span<const float> embedding, platform::time::Clock::TimePoint timestamp,
        std::size_t maxCapacity);

    // Removes the first entry of the segment; shouldRecalculate when entries remain.
    static RawEmbeddingRemoval removeRawEmbedding(std::vector<RawEmbedding> list,
                                                  platform::system::UUID segmentId);

    // The history append at a capacity of 50 and the blend with the current main embedding;
    // none for a segment shorter than minSegmentDuration or an invalid embedding.
    static std::optional<SpeakerUpdateResult> updateSpeakerWithSegment(
        std::span<const float> currentMainEmbedding,
        const std::vector<RawEmbedding>& currentRawEmbeddings, float currentDuration,
        float segmentDuration, std::span<const float> segmentEmbedding,
        platform::system::UUID segmentId, float alpha, float minSegmentDuration);

    // Both histories joined (the newest maxCapacity, newest first, when they hold more), the
    // durations added and the average of the joined embeddings.
    static SpeakerMerge mergeSpeakers(const std::vector<RawEmbedding>& speaker1Raw,
                                      float speaker1Duration,
                                      const std::vector<RawEmbedding>& speaker2Raw,
                                      float speaker2Duration, std::size_t maxCapacity);

    // The normalised mean of the embeddings as long as the first; none when there is none or the
    // first is empty.
    static std::optional<std::vector<float>> averageEmbeddings(
        const std::vector<std::vector<float>>& embeddings);
};

}  // namespace sonavex
