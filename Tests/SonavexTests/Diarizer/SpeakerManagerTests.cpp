// The speaker database over hand-made unit vectors: assignment at its threshold edges, seeding
// in every mode with permanent speakers, upserts, merges, removal, reassignment, queries and
// statistics, with the clock and the log lines exact.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Platform/Time/ManualClock.h"
#include "Sonavex/Diarizer/Clustering/SpeakerManager.h"

using platform::system::UUID;
using sonavex::RawEmbedding;
using sonavex::Speaker;
using sonavex::SpeakerInitializationMode;
using sonavex::SpeakerManager;
using ::testing::Contains;
using ::testing::ElementsAre;

namespace {

using Seconds = std::chrono::seconds;
// The distance a query reports when it finds nobody, and the text "inf" in the log line for the
// very first speaker.
const float infinity = std::numeric_limits<float>::infinity();

// Two different axes have cosine 0, so their distance is 1.0, above the manager's speaker
// threshold of 0.84: each new axis is a new voice. Another length than 256 serves to provoke the
// size check.
std::vector<float> axis(std::size_t index, std::size_t length = 256) {
    std::vector<float> vector(length, 0.0f);
    vector[index] = 1.0f;
    return vector;
}

// A unit vector whose cosine with axis `base` is `cosine`, leaning towards axis `base` + 1.
std::vector<float> atCosine(float cosine, std::size_t base = 0) {
    // The second component makes the squares sum to 1: for cosine 0.7 it is about 0.714, and 0.49
    // + 0.51 = 1. The distance to the axis is then 1 − 0.7 = 0.3. The base must be at most 254,
    // since the next axis is written too.
    std::vector<float> vector(256, 0.0f);
    vector[base] = cosine;
    vector[base + 1] = std::sqrt(1 - cosine * cosine);
    return vector;
}

// A unit vector whose cosine with the unit vector `to` is `cosine`, leaning towards axis
// `orthogonal`, on which `to` must be 0.
std::vector<float> atCosineTo(const std::vector<float>& to, float cosine, std::size_t orthogonal) {
    // Scaling a unit vector by the cosine leaves a length equal to the cosine, and the free axis
    // supplies the rest. The value there is overwritten, not added to, so a nonzero component of
    // the given vector would be lost and the cosine would be wrong.
    std::vector<float> vector(to.size());
    for (std::size_t i = 0; i < to.size(); ++i) {
        vector[i] = cosine * to[i];
    }
    vector[orthogonal] = std::sqrt(1 - cosine * cosine);
    return vector;
}

// Gives each test a fresh manager, a clock that moves only when told and a capture of the log. The
// constructor's body installs the clock after the members are built, so the manager's own
// construction does not yet see it; the destructor's body removes it before the members are
// destroyed.
class SpeakerManagerTest : public ::testing::Test {
  protected:
    SpeakerManagerTest() { platform::time::setCurrentClock(clock); }
    ~SpeakerManagerTest() override { platform::time::setCurrentClock(nullptr); }

