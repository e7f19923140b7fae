// The speaker rules on plain values: the cosine distance, validation, the assignment decision,
// creation, blending, and the history and merge rules on arrays, with their log lines.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Platform/Time/ManualClock.h"
#include "Sonavex/Diarizer/Clustering/SpeakerUtilities.h"
#include "SonavexTests/Diarizer/SpeakerVectors.h"
#include "TestSupport/NonFiniteValues.h"

using platform::system::UUID;
using sonavex::RawEmbedding;
using sonavex::Speaker;
using sonavex::SpeakerUtilities;
using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::Pointwise;

namespace {

using testsupport::floatInfinity;
// NaN compares unequal even to itself, so the tests only feed it in and then check the distance,
// the verdict or the log line that comes out.
const float notANumber = std::nanf("");

using speakertest::atCosine;
using speakertest::axis;

// Gives a test its own manual clock and log capture. The clock is process-wide state, so the
// destructor takes it out again and a later test doesn't inherit it. The members are built before
// the constructor body runs and destroyed after the destructor body, so the clock being installed
// exists by then.
class SpeakerUtilitiesTest : public ::testing::Test {
  protected:
    SpeakerUtilitiesTest() { platform::time::setCurrentClock(clock); }
    ~SpeakerUtilitiesTest() override { platform::time::setCurrentClock(nullptr); }

    // Returns the lines logged under this one category since the fixture was built. Nothing clears
    // them between steps, so an ElementsAre check must account for the earlier calls of the same
    // test as well.
    std::vector<std::string> lines() const { return capture.messages("SpeakerUtilities"); }

    const std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    platform::log::ScopedLogCapture capture;
};

}  // namespace

// An unusable pair gives infinity plus a log line instead of an error, while a usable pair logs
// nothing.
TEST_F(SpeakerUtilitiesTest, CosineDistanceCoversDirectionsAndUnusableVectors) {
    struct Case {
        std::vector<float> a;
        std::vector<float> b;
        float distance;
    };
    // Distance is 1 minus the cosine, so it runs from 0 for the same direction to 2 for the
    // opposite one, and length doesn't matter. For {3, 4} and {4, 3} the dot product is 24 and
    // both lengths are 5, which gives 1 - 24/25 = 0.04.
    const Case cases[] = {
        {axis(3), axis(3), 0},
        {axis(3), axis(4), 1},
        {{1, 2, 3}, {-1, -2, -3}, 2},
        {{1, 2, 3}, {2, 4, 6}, 0},
        {{3, 4}, {4, 3}, 1 - 24.0f / 25},
        {atCosine(0.3f), axis(0), 0.7f},
    };
    for (const auto& c : cases) {
        // The tolerance is absolute because several expected distances are 0, where rounding can
        // leave a tiny remainder.
        EXPECT_NEAR(SpeakerUtilities::cosineDistance(c.a, c.b), c.distance, 1e-6f);
    }
    // Unit vectors (squares within 0.001 of 1) are compared by their dot product alone.
    const std::vector<float> almostUnit = {0.9995f, 0.0f};
    // The square is 0.99900025, just inside the 0.001 band, so the lengths aren't divided out. A
    // vector compared with itself therefore gives about 0.001 here, where the full cosine formula
    // would give 0.
    EXPECT_FLOAT_EQ(SpeakerUtilities::cosineDistance(almostUnit, almostUnit),
                    1 - 0.9995f * 0.9995f);
    // Proves the log is still empty, so the four lines expected at the end belong to the four
    // calls below.
    EXPECT_TRUE(lines().empty());

    // Infinity lies beyond any finite threshold, so a caller comparing distances can't take an
    // unusable pair for a match.
    EXPECT_EQ(SpeakerUtilities::cosineDistance({}, {}), floatInfinity);
    EXPECT_EQ(SpeakerUtilities::cosineDistance(axis(0), axis(0, 192)), floatInfinity);
    EXPECT_EQ(SpeakerUtilities::cosineDistance(std::vector<float>(256, 0.0f), axis(0)),
              floatInfinity);
    auto withNaN = axis(0);
    withNaN[9] = notANumber;
    // A NaN component makes the magnitude NaN too. That case ends in the same branch, with the
    // same message, as a vector of zeros.
    EXPECT_EQ(SpeakerUtilities::cosineDistance(axis(0), withNaN), floatInfinity);
    EXPECT_THAT(lines(), ElementsAre("Invalid embeddings: a.count=0, b.count=0",
                                     "Invalid embeddings: a.count=256, b.count=192",
                                     "Zero magnitude embedding detected",
                                     "Zero magnitude embedding detected"));
}

