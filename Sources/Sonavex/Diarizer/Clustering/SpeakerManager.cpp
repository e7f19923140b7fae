/*
 * Keeps speakers in a map keyed by id and decides whether an incoming embedding extends a stored
 * speaker or starts a new one. assignSpeakerId is the main path: it normalises, asks
 * findClosestSpeaker, then either calls updateExistingSpeaker or creates a speaker under an id
 * from takeNextSpeakerId. Seeding, upserts, merging and removal edit the same map; seeding,
 * inserting and resetting also move the counters that new ids come from. The isPermanent flag is
 * what the reset, removal and merge paths consult before dropping or replacing a speaker. No lock
 * is taken here, so callers must serialise changes.
 */
#include "Sonavex/Diarizer/Clustering/SpeakerManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/Diarizer/Clustering/SendableSpeaker.h"
#include "Sonavex/Diarizer/Clustering/SpeakerUtilities.h"
#include "Sonavex/Diarizer/VDSPOperations.h"
#include "Sonavex/Shared/ConfigChecks.h"

namespace sonavex {

namespace {

using platform::text::shortestDecimal;
using TimePoint = platform::time::Clock::TimePoint;

// Start value of the nearest-speaker search and the distance reported when nobody matches; every
// finite distance is below it.
constexpr float infinity = std::numeric_limits<float>::infinity();
// The weight of the old main embedding when a close match refines it.
constexpr float refinementAlpha = 0.9f;

TimePoint now() {
    return platform::time::currentClock()->now();
}

// The number after `number`; after the largest the search for a free number starts again at 1.
std::int64_t numberAfter(std::int64_t number) {
    // Adding 1 to the largest value would be signed overflow, which is undefined, so the wrap is
    // decided before the addition.
    return number < std::numeric_limits<std::int64_t>::max() ? number + 1 : 1;
}

// The date `seconds` before `reference`, held to what the clock can represent.
std::optional<TimePoint> secondsBefore(TimePoint reference, double seconds) {
    using Seconds = std::chrono::duration<double>;
    // A reference 1000 s after the epoch with 300 seconds gives a cutoff of 700 s. A negative span
    // moves the cutoff into the future instead.
    const double cutoff = Seconds(reference.time_since_epoch()).count() - seconds;
    // NaN compares false with everything, so it would slip past both range checks below and reach
    // the cast.
    if (std::isnan(cutoff)) {
        return std::nullopt;
    }
    // The earliest date is negative for a clock that counts both ways from its epoch, so
    // multiplying by 0.999 moves both bounds inwards, towards zero.
    const double earliest = Seconds(TimePoint::min().time_since_epoch()).count();
    const double latest = Seconds(TimePoint::max().time_since_epoch()).count();
    // Compared with room to spare: the extremes do not survive the trip through a double.
    if (cutoff <= earliest * 0.999) {
        return TimePoint::min();
    }
    if (cutoff >= latest * 0.999) {
        return TimePoint::max();
    }
    // Only a cutoff strictly inside the clock's range gets here, because converting an
    // out-of-range double to an integer tick count is undefined.
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(Seconds(cutoff)));
}

}  // namespace

SpeakerManager::SpeakerManager(float speakerThreshold, float embeddingThreshold,
                               float minSpeechDuration, float minEmbeddingUpdateDuration)
    : speakerThreshold(speakerThreshold),
      embeddingThreshold(embeddingThreshold),
      minSpeechDuration(minSpeechDuration),
      minEmbeddingUpdateDuration(minEmbeddingUpdateDuration) {}

std::optional<Speaker> SpeakerManager::assignSpeaker(
    std::span<const float> embedding, float speechDuration, float /*confidence*/,
    std::optional<float> threshold, const std::optional<std::string>& /*newName*/) {
    // The id comes back only after the speaker was updated or inserted, so the lookup with at()
    // below finds it, and the copy already includes this segment.
    const auto id = assignSpeakerId(embedding, speechDuration, threshold);
    if (!id) {
        return std::nullopt;
    }
    return speakerDatabase_.at(*id);
}