    std::vector<std::string> lines() const { return capture.messages("SpeakerManager"); }
    // Compares whole lines, so a changed number format or a missing full stop fails the test. It
    // searches the lines captured since the last clear, in whatever position.
    bool logged(const std::string& line) const {
        const auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    platform::time::Clock::TimePoint start() const {
        return platform::time::ManualClock::kDefaultStart;
    }
    // A speaker as a caller keeps it, with a history of `entries` entries.
    static Speaker known(const std::string& id, std::vector<float> embedding,
                         bool permanent = false, std::size_t entries = 1) {
        // With no dates given, the speaker takes them from the manual clock, so advancing the
        // clock before this call makes a younger speaker. The duration of 3 seconds is what the
        // merge tests add up.
        Speaker speaker(id, "Known " + id, embedding, 3.0f, std::nullopt, std::nullopt, permanent);
        for (std::size_t i = 0; i < entries; ++i) {
            // Appended straight to the vector, not through the speaker's own method for adding:
            // the main embedding, the update count of 1 and the dates stay as constructed, and the
            // history can have a chosen length.
            speaker.rawEmbeddings.emplace_back(UUID::random(), embedding,
                                               platform::time::ManualClock::kDefaultStart);
        }
        return speaker;
    }

    const std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    platform::log::ScopedLogCapture capture;
    // The first number reads back as speakerThreshold. The distances in the tests are chosen
    // around 0.56 and 0.84: 0.3 refines a speaker, 0.7 only matches it and 0.9 matches nobody.
    SpeakerManager manager{0.84f, 0.56f, 1.0f, 2.0f};
};

}  // namespace

// Walks one speaker through the three outcomes of an assignment as the distance grows, then
// through the inputs that give no speaker. The steps build on each other: durations and dates
// accumulate from one call to the next.
TEST_F(SpeakerManagerTest, EmbeddingsCreateMatchOrRefineSpeakers) {
    const auto first = manager.assignSpeaker(axis(0), 2.0f);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id(), "1");
    EXPECT_EQ(first->name, "Speaker 1");
    EXPECT_EQ(first->rawEmbeddings.size(), 1u);
    EXPECT_EQ(first->currentEmbedding, axis(0));
    // With an empty database there is no closest speaker, so the distance starts at infinity,
    // which is beyond the threshold.
    EXPECT_TRUE(logged("Created new speaker 1 (distance to closest: inf)"));
    EXPECT_EQ(manager.assignSpeaker(axis(5), 2.0f)->id(), "2");
    EXPECT_TRUE(logged("Created new speaker 2 (distance to closest: 1.0)"));

    // Distance 0.3: below the embedding threshold, the speaker is refined.
    clock->advance(Seconds(1));
    // The name passed here is for a speaker yet to be created; on a match the existing name stays.
    // The duration becomes 2.0 + 1.5 = 3.5 seconds.
    const auto refined = manager.assignSpeaker(atCosine(0.7f), 1.5f, 0.2f, std::nullopt, "Ignored");
    EXPECT_EQ(refined->id(), "1");
    EXPECT_EQ(refined->name, "Speaker 1");
    EXPECT_EQ(refined->rawEmbeddings.size(), 2u);
    EXPECT_EQ(refined->updateCount, 2);
    EXPECT_EQ(refined->duration, 3.5f);
    EXPECT_EQ(refined->updatedAt, start() + Seconds(1));

    // Distance 0.7: a match that only adds speech time.
    clock->advance(Seconds(1));
    // Refining has turned speaker 1 away from axis 0, so the next probes are built from its
    // present embedding. That lies in axes 0 and 1 only, which leaves axis 20 free as atCosineTo
    // needs. It is also the copy to compare with afterwards.
    const auto before = *manager.getSpeaker("1");
    // 0.7 lies between the two thresholds. The duration grows to 3.5 + 1.0 = 4.5 and the date
    // moves, but the history and the embedding stay, so a doubtful match cannot pull the speaker
    // towards another voice.
    const auto matched = manager.assignSpeaker(atCosineTo(before.currentEmbedding, 0.3f, 20), 1.0f);
    EXPECT_EQ(matched->id(), "1");
    EXPECT_EQ(matched->rawEmbeddings.size(), 2u);
    EXPECT_EQ(matched->updateCount, 2);
    EXPECT_EQ(matched->currentEmbedding, before.currentEmbedding);
    EXPECT_EQ(matched->duration, 4.5f);
    EXPECT_EQ(matched->updatedAt, start() + Seconds(2));

    // Distance 0.9 with too little speech: nothing.
    EXPECT_FALSE(manager.assignSpeaker(atCosineTo(before.currentEmbedding, 0.1f, 20), 0.5f));
    EXPECT_TRUE(logged("Audio segment too short (0.5s) to create new speaker"));
    // Five seconds would be ample speech, so it is the size of 192 alone that refuses this one.
    EXPECT_FALSE(manager.assignSpeaker(axis(0, 192), 5.0f));
    EXPECT_TRUE(logged("Invalid embedding size: 192"));
    // Embeddings without a direction match nobody.
    EXPECT_FALSE(manager.assignSpeaker(std::vector<float>(256, 0.0f), 0.5f));
    // The half second of speech matters here: it is too short for a new speaker, so a result could
    // only come from a match, and a NaN distance must not count as one.
    auto withNaN = axis(0);
    withNaN[3] = std::nanf("");
    EXPECT_FALSE(manager.assignSpeaker(withNaN, 0.5f));
    // The refused calls above left no speaker behind.
    EXPECT_EQ(manager.speakerCount(), 2u);
}

