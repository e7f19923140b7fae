#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/System/UUID.h"
#include "Platform/Time/Clock.h"

namespace sonavex {

struct SendableSpeaker;

// One entry of a speaker's history: the embedding of one audio segment.
struct RawEmbedding {
    platform::system::UUID segmentId = platform::system::UUID::random();
    std::vector<float> embedding;
    platform::time::Clock::TimePoint timestamp{};

    RawEmbedding() = default;
    // Stores the embedding normalised.
    RawEmbedding(platform::system::UUID segmentId, std::span<const float> embedding,
                 platform::time::Clock::TimePoint timestamp);
};

// One known voice of the speaker database: its main embedding (the centroid new embeddings are
// compared with), the speech attributed to it and a history of raw embeddings from which the
// main embedding is recomputed. Its own operations keep the history at 50 entries at most and
// set the main embedding normalised; assigning fields directly stores what is given. Dates come
// from the platform clock. Two speakers are equal, and hash alike, when their ids are.
struct Speaker {
    static constexpr std::size_t maxRawEmbeddings = 50;

    std::string name;
    std::vector<float> currentEmbedding;
    // Seconds.
    float duration = 0;
    platform::time::Clock::TimePoint createdAt{};
    platform::time::Clock::TimePoint updatedAt{};
    std::int64_t updateCount = 1;
    // Oldest first, as appended.
    std::vector<RawEmbedding> rawEmbeddings;
    bool isPermanent = false;

    // A speaker with a fresh id, named after it, with nothing else.
    Speaker();
    // An absent id is the text of a fresh random UUID and an absent name the id; the embedding is
    // stored normalised; absent dates are the time of the call, read once.
    Speaker(std::optional<std::string> id, std::optional<std::string> name,
            std::span<const float> currentEmbedding, float duration,
            std::optional<platform::time::Clock::TimePoint> createdAt = std::nullopt,
            std::optional<platform::time::Clock::TimePoint> updatedAt = std::nullopt,
            bool isPermanent = false);

    const std::string& id() const { return id_; }

    // Appends the entry, dropping the front one when the history holds 50 or more, and
    // recalculates the main embedding. An entry whose squares sum to at most 0.01 is ignored.
    void addRawEmbedding(RawEmbedding entry);
    // The main embedding becomes the normalised mean of the history entries as long as the first
    // one; updatedAt becomes now. Nothing happens for an empty history or an empty first entry.
    void recalculateMainEmbedding();
    // Adds speech: the normalised embedding joins the history, then the main embedding becomes
    // normalise(alpha × the history mean + (1 − alpha) × the embedding) when the lengths agree;
    // the duration grows, updatedAt becomes now and updateCount grows by one (held at the 64-bit
    // limit, as every sum of counts is: an imported count may be anything). Nothing at all happens
    // for an embedding whose squares sum to at most 0.01.
    void updateMainEmbedding(float duration, std::span<const float> embedding,
                             platform::system::UUID segmentId, float alpha);
    // Folds the other speaker in: its history after this one's (the newest 50, newest first, when
    // together they hold more than 50), its duration and its update count (saturated); the name
    // becomes `keepName` when one is given. The main embedding is recalculated and updatedAt set.
    void mergeWith(const Speaker& other, const std::optional<std::string>& keepName = std::nullopt);
    // Removes the first entry of the segment and recalculates; none when there is no such entry.
    std::optional<RawEmbedding> removeRawEmbedding(platform::system::UUID segmentId);

    SendableSpeaker toSendable() const;

    bool operator==(const Speaker& other) const { return id_ == other.id_; }

  private:
    std::string id_;
};

}  // namespace sonavex

template <>
struct std::hash<sonavex::Speaker> {
    std::size_t operator()(const sonavex::Speaker& speaker) const noexcept {
        return std::hash<std::string>()(speaker.id());
    }
};