std::optional<std::string> SpeakerManager::assignSpeakerId(std::span<const float> embedding,
                                                           float speechDuration,
                                                           std::optional<float> threshold) {
    // Checked before anything else, so that an embedding of another length neither reaches the
    // distance search nor becomes a stored speaker.
    if (embedding.size() != embeddingSize) {
        logger_.error("Invalid embedding size: " + std::to_string(embedding.size()));
        return std::nullopt;
    }
    const auto normalized = VDSPOperations::l2Normalize(embedding);
    // The override replaces only the matching limit for this call; whether the match also refines
    // the main embedding still depends on embeddingThreshold.
    const float limit = threshold.value_or(speakerThreshold);
    const auto closest = findClosestSpeaker(normalized);
    // The comparison is strict, so a distance equal to the limit is no match and goes on to the
    // creation branch. With an empty database there is no id, and the first long enough segment
    // creates a speaker.
    if (closest.id && closest.distance < limit) {
        updateExistingSpeaker(*closest.id, normalized, speechDuration, closest.distance);
        return closest.id;
    }
    // Exactly the minimum is enough. Matching came first, so short speech can still extend a known
    // speaker; the minimum only keeps it from founding a new one.
    if (speechDuration >= minSpeechDuration) {
        const std::string id = takeNextSpeakerId();
        // One reading serves as creation date, update date and timestamp of the first history
        // entry, so the three agree exactly.
        const auto created = now();
        Speaker speaker(id, "Speaker " + id, normalized, speechDuration, created, created, false);
        // The founding embedding also goes into the history under a fresh random segment id, as
        // the caller supplies none.
        speaker.addRawEmbedding(
            RawEmbedding(platform::system::UUID::random(), normalized, created));
        // takeNextSpeakerId has just checked that this id is free, so this inserts and replaces
        // nothing.
        speakerDatabase_.insert_or_assign(id, std::move(speaker));
        logger_.info("Created new speaker " + id +
                     " (distance to closest: " + shortestDecimal(closest.distance) + ")");
        return id;
    }
    logger_.debug("Audio segment too short (" + shortestDecimal(speechDuration) +
                  "s) to create new speaker");
    return std::nullopt;
}

std::string SpeakerManager::takeNextSpeakerId() {
    // Seeding sets the counters from the list it was given alone, so a number may already be
    // taken: a new speaker must never replace a stored one.
    while (speakerDatabase_.contains(std::to_string(nextSpeakerId_))) {
        nextSpeakerId_ = numberAfter(nextSpeakerId_);
    }
    const std::int64_t number = nextSpeakerId_;
    nextSpeakerId_ = numberAfter(number);
    // The maximum matters after the counter has wrapped to 1: small numbers are handed out again
    // while the highest number stays as it was.
    highestSpeakerId_ = std::max(highestSpeakerId_, number);
    return std::to_string(number);
}

SpeakerManager::SpeakerMatch SpeakerManager::findClosestSpeaker(
    std::span<const float> embedding) const {
    // A linear scan that starts without an id. Since cosineDistance answers infinity for unusable
    // or differently sized embeddings, and infinity is not below infinity, such speakers are never
    // chosen.
    SpeakerMatch closest{std::nullopt, infinity};
    for (const auto& [id, speaker] : speakerDatabase_) {
        const float distance =
            SpeakerUtilities::cosineDistance(embedding, speaker.currentEmbedding);
        // Strictly smaller, so of two equally close speakers the one whose id comes first in text
        // order wins.
        if (distance < closest.distance) {
            closest = {id, distance};
        }
    }
    return closest;
}

void SpeakerManager::updateExistingSpeaker(const std::string& speakerId,
                                           std::span<const float> embedding, float duration,
                                           float distance) {
    const auto found = speakerDatabase_.find(speakerId);
    if (found == speakerDatabase_.end()) {
        logger_.error("Speaker " + speakerId + " not found in database");
        return;
    }
    Speaker& speaker = found->second;
    // Two levels of match meet here. With speakerThreshold 0.65 and embeddingThreshold 0.45, a
    // distance of 0.3 refines the main embedding, while 0.5 only adds speech time below and leaves
    // the embedding as it was.
    if (distance < embeddingThreshold) {
        // Speaker::updateMainEmbedding leaves speakers alone for embeddings without direction.
        speaker.updateMainEmbedding(duration, embedding, platform::system::UUID::random(),
                                    refinementAlpha);
        return;
    }
    // Reached only by the looser matches. The refining branch has handed its duration to
    // updateMainEmbedding and returned, so the speech is not added here a second time.
    speaker.duration += duration;
    speaker.updatedAt = now();
}