TEST_F(SpeakerManagerTest, TheThresholdIsStrictInAssignmentAndInclusiveInQueries) {
    manager.assignSpeaker(axis(0), 2.0f);
    // Exactly at distance 0.5 from speaker 1, and unchanged by normalising.
    std::vector<float> probe(256, 0.0f);
    // Four components of 0.5 have squares summing to exactly 1, and 0.5 is exact in binary.
    // Distance 0.5 is therefore reached without rounding, which the tests of equality at the
    // threshold need.
    std::fill(probe.begin(), probe.begin() + 4, 0.5f);

    EXPECT_EQ(manager.findSpeaker(probe, 0.5f).id, "1");
    EXPECT_EQ(manager.findSpeaker(probe, 0.5f).distance, 0.5f);
    EXPECT_EQ(manager.findMatchingSpeakers(probe, 0.5f).size(), 1u);
    // A miss reports infinity, not the distance of the nearest speaker, which would be 0.5 here.
    const auto far = manager.findSpeaker(probe, 0.49f);
    EXPECT_FALSE(far.id);
    EXPECT_EQ(far.distance, infinity);

    // The override holds for this call only.
    EXPECT_EQ(manager.assignSpeaker(probe, 2.0f, 1.0f, 0.5f)->id(), "2");
    // The call above passed 0.5 for a distance of exactly 0.5 and still got a new speaker, since
    // assignment needs a distance below the threshold. Under the stored 0.84 it would have matched
    // speaker 1.
    EXPECT_EQ(manager.speakerThreshold, 0.84f);
    // Axes 10 and 11 are unused, so both speakers are 1.0 away; the override of 2.5 allows a match
    // and speaker 1 gets it. At 1.0 the embedding is not refined. Had it been, the same vector
    // would match speaker 1 again on the next line instead of becoming speaker 3.
    EXPECT_EQ(manager.assignSpeaker(atCosine(0.5f, 10), 2.0f, 1.0f, 2.5f)->id(), "1");
    EXPECT_EQ(manager.assignSpeaker(atCosine(0.5f, 10), 2.0f)->id(), "3");
}