// The order is empty, then magnitude, then finite components. It shows only in the log, since the
// refusals all return the same false.
TEST_F(SpeakerUtilitiesTest, ValidationChecksInItsOrder) {
    auto withNaN = axis(0);
    withNaN[1] = notANumber;
    auto withInfinity = axis(0);
    withInfinity[1] = floatInfinity;
    EXPECT_FALSE(SpeakerUtilities::validateEmbedding({}, 0.1f));
    EXPECT_FALSE(SpeakerUtilities::validateEmbedding(std::vector<float>{0.05f, 0}, 0.1f));
    // A magnitude equal to the minimum is refused: 0.5 against 0.5 fails, so the vector must be
    // strictly longer.
    EXPECT_FALSE(SpeakerUtilities::validateEmbedding(std::vector<float>{0.5f}, 0.5f));
    // The magnitude of this vector is NaN, which the magnitude check already refuses. The log
    // therefore says low magnitude, not NaN or Inf.
    EXPECT_FALSE(SpeakerUtilities::validateEmbedding(withNaN, 0.1f));
    // An infinite magnitude passes the minimum, so only the later check of the components can
    // catch this one.
    EXPECT_FALSE(SpeakerUtilities::validateEmbedding(withInfinity, 0.1f));
    EXPECT_TRUE(SpeakerUtilities::validateEmbedding(axis(0), 0.1f));
    EXPECT_THAT(lines(), ElementsAre("Empty embedding", "Low magnitude embedding: 0.05",
                                     "Low magnitude embedding: 0.5", "Low magnitude embedding: nan",
                                     "Embedding contains NaN or Inf"));
}

TEST_F(SpeakerUtilitiesTest, AssignmentDecisionsFollowTheTableWithThePreset) {
    const auto& preset = SpeakerUtilities::AssignmentConfig::macOS;
    struct Case {
        float distance;
        float duration;
        bool assign;
        bool update;
        const char* reason;
    };
    // The first two rows show that a very close match is assigned whatever its duration, but
    // updates the speaker only when the segment is long enough. Between 0.45 and 0.5 the
    // assignment stays and the update stops. In the last row, ten seconds of speech can't make up
    // for the distance.
    const Case cases[] = {
        {0.1f, 0.5f, true, false, "Very high confidence match"},
        {0.1f, 4.0f, true, true, "Very high confidence match"},
        {0.4f, 5.0f, true, true, "Sufficient confidence and duration"},
        {0.45f, 5.0f, true, true, "Sufficient confidence and duration"},
        {0.5f, 5.0f, true, false, "Sufficient confidence and duration"},
        {0.6f, 0.5f, false, false, "Duration too short"},
        {0.65f, 10.0f, false, false, "Distance too far"},
    };
    for (const auto& c : cases) {
        const auto decision = SpeakerUtilities::shouldAssignSpeaker(c.distance, c.duration, preset);
        EXPECT_EQ(decision.shouldAssign, c.assign) << c.distance << " " << c.duration;
        EXPECT_EQ(decision.shouldUpdate, c.update) << c.distance << " " << c.duration;
        EXPECT_EQ(decision.reason, c.reason);
        // Confidence is 1 minus the distance even for a refusal, so the row at 0.65 still reports
        // 0.35. Callers must read shouldAssign, not infer it from the confidence.
        EXPECT_FLOAT_EQ(decision.confidence, 1 - c.distance);
    }
    const auto& iOS = SpeakerUtilities::AssignmentConfig::iOS;
    EXPECT_EQ(iOS.maxDistanceForAssignment, 0.55f);
    EXPECT_EQ(SpeakerUtilities::shouldAssignSpeaker(0.6f, 5.0f, iOS).reason, "Distance too far");
    const auto& current = SpeakerUtilities::AssignmentConfig::current;
    // The test expects a build whose current preset agrees with the macOS one. Only these two
    // fields are compared.
    EXPECT_EQ(current.maxDistanceForAssignment, preset.maxDistanceForAssignment);
    EXPECT_EQ(current.minSpeakerDuration, preset.minSpeakerDuration);
}