void SpeakerManager::initializeKnownSpeakers(const std::vector<Speaker>& speakers,
                                             SpeakerInitializationMode mode,
                                             bool preserveIfPermanent) {
    // Runs before the loop, so permanent speakers kept by the reset are already in the map and can
    // collide with ids from the list.
    if (mode == SpeakerInitializationMode::reset) {
        reset(preserveIfPermanent);
    }
    // Tracks only speakers that reach the end of the loop body; each skipped one leaves through
    // continue and does not count towards the next number.
    std::int64_t highest = 0;
    for (const auto& speaker : speakers) {
        const std::string& id = speaker.id();
        if (speaker.currentEmbedding.size() != embeddingSize) {
            logger_.warning("Skipping speaker " + id + " - invalid embedding size: " +
                            std::to_string(speaker.currentEmbedding.size()));
            continue;
        }
        // The lookup sees entries added earlier in this same loop, so a repeated id within the
        // list is treated by the mode just like one stored before the call.
        const auto existing = speakerDatabase_.find(id);
        if (existing == speakerDatabase_.end()) {
            speakerDatabase_.emplace(id, speaker);
        } else if (mode == SpeakerInitializationMode::skip) {
            logger_.warning("Speaker " + id + " is already initialized. Skipping new speaker.");
            continue;
        } else if (mode == SpeakerInitializationMode::merge) {
            Speaker& stored = existing->second;
            if (stored.isPermanent && preserveIfPermanent) {
                logger_.warning("Failed to merge Speaker " + id + " into Speaker " + stored.id() +
                                " because the existing speaker is permanent. Skipping");
                continue;
            }
            logger_.warning("Speaker " + id + " is already initialized. Merging with old speaker.");
            // The incoming speaker's name is passed as the merged name.
            stored.mergeWith(speaker, speaker.name);
        } else {
            // Reset mode takes this branch too: a speaker that survived the reset as permanent is
            // not replaced by the list's version when preserving, and one repeated within the list
            // is replaced by the later entry unless it is permanent.
            if (existing->second.isPermanent && preserveIfPermanent) {
                logger_.warning("Failed to overwrite Speaker " + id +
                                " because it is permanent. Skipping");
                continue;
            }
            logger_.warning("Speaker " + id + " is already initialized. Overwriting old speaker.");
            existing->second = speaker;
        }
        if (const auto number = decimalSpeakerNumber(id)) {
            highest = std::max(highest, *number);
        }
        logger_.info("Initialized known speaker: " + id + " with " +
                     std::to_string(speaker.rawEmbeddings.size()) + " raw embeddings");
    }
    // Plain assignment, so the counters can go down. Seeding "2" and "7" gives a highest of 7 and
    // a next number of 8; if nothing decimal was stored they become 0 and 1. Numbers already held
    // by other speakers are passed over later by takeNextSpeakerId.
    highestSpeakerId_ = highest;
    nextSpeakerId_ = numberAfter(highest);
    logger_.info("Initialized with " + std::to_string(speakerDatabase_.size()) +
                 " known speakers, next ID will be: " + std::to_string(nextSpeakerId_));
}

void SpeakerManager::reset(bool keepIfPermanent) {
    if (!keepIfPermanent) {
        speakerDatabase_.clear();
        nextSpeakerId_ = 1;
        highestSpeakerId_ = 0;
    } else {
        std::erase_if(speakerDatabase_,
                      [](const auto& entry) { return !entry.second.isPermanent; });
        std::int64_t highest = 0;
        for (const auto& [id, speaker] : speakerDatabase_) {
            // An id that is not a decimal number counts as 0 and so has no influence. If "2" and
            // "7" remain, numbering continues at 8; if no speaker remains, it restarts at 1.
            highest = std::max(highest, decimalSpeakerNumber(id).value_or(0));
        }
        highestSpeakerId_ = highest;
        nextSpeakerId_ = numberAfter(highest);
    }
    logger_.info("Speaker database reset");
}

void SpeakerManager::raiseCountersFor(const std::string& id) {
    if (const auto number = decimalSpeakerNumber(id)) {
        // Unlike seeding, this only ever raises. With the next number at 4, inserting "10" makes
        // it 11, while inserting "2" changes nothing.
        highestSpeakerId_ = std::max(highestSpeakerId_, *number);
        // A number at the very top leaves no next one to raise to.
        if (*number < std::numeric_limits<std::int64_t>::max()) {
            nextSpeakerId_ = std::max(nextSpeakerId_, *number + 1);
        }
    }
}

void SpeakerManager::upsertSpeaker(const Speaker& speaker) {
    // Passes a name every time, so updating through this overload overwrites the stored name. The
    // createdAt it hands over matters only if the id is new.
    upsertSpeaker(speaker.id(), speaker.name, speaker.currentEmbedding, speaker.duration,
                  speaker.rawEmbeddings, speaker.updateCount, speaker.createdAt, speaker.updatedAt,
                  speaker.isPermanent);
}

