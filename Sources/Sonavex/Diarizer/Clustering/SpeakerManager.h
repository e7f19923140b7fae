#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/System/UUID.h"
#include "Platform/Time/Clock.h"
#include "Sonavex/Diarizer/Clustering/Speaker.h"
#include "Sonavex/Diarizer/Clustering/SpeakerInitializationMode.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// The streaming diarizer's in-memory speaker database. Each 256-value embedding is matched by
// cosine distance against the stored speakers: a match below the speaker threshold adds its
// speech to that speaker and, below the embedding threshold, refines the speaker's main
// embedding; an unmatched embedding with enough speech becomes a new speaker numbered 1, 2, 3,
// ... (a number some stored speaker already has is passed over, and after the largest 64-bit
// number the count starts again at 1). Around that: seeding with known speakers, whole-speaker
// upserts, permanence (protection of enrolled speakers), merging, removal, queries and
// statistics.
//
// A value: a copy is independent, and changing operations need exclusive access. Nothing
// throws: refusals are absent results, false or no change, each with a log line (category
// "SpeakerManager"). Dates come from the platform clock. Speakers are kept in the order of their
// ids, compared as text; every walk below follows it.
class SpeakerManager {
  public:
    static constexpr std::size_t embeddingSize = 256;

    struct SpeakerMatch {
        std::optional<std::string> id;
        float distance = 0;
    };
    struct SpeakerDistance {
        std::string id;
        float distance = 0;
    };
    struct MergePair {
        std::string speakerToMerge;
        std::string destination;
    };
    struct GlobalStats {
        std::size_t totalSpeakers = 0;
        float totalDuration = 0;
        float averageConfidence = 0;
        std::size_t speakersWithHistory = 0;
    };
    using SpeakerPredicate = std::function<bool(const Speaker&)>;

    // A match needs a distance below `speakerThreshold`; it refines the speaker's embedding below
    // `embeddingThreshold`. The thresholds can be changed at any time and apply from the next
    // call on. `minEmbeddingUpdateDuration` is kept for callers; no operation consults it.
    float speakerThreshold;
    float embeddingThreshold;
    // Seconds of speech a new speaker needs.
    float minSpeechDuration;
    float minEmbeddingUpdateDuration;

    SpeakerManager(float speakerThreshold, float embeddingThreshold, float minSpeechDuration,
                   float minEmbeddingUpdateDuration);

    // The speaker the embedding belongs to, as now stored, or none: for an embedding that does
    // not hold exactly 256 values ("Invalid embedding size: "), and for speech too short to
    // create a speaker. `speakerThreshold` overrides the manager's for this call;
    // `confidence` and `newName` take no part (new speakers are named "Speaker " and their
    // number).
    std::optional<Speaker> assignSpeaker(std::span<const float> embedding, float speechDuration,
                                         float confidence = 1.0f,
                                         std::optional<float> speakerThreshold = std::nullopt,
                                         const std::optional<std::string>& newName = std::nullopt);
    // The same, answering with the id of the speaker alone, so that nothing of it is copied.
    std::optional<std::string> assignSpeakerId(
        std::span<const float> embedding, float speechDuration,
        std::optional<float> speakerThreshold = std::nullopt);

    // Seeds the database with known speakers, stored unchanged; those whose id is taken are
    // skipped, merged into or overwrite the stored one as the mode says (permanent ones are
    // neither merged into nor overwritten with `preserveIfPermanent`; `reset` first empties the
    // database but for permanent speakers when preserving). Speakers of another embedding size
    // than 256 are skipped. Afterwards the next number is one above the largest decimal id of
    // the speakers just stored, merged or overwritten.
    void initializeKnownSpeakers(const std::vector<Speaker>& speakers,
                                 SpeakerInitializationMode mode = SpeakerInitializationMode::skip,
                                 bool preserveIfPermanent = true);

    // Empties the database, or keeps only the permanent speakers, numbering on from their largest
    // decimal id.
    void reset(bool keepIfPermanent = false);