TEST_F(SpeakerUtilitiesTest, TheClosestCandidateWinsStrictly) {
    const std::vector<Speaker> candidates = {Speaker("a", std::nullopt, atCosine(0.5f), 0),
                                             Speaker("b", std::nullopt, atCosine(0.9f), 0),
                                             Speaker("c", std::nullopt, atCosine(0.9f), 0)};
    // Speakers b and c have the same embedding at distance 0.1. The first one found stays, because
    // a later candidate must be strictly closer to replace it, so the order of the list settles
    // ties.
    const auto closest = SpeakerUtilities::findClosestSpeaker(axis(0), candidates);
    EXPECT_EQ(closest.speaker->id(), "b");
    EXPECT_NEAR(closest.distance, 0.1f, 1e-6f);
    const auto none = SpeakerUtilities::findClosestSpeaker(axis(0), {});
    EXPECT_FALSE(none.speaker);
    EXPECT_EQ(none.distance, floatInfinity);
    // A zero query is infinitely far from all three candidates, and infinity isn't less than the
    // infinite starting distance, so nobody is chosen.
    const auto unusable =
        SpeakerUtilities::findClosestSpeaker(std::vector<float>(256, 0.0f), candidates);
    EXPECT_FALSE(unusable.speaker);
}

TEST_F(SpeakerUtilitiesTest, CreationChecksDurationThenEmbedding) {
    const auto& preset = SpeakerUtilities::AssignmentConfig::macOS;
    // The embedding is good here, so the duration alone causes the refusal. The next call turns
    // this round, with enough duration and a vector that is too short.
    EXPECT_FALSE(SpeakerUtilities::createSpeaker("4", std::nullopt, 3.9f, axis(0), preset));
    EXPECT_FALSE(
        SpeakerUtilities::createSpeaker("4", std::nullopt, 5, std::vector<float>{0.05f}, preset));
    // Contains is used because other lines of the same category may stand beside this one.
    EXPECT_THAT(lines(),
                ::testing::Contains("Failed to create speaker: Duration 3.9 < minimum 4.0"));
    EXPECT_THAT(lines(), ::testing::Contains(
                             "Failed to create speaker: Invalid embedding: failed quality checks"));

    // The vector has length 5 and is stored as {0.6, 0.8}. Without a given name the speaker is
    // called after its id, and the update count starts at 1, not 0.
    const auto speaker =
        SpeakerUtilities::createSpeaker("4", std::nullopt, 5, std::vector<float>{3, 4}, preset);
    ASSERT_TRUE(speaker);
    EXPECT_EQ(speaker->id(), "4");
    EXPECT_EQ(speaker->name, "Speaker 4");
    EXPECT_THAT(speaker->currentEmbedding, Pointwise(FloatNear(1e-7f), {0.6f, 0.8f}));
    EXPECT_EQ(speaker->duration, 5);
    // The manual clock is never advanced in this test, so the creation time can be compared
    // exactly.
    EXPECT_EQ(speaker->createdAt, platform::time::ManualClock::kDefaultStart);
    EXPECT_EQ(speaker->updateCount, 1);
    EXPECT_FALSE(speaker->isPermanent);
    EXPECT_EQ(SpeakerUtilities::createSpeaker("5", "Ada", 5, axis(0), preset)->name, "Ada");
    // A duration equal to the minimum of 4 is accepted. The result is a variant, and std::get
    // throws if it holds the error instead, which fails the test.
    const auto params = std::get<SpeakerUtilities::SpeakerCreationParams>(
        SpeakerUtilities::validateSpeakerCreation("6", std::nullopt, 4, axis(1), preset));
    EXPECT_EQ(params.name, "Speaker 6");
}

