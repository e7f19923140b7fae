// The frame plan of one chunk: its frame limit from the cache room and the estimate, the tail
// after end of speech, and when a chunk has exhausted the cache.

#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFramePlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace {

namespace pocket = sonavex::PocketTtsSynthesizer;

// Frames a chunk decodes under `plan` when end of speech fires at `eosStep`, as the loop runs.
std::int64_t framePlanFramesDecoded(const pocket::FramePlan& plan,
                                    std::optional<std::int64_t> eosStep) {
    std::int64_t frames = 0;
    for (std::int64_t step = 0; step < plan.frameLimit; ++step) {
        if (plan.stopsAt(step, eosStep && step >= *eosStep ? eosStep : std::nullopt)) {
            break;
        }
        ++frames;
    }
    return frames;
}

TEST(PocketTtsFramePlan, LimitsTailsAndExhaustion) {
    struct Case {
        std::int64_t position;
        std::int64_t estimate;
        std::int64_t framesAfterEos;
        std::optional<std::int64_t> eosStep;
        std::int64_t room;
        std::int64_t frames;
        bool exhausted;
    };
    const std::vector<Case> cases = {
        // Bounded by the estimate: no end of speech is no fault.
        {100, 20, 1, std::nullopt, 412, 20, false},
        // End of speech at step 0 decodes the tail only: 3 frames, or 5 for a short chunk.
        {100, 20, 1, 0, 412, 3, false},
        {100, 20, 3, 0, 412, 5, false},
        // Bounded by the cache: speech must end with room for its tail.
        {500, 100, 1, std::nullopt, 12, 12, true},
        {500, 100, 1, 9, 12, 12, false},
        {500, 100, 1, 10, 12, 12, true},
        // An estimate just as large as the room counts as bounded by the cache.
        {500, 12, 1, std::nullopt, 12, 12, true},
        // No room at all: no frame, and exhausted.
        {512, 30, 1, std::nullopt, 0, 0, true},
        {530, 30, 1, std::nullopt, 0, 0, true},
    };
    for (const Case& c : cases) {
        const auto plan = pocket::FramePlan::make(c.position, c.estimate, c.framesAfterEos);
        EXPECT_EQ(plan.room, c.room) << c.position;
        EXPECT_EQ(plan.tail, c.framesAfterEos + 2);
        EXPECT_EQ(framePlanFramesDecoded(plan, c.eosStep), c.frames)
            << c.position << "/" << c.estimate;
        EXPECT_EQ(plan.exhaustsCache(c.eosStep), c.exhausted) << c.position << "/" << c.estimate;
    }
}

TEST(PocketTtsFramePlan, ExhaustionNamesTheConditionedPosition) {
    EXPECT_EQ(pocket::FramePlan::make(467, 63, 3).exhaustionError().message(),
              "PocketTTS generation exhausted the KV cache before completing the text: "
              "conditioning ended at position 467, capacity 512");
}

TEST(PocketTtsFramePlan, EndOfSpeechIsStrictlyAboveTheThresholdAndNeverNaN) {
    EXPECT_FALSE(pocket::isEndOfSpeech(-4.0F));
    EXPECT_TRUE(pocket::isEndOfSpeech(std::nextafter(-4.0F, 0.0F)));
    EXPECT_FALSE(pocket::isEndOfSpeech(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(pocket::isEndOfSpeech(std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(pocket::isEndOfSpeech(-10.0F));
}

}  // namespace