    // Inserts the speaker (its embedding normalised, the counters raised above a decimal id) or
    // updates the stored one in place (the embedding as given, the name only when given,
    // permanence never cleared, createdAt kept).
    void upsertSpeaker(const Speaker& speaker);
    void upsertSpeaker(const std::string& id, const std::optional<std::string>& name,
                       std::span<const float> currentEmbedding, float duration,
                       std::vector<RawEmbedding> rawEmbeddings, std::int64_t updateCount,
                       std::optional<platform::time::Clock::TimePoint> createdAt,
                       std::optional<platform::time::Clock::TimePoint> updatedAt, bool isPermanent);

    void makeSpeakerPermanent(const std::string& id);
    void revokePermanence(const std::string& id);
    void resetPermanentFlags();

    // Folds the source into the destination (Speaker::mergeWith) and removes the source;
    // nothing for one id, a missing speaker, or a permanent source with `stopIfPermanent`.
    void mergeSpeaker(const std::string& source, const std::string& destination,
                      const std::optional<std::string>& mergedName = std::nullopt,
                      bool stopIfPermanent = true);

    // Pairs of speakers closer than the threshold (the manager's by default), in the order found;
    // a permanent speaker is always the destination, and with `excludeIfBothPermanent` two
    // permanent speakers are no pair. Nothing is merged.
    std::vector<MergePair> findMergeablePairs(std::optional<float> speakerThreshold = std::nullopt,
                                              bool excludeIfBothPermanent = true) const;

    void removeSpeaker(const std::string& id, bool keepIfPermanent = true);
    // Removes every speaker last updated strictly before `since`.
    void removeSpeakersInactive(platform::time::Clock::TimePoint since,
                                bool keepIfPermanent = true);
    // The same for the date that many seconds before now. NaN removes nothing; a span beyond what
    // the clock can hold reaches its earliest or latest date.
    void removeSpeakersInactive(double seconds, bool keepIfPermanent = true);
    void removeSpeakers(const SpeakerPredicate& predicate, bool keepIfPermanent = true);

    // Moves the first history entry of the segment from one speaker to the other, recalculating
    // nothing; false when a speaker or the entry is missing.
    bool reassignSegment(platform::system::UUID segmentId, const std::string& from,
                         const std::string& to);

    // The closest speaker at a distance up to the threshold, inclusive; else none at +∞.
    SpeakerMatch findSpeaker(std::span<const float> embedding,
                             std::optional<float> speakerThreshold = std::nullopt) const;
    // Every speaker at a distance up to the threshold, closest first.
    std::vector<SpeakerDistance> findMatchingSpeakers(
        std::span<const float> embedding,
        std::optional<float> speakerThreshold = std::nullopt) const;
    std::vector<std::string> findSpeakers(const SpeakerPredicate& predicate) const;

    bool hasSpeaker(const std::string& id) const;
    std::optional<Speaker> getSpeaker(const std::string& id) const;
    const std::map<std::string, Speaker>& getAllSpeakers() const { return speakerDatabase_; }
    std::vector<Speaker> getSpeakerList() const;
    std::size_t speakerCount() const { return speakerDatabase_.size(); }
    // Ids in ascending text order ("10" before "2").
    std::vector<std::string> speakerIds() const;
    std::vector<std::string> permanentSpeakerIds() const;
    // The same ids as speakerIds, not the speakers' names.
    std::vector<std::string> getCurrentSpeakerNames() const;

    // Counts, total speech and the mean update count ÷ 10 (at most 1), logged before the clamp.
    GlobalStats getGlobalSpeakerStats() const;

  private:
    SpeakerMatch findClosestSpeaker(std::span<const float> embedding) const;
    void updateExistingSpeaker(const std::string& speakerId, std::span<const float> embedding,
                               float duration, float distance);
    // The decimal string of the next number no stored speaker has, which it then uses up.
    std::string takeNextSpeakerId();
    void raiseCountersFor(const std::string& id);

    AppLogger logger_{"SpeakerManager"};
    std::map<std::string, Speaker> speakerDatabase_;
    std::int64_t nextSpeakerId_ = 1;
    std::int64_t highestSpeakerId_ = 0;
};

}  // namespace sonavex