TEST_F(SpeakerUtilitiesTest, BlendingAndHistoriesOnPlainArrays) {
    // Both inputs are scaled to unit length before the blend, then the result is scaled again. {1,
    // 0} and {0, 1} at 0.75 give {0.75, 0.25}, whose length is the square root of 0.625. Blending
    // the raw values would give 1.5 to 0.75, a different direction.
    const auto blended = SpeakerUtilities::updateEmbedding(std::vector<float>{2, 0},
                                                           std::vector<float>{0, 3}, 0.75f);
    EXPECT_THAT(*blended, Pointwise(FloatNear(1e-6f),
                                    {0.75f / std::sqrt(0.625f), 0.25f / std::sqrt(0.625f)}));
    EXPECT_FALSE(SpeakerUtilities::updateEmbedding({}, axis(0), 0.9f));
    EXPECT_FALSE(SpeakerUtilities::updateEmbedding(axis(0), axis(0, 192), 0.9f));
    EXPECT_FALSE(SpeakerUtilities::updateEmbedding(axis(0), std::vector<float>(256, 0.0f), 0.9f));

    const auto time = platform::time::ManualClock::kDefaultStart;
    // The history stores the unit vector, so {0, 5} becomes {0, 1}. The last argument is the most
    // entries the history may hold.
    auto one =
        SpeakerUtilities::addRawEmbedding({}, UUID::random(), std::vector<float>{0, 5}, time, 50);
    ASSERT_EQ(one->updated.size(), 1u);
    EXPECT_EQ(one->updated[0].embedding, (std::vector<float>{0, 1}));
    EXPECT_FALSE(one->shouldRecalculate);
    auto two =
        SpeakerUtilities::addRawEmbedding(one->updated, UUID::random(), axis(1, 2), time, 50);
    auto three =
        SpeakerUtilities::addRawEmbedding(two->updated, UUID::random(), axis(0, 2), time, 50);
    EXPECT_EQ(three->updated.size(), 3u);
    EXPECT_TRUE(three->shouldRecalculate);
    const auto firstId = three->updated[0].segmentId;
    // Three entries plus a new one exceed the limit of 3, so the oldest is dropped from the front.
    // The input list isn't changed: later steps still find firstId in it.
    const auto capped =
        SpeakerUtilities::addRawEmbedding(three->updated, UUID::random(), axis(0, 2), time, 3);
    EXPECT_EQ(capped->updated.size(), 3u);
    EXPECT_NE(capped->updated[0].segmentId, firstId);
    const auto bad = UUID::random();
    EXPECT_FALSE(SpeakerUtilities::addRawEmbedding({}, bad, std::vector<float>{0.01f}, time, 50));
    EXPECT_THAT(lines(), ::testing::Contains("Invalid embedding for segment " + bad.uuidString()));

    // Removing the only entry reports success but asks for no recalculation, as nothing is left to
    // average.
    const auto removed =
        SpeakerUtilities::removeRawEmbedding(one->updated, one->updated[0].segmentId);
    EXPECT_TRUE(removed.updated.empty());
    EXPECT_TRUE(removed.removed);
    EXPECT_FALSE(removed.shouldRecalculate);
    const auto kept = SpeakerUtilities::removeRawEmbedding(three->updated, UUID::random());
    EXPECT_EQ(kept.updated.size(), 3u);
    EXPECT_FALSE(kept.removed);
    EXPECT_FALSE(kept.shouldRecalculate);
    // Two entries remain after this removal, so the main embedding has to be worked out again.
    EXPECT_TRUE(SpeakerUtilities::removeRawEmbedding(three->updated, firstId).shouldRecalculate);

    // The segment lasts 0.5 against a minimum of 1.0, so there is no update at all, although its
    // embedding is usable.
    EXPECT_FALSE(SpeakerUtilities::updateSpeakerWithSegment(axis(0), {}, 1, 0.5f, axis(1),
                                                            UUID::random(), 0.9f, 1.0f));
    // The duration grows from 4 to 6 and the history from three entries to four.
    const auto update = SpeakerUtilities::updateSpeakerWithSegment(
        axis(0), three->updated, 4, 2, std::vector<float>(axis(1, 2)), UUID::random(), 0.9f, 1.0f);
    // The main embedding is 256 values, the segment 2: the blend fails, the rest goes on.
    ASSERT_TRUE(update);
    EXPECT_FALSE(update->updatedMainEmbedding);
    EXPECT_EQ(update->updatedRawEmbeddings.size(), 4u);
    EXPECT_EQ(update->updatedDuration, 6);
    EXPECT_TRUE(update->shouldRecalculate);
}

