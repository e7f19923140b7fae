// The diarization error rate on small cases worked by hand, the collar, and refused settings.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "Sonavex/Diarizer/DiarizationDER.h"

using sonavex::DERResult;
using sonavex::DERSpeakerSegment;
using sonavex::DiarizationDER;

namespace {

// Times are in seconds. The rate is confusion, false alarm and miss together divided by the total
// reference speech, and it is 0 when there is no reference speech, even with a false alarm. The
// mapping goes from hypothesis label to reference label.
struct Expected {
    double der;
    double confusion;
    double falseAlarm;
    double miss;
    double total;
    std::map<std::string, std::string> mapping;
};

// The times are sums of frame lengths, so they get a small tolerance, while the mapping must match
// exactly. The name tells which row of the table failed.
void expectResult(const DERResult& result, const Expected& expected, const std::string& name) {
    EXPECT_NEAR(result.der, expected.der, 1e-9) << name;
    EXPECT_NEAR(result.confusion, expected.confusion, 1e-9) << name;
    EXPECT_NEAR(result.falseAlarm, expected.falseAlarm, 1e-9) << name;
    EXPECT_NEAR(result.miss, expected.miss, 1e-9) << name;
    EXPECT_NEAR(result.totalRefSpeech, expected.total, 1e-9) << name;
    EXPECT_EQ(result.mapping, expected.mapping) << name;
}

}  // namespace

TEST(DiarizationDERTest, CasesWorkedByHand) {
    struct Case {
        std::string name;
        std::vector<DERSpeakerSegment> ref;
        std::vector<DERSpeakerSegment> hyp;
        double collar;
        Expected expected;
    };
    // Two seconds each for A and B. The hypothesis gives the last second to s1, which maps to A,
    // so one of four seconds is confused: 0.25. With the collar, 12 of the 16 frames are scored
    // and 3 of them confused, 0.75 of 3 seconds, which is 0.25 again.
    const std::vector<DERSpeakerSegment> twoTurns = {{"A", 0, 2}, {"B", 2, 4}};
    const std::vector<DERSpeakerSegment> splitHypothesis = {
        {"s1", 0, 2}, {"s2", 2, 3}, {"s1", 3, 4}};
    // With steps of 0.25, a start at 0.125 falls halfway and goes to frame 0, while 0.126 goes to
    // frame 1. The reference then has two frames and the hypothesis one, so 0.25 of 0.5 seconds is
    // missed. Speech of different speakers is added up: A for two seconds and B for one within
    // them make a total of 3.
    const std::vector<Case> cases = {
        {"confusion",
         twoTurns,
         splitHypothesis,
         0,
         {0.25, 1.0, 0, 0, 4.0, {{"s1", "A"}, {"s2", "B"}}}},
        {"with a collar",
         twoTurns,
         splitHypothesis,
         0.5,
         {0.25, 0.75, 0, 0, 3.0, {{"s1", "A"}, {"s2", "B"}}}},
        {"a second speaker left unmapped",
         {{"A", 0, 1}},
         {{"x", 0, 1}, {"y", 0.5, 1}},
         0,
         {0.5, 0, 0.5, 0, 1.0, {{"x", "A"}}}},
        {"no hypothesis", {{"A", 0, 1}}, {}, 0, {1.0, 0, 0, 1.0, 1.0, {}}},
        {"no reference", {}, {{"x", 0, 1}}, 0, {0, 0, 1.0, 0, 0, {}}},
        {"halfway goes to the earlier frame",
         {{"A", 0.125, 0.5}},
         {{"x", 0.126, 0.5}},
         0,
         {0.5, 0, 0, 0.25, 0.5, {{"x", "A"}}}},
        {"empty segments mark nothing",
         {{"A", 0, 1}, {"B", 2, 2}},
         {{"x", 0, 1}, {"y", 3, 1}},
         0.5,
         {0, 0, 0, 0, 0.5, {{"x", "A"}}}},
        {"both empty", {}, {}, 0, {0, 0, 0, 0, 0, {}}},
        // The same speaker twice in one frame counts once.
        {"overlapping turns of one speaker",
         {{"A", 0, 1}, {"A", 0.5, 1.5}},
         {{"x", 0, 1.5}},
         0,
         {0, 0, 0, 0, 1.5, {{"x", "A"}}}},
        // Speakers count in the order they first appear, so the mapping is found for any order.
        {"overlapping speakers",
         {{"A", 0, 2}, {"B", 1, 2}},
         {{"q", 1, 2}, {"p", 0, 2}},
         0,
         {0, 0, 0, 0, 3.0, {{"p", "A"}, {"q", "B"}}}},
    };
    for (const auto& c : cases) {
        expectResult(DiarizationDER::compute(c.ref, c.hyp, 0.25, c.collar), c.expected, c.name);
    }
}