// Runs the four modes on one database, each starting from what the last one left. The final
// argument decides whether permanent speakers are spared; speaker 1 is the permanent one.
TEST_F(SpeakerManagerTest, SeedingFollowsItsModeAndSparesPermanentSpeakers) {
    manager.upsertSpeaker(known("1", axis(1), true));
    manager.upsertSpeaker(known("2", axis(2)));
    // The exact list of lines below must not include those of the two upserts.
    capture.clear();

    // One entry for each outcome: an id already taken, a new one and one whose embedding has the
    // wrong length. A bad entry is passed over and does not stop the rest. The next number is 8,
    // one above the 7 just added.
    manager.initializeKnownSpeakers(
        {known("1", axis(11)), known("7", axis(7)), known("8", std::vector<float>{1, 2, 3})},
        SpeakerInitializationMode::skip, true);
    EXPECT_EQ(manager.getSpeaker("1")->currentEmbedding, axis(1));
    EXPECT_TRUE(manager.hasSpeaker("7"));
    EXPECT_FALSE(manager.hasSpeaker("8"));
    EXPECT_THAT(lines(), ElementsAre("Speaker 1 is already initialized. Skipping new speaker.",
                                     "Initialized known speaker: 7 with 1 raw embeddings",
                                     "Skipping speaker 8 - invalid embedding size: 3",
                                     "Initialized with 3 known speakers, next ID will be: 8"));

    capture.clear();
    // Speaker 2 ends with 1 + 3 = 4 entries and 3 + 3 = 6 seconds. The closing line counts the
    // whole database, 3 speakers, although the list has 2, while the next number follows the ids
    // taken in by this call: 2 gives 3, even though speaker 7 exists.
    manager.initializeKnownSpeakers({known("1", axis(11)), known("2", axis(12), false, 3)},
                                    SpeakerInitializationMode::merge, true);
    EXPECT_EQ(manager.getSpeaker("1")->currentEmbedding, axis(1));
    const auto merged = *manager.getSpeaker("2");
    EXPECT_EQ(merged.name, "Known 2");
    EXPECT_EQ(merged.rawEmbeddings.size(), 4u);
    EXPECT_EQ(merged.duration, 6.0f);
    EXPECT_THAT(lines(),
                ElementsAre("Failed to merge Speaker 1 into Speaker 1 because the existing speaker "
                            "is permanent. Skipping",
                            "Speaker 2 is already initialized. Merging with old speaker.",
                            "Initialized known speaker: 2 with 3 raw embeddings",
                            "Initialized with 3 known speakers, next ID will be: 3"));

    capture.clear();
    manager.initializeKnownSpeakers({known("1", axis(21)), known("2", axis(22))},
                                    SpeakerInitializationMode::overwrite, true);
    EXPECT_EQ(manager.getSpeaker("1")->currentEmbedding, axis(1));
    EXPECT_EQ(manager.getSpeaker("2")->currentEmbedding, axis(22));
    EXPECT_TRUE(logged("Failed to overwrite Speaker 1 because it is permanent. Skipping"));
    EXPECT_TRUE(logged("Speaker 2 is already initialized. Overwriting old speaker."));
    // Without preservation even the permanent speaker is overwritten. Its replacement does not ask
    // for permanence, so the test marks speaker 1 again before it turns to the reset mode.
    manager.initializeKnownSpeakers({known("1", axis(31))}, SpeakerInitializationMode::overwrite,
                                    false);
    EXPECT_EQ(manager.getSpeaker("1")->currentEmbedding, axis(31));

    // Reset keeps the permanent speakers only when preserving them.
    manager.makeSpeakerPermanent("1");
    // Speakers 2 and 7 go, speaker 1 stays as permanent, and the list is added to what remains.
    manager.initializeKnownSpeakers({known("5", axis(5))}, SpeakerInitializationMode::reset, true);
    EXPECT_EQ(manager.speakerIds(), (std::vector<std::string>{"1", "5"}));
    manager.initializeKnownSpeakers({known("6", axis(6))}, SpeakerInitializationMode::reset, false);
    EXPECT_EQ(manager.speakerIds(), (std::vector<std::string>{"6"}));
    // An empty list in the default mode removes nobody: speaker 6 is still counted. With no id
    // taken in, the next number falls back to 1.
    manager.initializeKnownSpeakers({});
    EXPECT_TRUE(logged("Initialized with 1 known speakers, next ID will be: 1"));
}

// Guards the case where the counter is set behind the ids in use. Assignment must then step over
// taken numbers, or a new voice would silently replace a stored speaker.
TEST_F(SpeakerManagerTest, ANewSpeakerNeverReplacesOneAfterSeeding) {
    manager.assignSpeaker(axis(0), 2.0f);
    manager.assignSpeaker(axis(1), 2.0f);
    // Seeding with a list of nothing new leaves the next number at 1, which is taken.
    manager.initializeKnownSpeakers({known("1", axis(9))});

    // The counter stands at 1; 1 and 2 are taken, so the first free number is 3.
    const auto created = manager.assignSpeaker(axis(2), 2.0f);

    EXPECT_EQ(created->id(), "3");
    EXPECT_EQ(manager.getSpeaker("1")->currentEmbedding, axis(0));
    EXPECT_EQ(manager.getSpeaker("2")->currentEmbedding, axis(1));
    EXPECT_EQ(manager.assignSpeaker(axis(3), 2.0f)->id(), "4");
}