void SpeakerManager::upsertSpeaker(const std::string& id, const std::optional<std::string>& name,
                                   std::span<const float> currentEmbedding, float duration,
                                   std::vector<RawEmbedding> rawEmbeddings,
                                   std::int64_t updateCount, std::optional<TimePoint> createdAt,
                                   std::optional<TimePoint> updatedAt, bool isPermanent) {
    // Read once, so that a new speaker given neither date gets identical creation and update
    // dates.
    const auto entry = now();
    const auto existing = speakerDatabase_.find(id);
    if (existing == speakerDatabase_.end()) {
        Speaker speaker(id, name, currentEmbedding, duration, createdAt.value_or(entry),
                        updatedAt.value_or(entry), isPermanent);
        // The history and update count are not constructor arguments, so they are set afterwards,
        // before the speaker moves into the map.
        speaker.rawEmbeddings = std::move(rawEmbeddings);
        speaker.updateCount = updateCount;
        speakerDatabase_.emplace(id, std::move(speaker));
        raiseCountersFor(id);
        logger_.info("Inserted new speaker: " + id);
        return;
    }
    Speaker& stored = existing->second;
    // Editing in place keeps the map entry and its key. The counters need no raising here, as no
    // new id enters the map.
    stored.currentEmbedding.assign(currentEmbedding.begin(), currentEmbedding.end());
    stored.duration = duration;
    stored.rawEmbeddings = std::move(rawEmbeddings);
    stored.updateCount = updateCount;
    stored.updatedAt = updatedAt.value_or(entry);
    if (name) {
        stored.name = *name;
    }
    // An upsert can grant permanence but not take it away; revokePermanence and
    // resetPermanentFlags are the ways to clear it.
    stored.isPermanent = stored.isPermanent || isPermanent;
    logger_.info("Updated existing speaker: " + id);
}

void SpeakerManager::makeSpeakerPermanent(const std::string& id) {
    const auto found = speakerDatabase_.find(id);
    if (found == speakerDatabase_.end()) {
        logger_.warning("Failed to mark speaker " + id + " as permanent (speaker not found).");
        return;
    }
    logger_.info("Marking speaker " + id + " as permanent.");
    // Leaves updatedAt alone, so marking a speaker does not count as activity for
    // removeSpeakersInactive.
    found->second.isPermanent = true;
}

void SpeakerManager::revokePermanence(const std::string& id) {
    const auto found = speakerDatabase_.find(id);
    if (found == speakerDatabase_.end()) {
        logger_.warning("Failed to revoke permanence from speaker " + id + " (speaker not found).");
        return;
    }
    logger_.info("Revoking permanence from speaker " + id + ".");
    // From here on the speaker can be removed, merged away or overwritten like any other, even by
    // calls that keep permanent ones.
    found->second.isPermanent = false;
}

void SpeakerManager::resetPermanentFlags() {
    for (auto& [id, speaker] : speakerDatabase_) {
        // Clears only the flag; the speakers themselves and their dates stay.
        speaker.isPermanent = false;
    }
}

void SpeakerManager::mergeSpeaker(const std::string& source, const std::string& destination,
                                  const std::optional<std::string>& mergedName,
                                  bool stopIfPermanent) {
    const auto from = speakerDatabase_.find(source);
    const auto into = speakerDatabase_.find(destination);
    // Equal ids must stop here: the speaker would otherwise be folded into itself and then erased.
    if (source == destination || from == speakerDatabase_.end() || into == speakerDatabase_.end()) {
        return;
    }
    // Only the source is examined, since it is the one that disappears; a permanent destination
    // may still absorb others.
    if (stopIfPermanent && from->second.isPermanent) {
        return;
    }
    // The erase has to come after the merge, which still reads the source. Erasing from a std::map
    // leaves the destination's iterator valid.
    into->second.mergeWith(from->second, mergedName);
    speakerDatabase_.erase(from);
}

