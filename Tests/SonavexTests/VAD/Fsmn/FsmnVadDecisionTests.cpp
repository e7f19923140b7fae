// The FSMN detector's window vote over frame silence probabilities.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Sonavex/VAD/Fsmn/FsmnVadDecision.h"

using sonavex::FsmnVadSegment;

namespace {

constexpr float speech = 0.0f;
constexpr float silence = 1.0f;

std::vector<float> frames(std::initializer_list<std::pair<int, float>> runs) {
    std::vector<float> made;
    for (const auto& [count, value] : runs) {
        made.insert(made.end(), static_cast<std::size_t>(count), value);
    }
    return made;
}

// `cycles` times: `speechFrames` of speech, then `silentFrames` of silence.
std::vector<float> periodic(int cycles, int speechFrames, int silentFrames) {
    std::vector<float> made;
    for (int k = 0; k < cycles; ++k) {
        made.insert(made.end(), static_cast<std::size_t>(speechFrames), speech);
        made.insert(made.end(), static_cast<std::size_t>(silentFrames), silence);
    }
    return made;
}

std::vector<float> joined(std::vector<float> first, const std::vector<float>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

}  // namespace

TEST(FsmnVadDecisionTest, TheVoteTurnsFramesIntoSegments) {
    struct Case {
        const char* name;
        std::vector<float> silence;
        std::vector<FsmnVadSegment> expected;
    };
    const float justAbove = std::nextafter(0.2f, 1.0f);
    const std::vector<Case> cases = {
        {"no frames", {}, {}},
        {"all speech starts at frame 0", frames({{100, speech}}), {{0, 1000}}},
        {"speech in the middle",
         frames({{100, silence}, {100, speech}, {100, silence}}),
         {{790, 2130}}},
        {"long speech is cut at 60 s and starts again 35 frames back",
         frames({{7000, speech}}),
         {{0, 60000}, {59660, 70000}}},
        {"a silence probability of exactly 0.2 is speech", frames({{100, 0.2f}}), {{0, 1000}}},
        {"just above 0.2 is not", frames({{100, justAbove}}), {}},
        {"14 frames of speech are not enough", frames({{14, speech}}), {}},
        {"15 frames are", frames({{15, speech}}), {{0, 150}}},
        {"not a number is no speech", frames({{100, std::numeric_limits<float>::quiet_NaN()}}), {}},
        // With 15 of every 20 frames speech, a frame that does not hold is followed by one
        // that does: the speech never ends.
        {"after a frame that does not hold, 15 votes hold",
         joined(frames({{20, speech}}), periodic(20, 15, 5)),
         {{0, 4200}}},
        // With 14 of every 20, no frame holds once the window is full of the pattern.
        {"14 votes never hold", joined(frames({{20, speech}}), periodic(10, 14, 6)), {{0, 470}}},
        {"two segments",
         frames({{50, speech}, {200, silence}, {50, speech}, {100, silence}}),
         {{0, 630}, {2290, 3130}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sonavex::decideFsmnVadSegments(c.silence), c.expected);
    }
}