// Numbering adds 1 to the largest id it meets, which for the largest 64-bit value would overflow.
// The test puts the counter past the top, then on it.
TEST_F(SpeakerManagerTest, AnImportedIdAtTheTopOfSixtyFourBitsLeavesNumberingDefined) {
    const std::string top = std::to_string(std::numeric_limits<std::int64_t>::max());
    // Permanent, so that it outlives the reset further down and can upset the numbering a second
    // time.
    manager.initializeKnownSpeakers({known(top, axis(5), true)});
    // No number follows the largest: numbering starts again from 1.
    EXPECT_TRUE(logged("Initialized with 1 known speakers, next ID will be: 1"));
    EXPECT_EQ(manager.assignSpeaker(axis(0), 2.0f)->id(), "1");

    // An upsert just below the top raises the next number to the top, which is taken.
    manager.upsertSpeaker(
        known(std::to_string(std::numeric_limits<std::int64_t>::max() - 1), axis(6)));
    // The counter stands at the top, which is taken; the search goes round to 1, which speaker
    // axis(0) holds, and settles on 2.
    EXPECT_EQ(manager.assignSpeaker(axis(1), 2.0f)->id(), "2");
    EXPECT_EQ(manager.getSpeaker(top)->currentEmbedding, axis(5));

    // After a reset the numbering is set again from the speakers kept. The only one is the top id,
    // nothing follows it, and so the next speaker is 1.
    manager.reset(true);
    EXPECT_EQ(manager.speakerIds(), (std::vector<std::string>{top}));
    EXPECT_EQ(manager.assignSpeaker(axis(2), 2.0f)->id(), "1");
}

// The statistics sum the update counts of the speakers. Two counts at the maximum must stop at the
// maximum: wrapped round, their sum would be −2 and the average negative, where 1.0 is expected.
TEST_F(SpeakerManagerTest, ImportedUpdateCountsSaturateInStatistics) {
    for (std::size_t number = 1; number <= 2; ++number) {
        auto speaker = known(std::to_string(number), axis(number));
        speaker.updateCount = std::numeric_limits<std::int64_t>::max();
        manager.upsertSpeaker(speaker);
    }
    EXPECT_EQ(manager.getGlobalSpeakerStats().averageConfidence, 1.0f);
}

// Follows the counter through upserts and both kinds of reset, and contrasts inserting by fields
// with updating in place: the same embedding {3, 4} is normalised in the first case and stored as
// given in the second.
TEST_F(SpeakerManagerTest, ResetAndUpsertsMoveTheCounters) {
    // No name is given, so the id becomes the name. An upsert accepts a length of 2, unlike
    // assignment and seeding, which refuse it.
    manager.upsertSpeaker("7", std::nullopt, std::vector<float>{3, 4}, 1.0f, {}, 5, std::nullopt,
                          std::nullopt, false);
    const auto inserted = *manager.getSpeaker("7");
    EXPECT_EQ(inserted.name, "7");
    EXPECT_THAT(inserted.currentEmbedding,
                ::testing::Pointwise(::testing::FloatNear(1e-7f), {0.6f, 0.8f}));
    EXPECT_EQ(inserted.updateCount, 5);
    EXPECT_TRUE(logged("Inserted new speaker: 7"));
    manager.upsertSpeaker("Ada", "Ada", axis(40), 1.0f, {}, 1, std::nullopt, std::nullopt, true);
    // The inserted id 7 raised the counter to 8; "Ada" is no number and leaves it alone.
    EXPECT_EQ(manager.assignSpeaker(axis(0), 2.0f)->id(), "8");

    // In place: the embedding as given, the name only when given, permanence never cleared.
    clock->advance(Seconds(9));
    // The history is replaced by the one given and the count set to 3, not added to. The date 100
    // seconds before the start appears in neither field: the creation date stays, and the update
    // date comes from the clock.
    manager.upsertSpeaker("Ada", std::nullopt, std::vector<float>{3, 4}, 2.0f,
                          {RawEmbedding(UUID::random(), axis(1), start())}, 3,
                          start() - Seconds(100), std::nullopt, false);
    const auto updated = *manager.getSpeaker("Ada");
    EXPECT_EQ(updated.currentEmbedding, (std::vector<float>{3, 4}));
    EXPECT_EQ(updated.name, "Ada");
    EXPECT_TRUE(updated.isPermanent);
    EXPECT_EQ(updated.createdAt, start());
    EXPECT_EQ(updated.updatedAt, start() + Seconds(9));
    EXPECT_EQ(updated.rawEmbeddings.size(), 1u);
    EXPECT_EQ(updated.updateCount, 3);
    EXPECT_TRUE(logged("Updated existing speaker: Ada"));

    // Neither 3 nor 4 exists yet: marking an unknown id is logged and changes nothing.
    manager.makeSpeakerPermanent("3");
    EXPECT_TRUE(logged("Failed to mark speaker 3 as permanent (speaker not found)."));
    manager.revokePermanence("4");
    EXPECT_TRUE(logged("Failed to revoke permanence from speaker 4 (speaker not found)."));
    manager.upsertSpeaker(known("3", axis(3)));
    manager.makeSpeakerPermanent("3");
    EXPECT_TRUE(logged("Marking speaker 3 as permanent."));
    EXPECT_EQ(manager.permanentSpeakerIds(), (std::vector<std::string>{"3", "Ada"}));

    manager.reset(true);
    EXPECT_EQ(manager.speakerIds(), (std::vector<std::string>{"3", "Ada"}));
    EXPECT_TRUE(logged("Speaker database reset"));
    // The numbering is set from the kept speakers, so it falls back from beyond 8 to one above 3.
    // "Ada" again has no say.
    EXPECT_EQ(manager.assignSpeaker(axis(100), 2.0f)->id(), "4");
    manager.revokePermanence("3");
    EXPECT_TRUE(logged("Revoking permanence from speaker 3."));
    // Speaker 3 has already lost its mark; this clears the one left on "Ada", without removing
    // anyone.
    manager.resetPermanentFlags();
    EXPECT_TRUE(manager.permanentSpeakerIds().empty());
    manager.reset();
    EXPECT_EQ(manager.speakerCount(), 0u);
    EXPECT_EQ(manager.assignSpeaker(axis(100), 2.0f)->id(), "1");
}