std::vector<SpeakerManager::MergePair> SpeakerManager::findMergeablePairs(
    std::optional<float> threshold, bool excludeIfBothPermanent) const {
    const float limit = threshold.value_or(speakerThreshold);
    std::vector<MergePair> pairs;
    for (auto first = speakerDatabase_.begin(); first != speakerDatabase_.end(); ++first) {
        // Starting one past the first visits each unordered pair once: four speakers give six
        // comparisons. The cost grows with the square of the number of speakers.
        for (auto second = std::next(first); second != speakerDatabase_.end(); ++second) {
            const Speaker& a = first->second;
            const Speaker& b = second->second;
            if (excludeIfBothPermanent && a.isPermanent && b.isPermanent) {
                logger_.info("findMergeablePairs: Skipping " + a.id() + " and " + b.id() +
                             " as both are permanent");
            } else if (SpeakerUtilities::cosineDistance(a.currentEmbedding, b.currentEmbedding) <
                       limit) {
                // If b is permanent, a is to be merged into it; otherwise b goes into a, so
                // between two ordinary speakers the id earlier in text order survives. A speaker
                // may appear in several pairs: three close ones, "1", "2" and "3", give 2 into 1,
                // 3 into 1 and 3 into 2, and after the first two merges mergeSpeaker ignores the
                // third.
                pairs.push_back(b.isPermanent ? MergePair{a.id(), b.id()}
                                              : MergePair{b.id(), a.id()});
            }
        }
    }
    return pairs;
}

void SpeakerManager::removeSpeaker(const std::string& id, bool keepIfPermanent) {
    const auto found = speakerDatabase_.find(id);
    // The test for end() must precede the flag, because the iterator may be dereferenced only when
    // the speaker was found.
    if (keepIfPermanent && found != speakerDatabase_.end() && found->second.isPermanent) {
        logger_.warning("Failed to remove speaker: " + id + " (Speaker is permanent)");
        return;
    }
    if (found == speakerDatabase_.end()) {
        logger_.warning("Failed to remove speaker: " + id + " (Speaker not found)");
        return;
    }
    speakerDatabase_.erase(found);
    logger_.info("Removing speaker: " + id);
}

void SpeakerManager::removeSpeakersInactive(TimePoint since, bool keepIfPermanent) {
    std::erase_if(speakerDatabase_, [&](const auto& entry) {
        const Speaker& speaker = entry.second;
        // A speaker updated exactly at the given date stays, as the comparison is strict.
        if (!(speaker.updatedAt < since) || (keepIfPermanent && speaker.isPermanent)) {
            return false;
        }
        logger_.info("Removing speaker " + entry.first + " due to inactivity");
        return true;
    });
}

void SpeakerManager::removeSpeakersInactive(double seconds, bool keepIfPermanent) {
    // Zero seconds removes whoever was last updated before this moment. A span of positive
    // infinity reaches the clock's earliest date, and since nothing is strictly before that,
    // nothing goes.
    if (const auto since = secondsBefore(now(), seconds)) {
        removeSpeakersInactive(*since, keepIfPermanent);
    }
}

void SpeakerManager::removeSpeakers(const SpeakerPredicate& predicate, bool keepIfPermanent) {
    std::erase_if(speakerDatabase_, [&](const auto& entry) {
        // Protected speakers are ruled out first, so the predicate is not called for them. It runs
        // while the map is being walked and must not change this manager.
        if ((keepIfPermanent && entry.second.isPermanent) || !predicate(entry.second)) {
            return false;
        }
        logger_.info("Removing speaker " + entry.first + " based on predicate");
        return true;
    });
}

bool SpeakerManager::reassignSegment(platform::system::UUID segmentId, const std::string& from,
                                     const std::string& to) {
    const auto source = speakerDatabase_.find(from);
    const auto destination = speakerDatabase_.find(to);
    if (source == speakerDatabase_.end() || destination == speakerDatabase_.end()) {
        logger_.warning("One or both speakers not found: from=" + from + ", to=" + to);
        return false;
    }
    // Only the two histories change. Main embeddings, durations and update dates of both speakers
    // stay as they are.
    auto& history = source->second.rawEmbeddings;
    const auto entry = std::find_if(history.begin(), history.end(), [&](const RawEmbedding& raw) {
        return raw.segmentId == segmentId;
    });
    if (entry == history.end()) {
        logger_.warning("Segment " + segmentId.uuidString() + " not found in speaker " + from);
        return false;
    }
    // The entry is moved out and erased before it is appended. If both ids name the same speaker,
    // appending first could reallocate the vector and invalidate the iterator; in this order the
    // entry just ends up last.
    RawEmbedding moved = std::move(*entry);
    history.erase(entry);
    destination->second.rawEmbeddings.push_back(std::move(moved));
    logger_.info("Reassigned segment " + segmentId.uuidString() + " from " + from + " to " + to);
    return true;
}