TEST_F(SpeakerUtilitiesTest, MergesAndAverages) {
    const auto time = platform::time::ManualClock::kDefaultStart;
    std::vector<RawEmbedding> older;
    std::vector<RawEmbedding> newer;
    for (int i = 0; i < 3; ++i) {
        // The older entries lie at 0 to 2 seconds along axis 0 and the newer at 10 to 12 along
        // axis 1, so an entry's source can be told from its time and its direction.
        older.emplace_back(UUID::random(), axis(0, 2), time + std::chrono::seconds(i));
        newer.emplace_back(UUID::random(), axis(1, 2), time + std::chrono::seconds(10 + i));
    }
    // Six entries fit under the limit of 10, so they keep their order with the first speaker's in
    // front. Three vectors along each axis average to {0.5, 0.5}, which is then scaled to unit
    // length.
    const auto all = SpeakerUtilities::mergeSpeakers(older, 1, newer, 2, 10);
    EXPECT_EQ(all.mergedRaw.size(), 6u);
    EXPECT_EQ(all.mergedRaw[0].segmentId, older[0].segmentId);
    EXPECT_EQ(all.mergedDuration, 3);
    EXPECT_THAT(*all.newMainEmbedding,
                Pointwise(FloatNear(1e-6f), {std::sqrt(0.5f), std::sqrt(0.5f)}));
    // Over the limit the newest entries are kept, newest first: the three newer ones from 12 down
    // to 10 seconds, then the older one at 2 seconds.
    const auto capped = SpeakerUtilities::mergeSpeakers(older, 1, newer, 2, 4);
    ASSERT_EQ(capped.mergedRaw.size(), 4u);
    EXPECT_EQ(capped.mergedRaw[0].segmentId, newer[2].segmentId);
    EXPECT_EQ(capped.mergedRaw[3].segmentId, older[2].segmentId);
    EXPECT_FALSE(SpeakerUtilities::mergeSpeakers({}, 0, {}, 0, 50).newMainEmbedding);

    // The first vector sets the length, and {1} is left out because its length differs.
    EXPECT_THAT(*SpeakerUtilities::averageEmbeddings({{1, 0}, {0, 1}, {1}}),
                Pointwise(FloatNear(1e-6f), {std::sqrt(0.5f), std::sqrt(0.5f)}));
    EXPECT_FALSE(SpeakerUtilities::averageEmbeddings({}));
    // An empty first vector leaves no length to average over, so the usable second one doesn't
    // help.
    EXPECT_FALSE(SpeakerUtilities::averageEmbeddings({{}, {1}}));
}