TEST_F(SpeakerManagerTest, MergesKeepPermanentSpeakersAsDestinations) {
    manager.upsertSpeaker(known("1", atCosine(0.95f), true, 2));
    manager.upsertSpeaker(known("2", atCosine(0.9f), false, 3));
    manager.upsertSpeaker(known("3", axis(0)));
    manager.upsertSpeaker(known("4", axis(50)));

    const auto pairs = manager.findMergeablePairs();
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].speakerToMerge, "2");
    EXPECT_EQ(pairs[0].destination, "1");
    EXPECT_EQ(pairs[1].speakerToMerge, "3");
    EXPECT_EQ(pairs[1].destination, "1");
    // Neither of these two is permanent: speaker 3 with 1 entry is the one to merge into speaker 2
    // with 3 entries.
    EXPECT_EQ(pairs[2].speakerToMerge, "3");
    EXPECT_EQ(pairs[2].destination, "2");
    // Even the closest pair, at about 0.009, is beyond this threshold.
    EXPECT_TRUE(manager.findMergeablePairs(0.001f).empty());

    manager.makeSpeakerPermanent("2");
    const auto withBoth = manager.findMergeablePairs();
    EXPECT_TRUE(logged("findMergeablePairs: Skipping 1 and 2 as both are permanent"));
    EXPECT_EQ(withBoth.size(), 2u);
    // With both permanent and the exclusion off, the history decides again: speaker 1 with 2
    // entries goes into speaker 2 with 3.
    EXPECT_EQ(manager.findMergeablePairs(std::nullopt, false).front().speakerToMerge, "1");

    // A permanent source stays unless asked otherwise; a permanent destination may receive.
    manager.mergeSpeaker("2", "1");
    EXPECT_TRUE(manager.hasSpeaker("2"));
    manager.mergeSpeaker("3", "1", "Merged");
    EXPECT_FALSE(manager.hasSpeaker("3"));
    EXPECT_EQ(manager.getSpeaker("1")->name, "Merged");
    // 2 entries of its own and 1 from speaker 3.
    EXPECT_EQ(manager.getSpeaker("1")->rawEmbeddings.size(), 3u);
    manager.mergeSpeaker("2", "1", std::nullopt, false);
    EXPECT_FALSE(manager.hasSpeaker("2"));
    EXPECT_EQ(manager.getSpeaker("1")->name, "Merged");
    // A speaker merged into itself must not be removed as the source, and an unknown source is
    // passed over: the list of ids below is unchanged.
    manager.mergeSpeaker("1", "1");
    manager.mergeSpeaker("9", "1");
    EXPECT_EQ(manager.speakerIds(), (std::vector<std::string>{"1", "4"}));
}