SpeakerManager::SpeakerMatch SpeakerManager::findSpeaker(std::span<const float> embedding,
                                                         std::optional<float> threshold) const {
    const auto closest = findClosestSpeaker(embedding);
    // Inclusive, unlike assignSpeakerId: with a threshold of 0.5, a distance of exactly 0.5 is
    // found here but would not count as a match there. The embedding need not be normalised, as
    // cosineDistance accounts for length.
    if (closest.id && closest.distance <= threshold.value_or(speakerThreshold)) {
        return closest;
    }
    return {std::nullopt, infinity};
}

std::vector<SpeakerManager::SpeakerDistance> SpeakerManager::findMatchingSpeakers(
    std::span<const float> embedding, std::optional<float> threshold) const {
    const float limit = threshold.value_or(speakerThreshold);
    std::vector<SpeakerDistance> matches;
    for (const auto& [id, speaker] : speakerDatabase_) {
        const float distance =
            SpeakerUtilities::cosineDistance(embedding, speaker.currentEmbedding);
        // A NaN distance fails this test and stays out of the list, which keeps the ordering used
        // by the sort below consistent.
        if (distance <= limit) {
            matches.push_back({id, distance});
        }
    }
    // Stable, so speakers at equal distances stay in the id order of the walk.
    std::stable_sort(
        matches.begin(), matches.end(),
        [](const SpeakerDistance& a, const SpeakerDistance& b) { return a.distance < b.distance; });
    return matches;
}

std::vector<std::string> SpeakerManager::findSpeakers(const SpeakerPredicate& predicate) const {
    std::vector<std::string> ids;
    for (const auto& [id, speaker] : speakerDatabase_) {
        if (predicate(speaker)) {
            ids.push_back(id);
        }
    }
    return ids;
}

bool SpeakerManager::hasSpeaker(const std::string& id) const {
    return speakerDatabase_.contains(id);
}

std::optional<Speaker> SpeakerManager::getSpeaker(const std::string& id) const {
    const auto found = speakerDatabase_.find(id);
    if (found == speakerDatabase_.end()) {
        return std::nullopt;
    }
    // Returns a copy; changing it does not affect the database unless it is passed back through
    // upsertSpeaker.
    return found->second;
}

std::vector<Speaker> SpeakerManager::getSpeakerList() const {
    std::vector<Speaker> speakers;
    speakers.reserve(speakerDatabase_.size());
    for (const auto& [id, speaker] : speakerDatabase_) {
        speakers.push_back(speaker);
    }
    return speakers;
}

std::vector<std::string> SpeakerManager::speakerIds() const {
    return findSpeakers([](const Speaker&) { return true; });
}

std::vector<std::string> SpeakerManager::permanentSpeakerIds() const {
    return findSpeakers([](const Speaker& speaker) { return speaker.isPermanent; });
}

std::vector<std::string> SpeakerManager::getCurrentSpeakerNames() const {
    return speakerIds();
}

SpeakerManager::GlobalStats SpeakerManager::getGlobalSpeakerStats() const {
    // Leaves early with all zeros, which also keeps the average below from dividing by zero
    // speakers.
    if (speakerDatabase_.empty()) {
        return {};
    }
    GlobalStats stats;
    stats.totalSpeakers = speakerDatabase_.size();
    std::int64_t updates = 0;
    for (const auto& [id, speaker] : speakerDatabase_) {
        stats.totalDuration += speaker.duration;
        // Update counts can be set freely through upsertSpeaker, so a plain sum could overflow,
        // which is undefined for signed integers.
        updates = ConfigChecks::saturatingSum(updates, speaker.updateCount);
        stats.speakersWithHistory += speaker.rawEmbeddings.empty() ? 0 : 1;
    }
    // Update counts of 3 and 5 give 8 / 2 / 10 = 0.4. A single speaker with 30 updates gives 3.0,
    // which is logged as such and returned as 1.
    const float average =
        static_cast<float>(updates) / static_cast<float>(stats.totalSpeakers) / 10.0f;
    logger_.info("Global stats - Speakers: " + std::to_string(stats.totalSpeakers) +
                 ", Duration: " + platform::text::fixedDecimal(stats.totalDuration, 1) +
                 "s, Avg confidence: " + platform::text::fixedDecimal(average, 2) +
                 ", With history: " + std::to_string(stats.speakersWithHistory));
    stats.averageConfidence = std::min(average, 1.0f);
    return stats;
}

}  // namespace sonavex