TEST(DiarizationDERTest, TheCollarLeavesOutFramesAroundReferenceBoundaries) {
    // The collar is a full width, half on either side: 0.5 seconds cover one frame before and one
    // after a boundary. The boundary at 2 seconds takes out frames 7 and 8, the start only frame
    // 0, as nothing lies before it, and the end at 4 seconds frames 15 and 16.
    const auto mask = DiarizationDER::collarMask({{"A", 0, 2}, {"B", 2, 4}}, 17, 0.25, 0.5);
    std::vector<int> unscored;
    for (std::size_t frame = 0; frame < mask.size(); ++frame) {
        if (!mask[frame]) {
            unscored.push_back(static_cast<int>(frame));
        }
    }
    EXPECT_THAT(unscored, ::testing::ElementsAre(0, 7, 8, 15, 16));
    // A width of zero leaves each of the nine frames scored, boundaries included.
    const auto none = DiarizationDER::collarMask({{"A", 0, 2}}, 9, 0.25, 0);
    EXPECT_EQ(std::count(none.begin(), none.end(), true), 9);
}

TEST(DiarizationDERTest, SettingsItCannotScoreAreRefused) {
    // Serves as both reference and hypothesis below, so a refusal can only come from the setting
    // under test.
    const std::vector<DERSpeakerSegment> ref = {{"A", 0, 1}};
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double step : {0.0, -0.1, nan, inf}) {
        EXPECT_THROW(DiarizationDER::compute(ref, ref, step, 0), std::invalid_argument) << step;
    }
    for (const double collar : {-0.1, nan}) {
        EXPECT_THROW(DiarizationDER::compute(ref, ref, 0.01, collar), std::invalid_argument);
    }
    // The bad time is placed once as a hypothesis end and once as a reference start, since both
    // lists have to be checked before times are turned into frame numbers.
    for (const double time : {nan, inf, -inf}) {
        EXPECT_THROW(DiarizationDER::compute(ref, {{"x", 0, time}}, 0.01, 0),
                     std::invalid_argument);
        EXPECT_THROW(DiarizationDER::compute({{"A", time, 1}}, ref, 0.01, 0),
                     std::invalid_argument);
    }
    // A horizon whose frames could not be held, instead of an allocation without bound.
    EXPECT_THROW(DiarizationDER::compute(ref, {{"x", 0, 1e12}}, 0.01, 0), std::invalid_argument);
    // A tiny step is the other way to a huge horizon: one second would need 1e300 frames, more
    // than a 64-bit integer can count.
    EXPECT_THROW(DiarizationDER::compute(ref, ref, 1e-300, 0), std::invalid_argument);
}

TEST(DiarizationDERTest, SpeakersBeyondWhatTheMappingCanSolveAreRefused) {
    // Speaker i talks in second i on both sides, the hypothesis's labels named apart.
    const auto turns = [](std::size_t count, const std::string& prefix) {
        std::vector<DERSpeakerSegment> segments;
        for (std::size_t i = 0; i < count; ++i) {
            const auto start = static_cast<double>(i);
            segments.push_back({prefix + std::to_string(i), start, start + 1});
        }
        return segments;
    };
    // The limit itself must still work; only one more speaker is refused. The messages below spell
    // out 257 and 256, so they have to change along with this constant.
    const std::size_t most = DiarizationDER::maximumSpeakers;
    const auto result = DiarizationDER::compute(turns(most, "r"), turns(most, "h"), 0.5, 0);
    EXPECT_EQ(result.der, 0);
    EXPECT_EQ(result.mapping.size(), most);
    // h17 and r17 are the only pair that talks in second 17, so the matching has a single right
    // answer.
    EXPECT_EQ(result.mapping.at("h17"), "r17");

    // Two thousand labels a side in a few kilobytes took seconds to map.
    struct Case {
        std::size_t reference;
        std::size_t hypothesis;
        std::string message;
    };
    // The reference is counted first: with 2000 labels on both sides, the message speaks of the
    // reference.
    const Case cases[] = {
        {most + 1, 1,
         "the reference names 257 speakers; the error rate maps at most 256 on each side"},
        {1, most + 1, "the hypothesis names 257 speakers; the error rate maps at most 256"},
        {2000, 2000, "the reference names 2000 speakers"},
    };
    for (const auto& c : cases) {
        try {
            DiarizationDER::compute(turns(c.reference, "r"), turns(c.hypothesis, "h"), 0.5, 0);
            ADD_FAILURE() << "scored " << c.reference << " and " << c.hypothesis << " speakers";
        } catch (const std::invalid_argument& error) {
            EXPECT_THAT(error.what(), ::testing::HasSubstr(c.message));
        }
    }
}

TEST(DiarizationDERTest, SegmentsAreEqualAndHashAlikeByAllThreeFields) {
    const DERSpeakerSegment a{"A", 0.0, 1.0};
    // Negative zero equals zero but has other bits, so a hash over the raw bytes would break the
    // rule that equal segments hash alike.
    const DERSpeakerSegment negativeZero{"A", -0.0, 1.0};
    EXPECT_EQ(a, negativeZero);
    EXPECT_EQ(std::hash<DERSpeakerSegment>()(a), std::hash<DERSpeakerSegment>()(negativeZero));
    EXPECT_NE(a, (DERSpeakerSegment{"B", 0.0, 1.0}));
    // The first two collapse into one entry, which takes both equality and hash; the third differs
    // only in its end time and stays.
    const std::unordered_set<DERSpeakerSegment> set = {a, negativeZero, {"A", 0.0, 2.0}};
    EXPECT_EQ(set.size(), 2u);
}