TEST_F(SpeakerManagerTest, RemovalSparesPermanentSpeakersAndAnyTimeSpanIsSafe) {
    manager.upsertSpeaker(known("1", axis(1), true));
    manager.upsertSpeaker(known("2", axis(2)));
    manager.removeSpeaker("1");
    EXPECT_TRUE(logged("Failed to remove speaker: 1 (Speaker is permanent)"));
    manager.removeSpeaker("9");
    EXPECT_TRUE(logged("Failed to remove speaker: 9 (Speaker not found)"));
    manager.removeSpeaker("1", false);
    EXPECT_TRUE(logged("Removing speaker: 1"));
    EXPECT_EQ(manager.speakerIds(), (std::vector<std::string>{"2"}));

    // Rebuilds the same state for each case: speakers 1 and 2 are 10 seconds old, speaker 3 is
    // new. The clock is not wound back, so only the ages are the same from case to case, not the
    // dates.
    const auto fill = [&] {
        manager.reset();
        manager.upsertSpeaker(known("1", axis(1), true));
        manager.upsertSpeaker(known("2", axis(2)));
        clock->advance(Seconds(10));
        manager.upsertSpeaker(known("3", axis(3)));
    };
    struct Case {
        double seconds;
        std::vector<std::string> left;
    };
    const double huge = std::numeric_limits<double>::max();
    // At 5 seconds speaker 2 is too old and speaker 1 is spared as permanent. At exactly 10 nobody
    // goes, as the comparison is strict. The extreme values do not fit the clock's range when
    // converted: the large ones and NaN must remove nobody, the negative ones everybody not
    // permanent, even the new speaker 3.
    const Case cases[] = {
        {5, {"1", "3"}},
        {10, {"1", "2", "3"}},
        {std::nan(""), {"1", "2", "3"}},
        {std::numeric_limits<double>::infinity(), {"1", "2", "3"}},
        {huge, {"1", "2", "3"}},
        {-std::numeric_limits<double>::infinity(), {"1"}},
        {-huge, {"1"}},
    };
    for (const auto& c : cases) {
        fill();
        manager.removeSpeakersInactive(c.seconds);
        EXPECT_EQ(manager.speakerIds(), c.left) << c.seconds;
    }
    EXPECT_TRUE(logged("Removing speaker 2 due to inactivity"));
    fill();
    // The form that takes a moment. Speaker 3 was updated exactly then and stays; the others are
    // earlier, and the permanent one is not spared this time.
    manager.removeSpeakersInactive(clock->now(), false);
    EXPECT_EQ(manager.speakerIds(), (std::vector<std::string>{"3"}));

    fill();
    // The predicate picks 1 and 2, but permanence outranks it and only 2 is removed.
    manager.removeSpeakers([](const Speaker& speaker) { return speaker.id() != "3"; });
    EXPECT_EQ(manager.speakerIds(), (std::vector<std::string>{"1", "3"}));
    EXPECT_TRUE(logged("Removing speaker 2 based on predicate"));
    manager.removeSpeakers([](const Speaker&) { return true; }, false);
    EXPECT_EQ(manager.speakerCount(), 0u);
}

TEST_F(SpeakerManagerTest, SegmentsMoveBetweenSpeakersAsTheyAre) {
    manager.upsertSpeaker(known("1", axis(1), false, 2));
    // Already at the fifty entries a history is normally held to, to show what a move does when
    // the destination is full.
    manager.upsertSpeaker(known("2", axis(2), false, 50));
    const auto before = *manager.getSpeaker("1");
    const auto moved = before.rawEmbeddings[1].segmentId;
    const auto missing = UUID::random();

    // Both speakers are looked up before anything is taken out. Otherwise a failed move would lose
    // the segment; the size check further down confirms that speaker 1 still has both.
    EXPECT_FALSE(manager.reassignSegment(moved, "1", "9"));
    EXPECT_TRUE(logged("One or both speakers not found: from=1, to=9"));
    EXPECT_FALSE(manager.reassignSegment(missing, "1", "2"));
    EXPECT_TRUE(logged("Segment " + missing.uuidString() + " not found in speaker 1"));
    EXPECT_EQ(manager.getSpeaker("1")->rawEmbeddings.size(), 2u);

    EXPECT_TRUE(manager.reassignSegment(moved, "1", "2"));
    EXPECT_TRUE(logged("Reassigned segment " + moved.uuidString() + " from 1 to 2"));
    const auto source = *manager.getSpeaker("1");
    const auto destination = *manager.getSpeaker("2");
    EXPECT_EQ(source.rawEmbeddings.size(), 1u);
    // 51 entries: the moved segment is appended without pushing out an older one, and the update
    // count of the source does not go down.
    EXPECT_EQ(destination.rawEmbeddings.size(), 51u);
    EXPECT_EQ(destination.rawEmbeddings.back().segmentId, moved);
    EXPECT_EQ(source.currentEmbedding, before.currentEmbedding);
    EXPECT_EQ(source.updateCount, before.updateCount);
}

// Ids and distances are set against each other, so that ordering by id and ordering by distance
// give different results.
TEST_F(SpeakerManagerTest, QueriesAndStatistics) {
    EXPECT_EQ(manager.getGlobalSpeakerStats().totalSpeakers, 0u);
    // An empty database gives statistics of zero and writes no line.
    EXPECT_TRUE(lines().empty());
    auto ten = known("10", atCosine(0.8f));
    ten.updateCount = 15;
    ten.duration = 1.25f;
    manager.upsertSpeaker(ten);
    // No history entries, so that only one of the two speakers counts among those with history.
    auto two = known("2", atCosine(0.9f), true, 0);
    two.updateCount = 35;
    two.duration = 2.25f;
    manager.upsertSpeaker(two);

    // Ids are ordered as text, where "10" comes before "2".
    EXPECT_EQ(manager.speakerIds(), (std::vector<std::string>{"10", "2"}));
    // Returns the ids, although the speakers are named "Known 10" and "Known 2".
    EXPECT_EQ(manager.getCurrentSpeakerNames(), (std::vector<std::string>{"10", "2"}));
    EXPECT_EQ(manager.permanentSpeakerIds(), (std::vector<std::string>{"2"}));
    EXPECT_EQ(manager.findSpeakers([](const Speaker& s) { return s.duration > 2; }),
              (std::vector<std::string>{"2"}));
    // Nearest first: speaker 2 at 0.1, then speaker 10 at 0.2.
    const auto matches = manager.findMatchingSpeakers(axis(0));
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].id, "2");
    EXPECT_NEAR(matches[0].distance, 0.1f, 1e-6f);
    EXPECT_EQ(matches[1].id, "10");
    EXPECT_EQ(manager.findSpeaker(axis(0)).id, "2");
    EXPECT_EQ(manager.getSpeakerList().size(), 2u);
    EXPECT_FALSE(manager.getSpeaker("3"));

    // The durations add up to 1.25 + 2.25 = 3.5. The counts average (15 + 35) / 2 = 25, and a
    // tenth of that is the 2.50 in the log line; the returned value is capped at 1.
    const auto stats = manager.getGlobalSpeakerStats();
    EXPECT_EQ(stats.totalSpeakers, 2u);
    EXPECT_EQ(stats.totalDuration, 3.5f);
    EXPECT_EQ(stats.averageConfidence, 1.0f);
    EXPECT_EQ(stats.speakersWithHistory, 1u);
    EXPECT_TRUE(
        logged("Global stats - Speakers: 2, Duration: 3.5s, Avg confidence: 2.50, "
               "With history: 1"));
}
