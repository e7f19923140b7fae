// The speaker database's records: a speaker's history and main embedding, merging, the sendable
// copy with its number, the coding, and the shared vector routines.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <unordered_set>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Text/StringHash.h"
#include "Platform/Time/ManualClock.h"
#include "Platform/Time/ReferenceDate.h"
#include "Sonavex/Diarizer/Clustering/SendableSpeaker.h"
#include "Sonavex/Diarizer/Clustering/Speaker.h"
#include "Sonavex/Diarizer/Clustering/SpeakerCoding.h"
#include "Sonavex/Diarizer/Clustering/SpeakerInitializationMode.h"
#include "Sonavex/Diarizer/VDSPOperations.h"

using platform::json::OrderedValue;
using platform::json::Value;
using platform::system::UUID;
using sonavex::RawEmbedding;
using sonavex::SendableSpeaker;
using sonavex::Speaker;
using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::Pointwise;

namespace {

using Seconds = std::chrono::seconds;

// Different axes are orthogonal, which makes the means below easy to work out by hand: the mean of
// n axes, normalised, has 1/√n on each.
std::vector<float> axis(std::size_t index, std::size_t length = 256) {
    std::vector<float> vector(length, 0.0f);
    vector[index] = 1.0f;
    return vector;
}

// Installs a clock that moves only when told, so dates can be compared exactly, and removes it
// again before the members are destroyed.
class SpeakerRecordsTest : public ::testing::Test {
  protected:
    SpeakerRecordsTest() { platform::time::setCurrentClock(clock); }
    ~SpeakerRecordsTest() override { platform::time::setCurrentClock(nullptr); }

    platform::time::Clock::TimePoint start() const {
        return platform::time::ManualClock::kDefaultStart;
    }

    // Entries along axes first ... first + count − 1, each a second later than the one before.
    std::vector<RawEmbedding> history(std::size_t first, std::size_t count, int startSecond) {
        std::vector<RawEmbedding> entries;
        // For example, first 100, count 30 and start second 100 give axes 100 to 129 at seconds
        // 100 to 129. The time thus tells which entry survived a trim. The last axis must stay
        // below 256.
        for (std::size_t i = 0; i < count; ++i) {
            entries.emplace_back(UUID::random(), axis(first + i),
                                 start() + Seconds(startSecond + static_cast<int>(i)));
        }
        return entries;
    }

    const std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
};

}  // namespace

TEST(VectorOperationsTest, NormalisationAndLogSumExp) {
    using sonavex::VDSPOperations::l2Normalize;
    using sonavex::VDSPOperations::logSumExp;
    EXPECT_THAT(l2Normalize(std::vector<float>{3, 4}), Pointwise(FloatNear(1e-7f), {0.6f, 0.8f}));
    // The divisor has a floor of 1e-12, so a zero vector gives zeros, not NaN.
    EXPECT_THAT(l2Normalize(std::vector<float>{0, 0, 0}), ElementsAre(0, 0, 0));
    EXPECT_TRUE(l2Normalize(std::vector<float>{}).empty());
    // The length 1e-13 is below that floor, so the result is about 0.1 and not a unit vector.
    EXPECT_THAT(l2Normalize(std::vector<float>{1e-13f}), ElementsAre(1e-13f / 1e-12f));
    EXPECT_FLOAT_EQ(logSumExp(std::vector<float>{0, 0}), std::numbers::ln2_v<float>);
    EXPECT_EQ(logSumExp(std::vector<float>{-7.5f}), -7.5f);
    // The exponential of 1000 is beyond a float. The largest value must be taken out before
    // exponentiating and added back after, or the result would be infinite.
    EXPECT_FLOAT_EQ(logSumExp(std::vector<float>{1000, 1000}), 1000 + std::numbers::ln2_v<float>);
    // A sum over nothing is 0, and its logarithm is −∞.
    EXPECT_EQ(logSumExp(std::vector<float>{}), -std::numeric_limits<float>::infinity());
}

TEST_F(SpeakerRecordsTest, ASpeakerStartsNormalisedWithOneReadingOfTheClock) {
    // Without an id a random UUID is made, and the name falls back to that id. The count starts at
    // 1, as the embedding given is itself the first reading, while the history stays empty.
    const Speaker speaker(std::nullopt, std::nullopt, std::vector<float>{3, 4}, 2.5f);
    EXPECT_TRUE(UUID::fromString(speaker.id()));
    EXPECT_EQ(speaker.name, speaker.id());
    EXPECT_THAT(speaker.currentEmbedding, Pointwise(FloatNear(1e-7f), {0.6f, 0.8f}));
    EXPECT_EQ(speaker.createdAt, start());
    EXPECT_EQ(speaker.updatedAt, start());
    EXPECT_EQ(speaker.updateCount, 1);
    EXPECT_TRUE(speaker.rawEmbeddings.empty());
    EXPECT_FALSE(speaker.isPermanent);

    const Speaker named("7", "Ada", axis(2), 0, start() - Seconds(5), start() + Seconds(5), true);
    EXPECT_EQ(named.id(), "7");
    EXPECT_EQ(named.name, "Ada");
    EXPECT_EQ(named.createdAt, start() - Seconds(5));
    EXPECT_TRUE(named.isPermanent);

    // Identity is the id alone.
    const Speaker twin("7", "Bob", axis(3), 9);
    EXPECT_EQ(named, twin);
    // Equal speakers must have equal hashes, or a hashed set could hold both.
    EXPECT_EQ(std::hash<Speaker>()(named), std::hash<Speaker>()(twin));
    EXPECT_NE(named, speaker);
}

TEST_F(SpeakerRecordsTest, TheHistoryHoldsFiftyAndSetsTheMainEmbedding) {
    Speaker speaker("1", std::nullopt, axis(0), 0);
    // Entries without direction are ignored: their squares sum to at most 0.01.
    RawEmbedding faint;
    // 2 × 0.0625² = 0.0078, under the limit of 0.01, so it is ignored. The value 0.125 further
    // down gives 0.0156 and is accepted. These are powers of two, so no rounding blurs the limit.
    faint.embedding = {0.0625f, 0.0625f};
    speaker.addRawEmbedding(faint);
    speaker.addRawEmbedding(RawEmbedding(UUID::random(), std::vector<float>(256, 0.0f), start()));
    EXPECT_TRUE(speaker.rawEmbeddings.empty());
    faint.embedding = {0.125f, 0.0f};
    speaker.addRawEmbedding(faint);
    EXPECT_EQ(speaker.rawEmbeddings.size(), 1u);

    // Assigned directly, which skips the limit and the mean: the history is exactly full before
    // the next addition.
    speaker.rawEmbeddings = history(0, 50, 0);
    const auto second = speaker.rawEmbeddings[1].segmentId;
    clock->advance(Seconds(60));
    // The entry at the front goes and the new one joins at the back. The update date comes from
    // the clock, 60 seconds on, and not from the entry's own timestamp.
    speaker.addRawEmbedding(RawEmbedding(UUID::random(), axis(200), start()));
    EXPECT_EQ(speaker.rawEmbeddings.size(), 50u);
    EXPECT_EQ(speaker.rawEmbeddings.front().segmentId, second);
    EXPECT_EQ(speaker.updatedAt, start() + Seconds(60));
    // The mean of 50 different axes.
    EXPECT_NEAR(speaker.currentEmbedding[200], 1 / std::sqrt(50.0f), 1e-6f);

    // An addition to an overlong history drops just one entry for the one it appends, so 60 stays
    // 60 and is not cut to fifty.
    speaker.rawEmbeddings = history(0, 60, 0);
    speaker.addRawEmbedding(RawEmbedding(UUID::random(), axis(100), start()));
    EXPECT_EQ(speaker.rawEmbeddings.size(), 60u);

    // Entries of another length than the first are left out of the mean.
    speaker.rawEmbeddings = {RawEmbedding(UUID::random(), axis(0), start()),
                             RawEmbedding(UUID::random(), axis(1, 192), start()),
                             RawEmbedding(UUID::random(), axis(1), start())};
    // The first entry sets the length of 256. Axes 0 and 1 remain, the mean is 0.5 on each, and
    // normalised that is √0.5, about 0.707. Had the entry of 192 been counted in the divisor,
    // normalising would hide it.
    speaker.recalculateMainEmbedding();
    EXPECT_EQ(speaker.currentEmbedding.size(), 256u);
    EXPECT_NEAR(speaker.currentEmbedding[0], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(speaker.currentEmbedding[1], std::sqrt(0.5f), 1e-6f);

    // Removing the only entry leaves the main embedding as it was.
    Speaker single("2", std::nullopt, axis(5), 0);
    // The main embedding is the mean of the history alone, so the first entry replaces axis 5 by
    // axis 6 entirely.
    single.addRawEmbedding(RawEmbedding(UUID::random(), axis(6), start()));
    const auto only = single.rawEmbeddings.front().segmentId;
    // An unknown id gives an empty result; a known one hands back the entry removed.
    EXPECT_FALSE(single.removeRawEmbedding(UUID::random()));
    EXPECT_EQ(single.removeRawEmbedding(only)->segmentId, only);
    EXPECT_TRUE(single.rawEmbeddings.empty());
    EXPECT_EQ(single.currentEmbedding, axis(6));
}

TEST_F(SpeakerRecordsTest, AddingSpeechBlendsTheMeanWithTheNewEmbedding) {
    Speaker speaker("1", std::nullopt, axis(0), 1.0f);
    speaker.rawEmbeddings = {RawEmbedding(UUID::random(), axis(0), start())};
    clock->advance(Seconds(3));

    // The new embedding counts twice: it joins the history and so the mean, and is then blended in
    // with the remaining weight of 0.1.
    speaker.updateMainEmbedding(2.0f, axis(1), UUID::random(), 0.9f);

    // normalise(0.9 × normalise(mean of e0 and e1) + 0.1 × e1)
    const float half = std::sqrt(0.5f);
    // In numbers: x is about 0.636, y about 0.736 and the norm 0.973, so the result is about 0.654
    // and 0.757, leaning towards the new embedding.
    const float x = 0.9f * half;
    const float y = 0.9f * half + 0.1f;
    const float norm = std::sqrt(x * x + y * y);
    EXPECT_NEAR(speaker.currentEmbedding[0], x / norm, 1e-6f);
    EXPECT_NEAR(speaker.currentEmbedding[1], y / norm, 1e-6f);
    EXPECT_EQ(speaker.duration, 3.0f);
    EXPECT_EQ(speaker.updateCount, 2);
    EXPECT_EQ(speaker.rawEmbeddings.size(), 2u);
    EXPECT_EQ(speaker.updatedAt, start() + Seconds(3));

    // An embedding without direction changes nothing at all, not even the duration.
    speaker.updateMainEmbedding(5.0f, std::vector<float>(256, 0.001f), UUID::random(), 0.9f);
    // The 256 squares of 0.001 sum to 0.000256, under the limit of 0.01. The check must come
    // before the duration and the count are touched.
    EXPECT_EQ(speaker.duration, 3.0f);
    EXPECT_EQ(speaker.updateCount, 2);
}

TEST_F(SpeakerRecordsTest, MergingKeepsTheNewestFiftyNewestFirst) {
    Speaker first("1", "First", axis(0), 1.0f);
    first.updateCount = 4;
    // Seconds 0 to 29 here against 100 to 129 for the second speaker: 60 entries together, ten
    // more than are kept.
    first.rawEmbeddings = history(0, 30, 0);
    Speaker second("2", "Second", axis(100), 2.0f);
    second.updateCount = 6;
    second.rawEmbeddings = history(100, 30, 100);

    Speaker merged = first;
    merged.mergeWith(second);

    ASSERT_EQ(merged.rawEmbeddings.size(), 50u);
    // Sorted newest first, seconds 129 to 100 fill places 0 to 29, then 29 down to 10 follow. The
    // ten oldest, seconds 0 to 9, are dropped.
    EXPECT_EQ(merged.rawEmbeddings.front().timestamp, start() + Seconds(129));
    EXPECT_EQ(merged.rawEmbeddings[29].timestamp, start() + Seconds(100));
    EXPECT_EQ(merged.rawEmbeddings.back().timestamp, start() + Seconds(10));
    EXPECT_EQ(merged.name, "First");
    EXPECT_EQ(merged.duration, 3.0f);
    EXPECT_EQ(merged.updateCount, 10);
    EXPECT_EQ(merged.id(), "1");
    // A later addition drops the front entry, the newest of those kept.
    merged.addRawEmbedding(RawEmbedding(UUID::random(), axis(250), start()));
    EXPECT_EQ(merged.rawEmbeddings.front().timestamp, start() + Seconds(128));

    // Together only 40 entries, so nothing is trimmed and nothing sorted: the speaker's own come
    // first in their order, starting at second 50 and not at its newest, 69, then the other's from
    // second 0.
    Speaker small = first;
    small.rawEmbeddings = history(0, 20, 50);
    Speaker other = second;
    other.rawEmbeddings = history(100, 20, 0);
    small.mergeWith(other, "Both");
    ASSERT_EQ(small.rawEmbeddings.size(), 40u);
    EXPECT_EQ(small.rawEmbeddings.front().timestamp, start() + Seconds(50));
    EXPECT_EQ(small.rawEmbeddings[20].timestamp, start());
    EXPECT_EQ(small.name, "Both");
}

// Counts read from outside can be at either end of the range, where adding is undefined in C++.
// Both ways of raising a count, adding speech and merging, must stop at the limit.
TEST_F(SpeakerRecordsTest, ImportedUpdateCountsSaturateInsteadOfOverflowing) {
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    constexpr auto least = std::numeric_limits<std::int64_t>::min();
    Speaker imported("1", "Imported", axis(0), 1.0f);
    imported.updateCount = most;
    imported.updateMainEmbedding(1.0f, axis(1), UUID::random(), 0.9f);
    EXPECT_EQ(imported.updateCount, most);
    const Speaker twin = imported;
    imported.mergeWith(twin);
    EXPECT_EQ(imported.updateCount, most);

    Speaker negative("2", "Negative", axis(0), 1.0f);
    negative.updateCount = least;
    Speaker other("3", "Other", axis(1), 1.0f);
    // The smallest value plus −1 would fall below the range, so the lower end needs its own check.
    other.updateCount = -1;
    negative.mergeWith(other);
    EXPECT_EQ(negative.updateCount, least);
}

TEST_F(SpeakerRecordsTest, TheSendableCopyNumbersItsSpeaker) {
    struct Case {
        const char* id;
        std::optional<std::int64_t> number;
    };
    // An optional sign and then digits up to the end, within 64 bits. Leading zeros are accepted,
    // so "007" and "7" share the number 7; one above the maximum gives no number instead of a
    // wrapped one, and spaces are not skipped.
    const Case cases[] = {
        {"12", 12},
        {"+5", 5},
        {"-7", -7},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-3", std::nullopt},
        {"1.5", std::nullopt},
        {" 4", std::nullopt},
        {"4 ", std::nullopt},
        {"Ada", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sonavex::decimalSpeakerNumber(c.id), c.number) << c.id;
        const Speaker speaker(c.id, "", axis(0), 1.5f);
        const auto sendable = speaker.toSendable();
        if (c.number) {
            EXPECT_EQ(sendable.id, *c.number);
        } else {
            // An id that is no number gets one from its hash. The expected value is computed with
            // the same functions, as the hash itself is not fixed here.
            EXPECT_EQ(sendable.id, sonavex::hashMagnitude(platform::text::seededStringHash(c.id)));
            EXPECT_GE(sendable.id, 0);
        }
    }
    // The smallest value has no positive counterpart in 64 bits, so 0 stands in for it; its
    // neighbour still maps to the maximum.
    EXPECT_EQ(sonavex::hashMagnitude(INT64_MIN), 0);
    EXPECT_EQ(sonavex::hashMagnitude(INT64_MIN + 1), INT64_MAX);
    EXPECT_EQ(sonavex::hashMagnitude(-3), 3);

    Speaker speaker("12", "", axis(4), 2.5f);
    const SendableSpeaker sendable(speaker);
    EXPECT_EQ(sendable.label(), "Speaker #12");
    EXPECT_EQ(sendable.mainEmbedding, axis(4));
    EXPECT_EQ(sendable.duration, 2.5f);
    EXPECT_EQ(sendable.createdAt, start());
    speaker.name = "Ada";
    EXPECT_EQ(speaker.toSendable().label(), "Ada");
    // The first copy does not follow the rename. Equality takes in more than the id, whereas the
    // hash ignores what the rename changed.
    EXPECT_NE(speaker.toSendable(), sendable);
    EXPECT_EQ(std::hash<SendableSpeaker>()(speaker.toSendable()),
              std::hash<SendableSpeaker>()(sendable));
    EXPECT_EQ(toString(sonavex::SpeakerInitializationMode::overwrite), "overwrite");
    EXPECT_EQ(sonavex::fromString<sonavex::SpeakerInitializationMode>("skip"),
              sonavex::SpeakerInitializationMode::skip);
}

TEST_F(SpeakerRecordsTest, SpeakersCodeWithEveryKeyAndDecodeUnchanged) {
    Speaker speaker("3", "Ada", std::vector<float>{3, 4}, 2.5f, start(), start() + Seconds(2),
                    true);
    // More than fifty entries, and below an embedding that is not normalised: decoding must
    // restore both as they were, without applying the rules for building a speaker.
    speaker.rawEmbeddings = history(0, 60, 0);
    speaker.currentEmbedding = {3, 4};
    speaker.updateCount = 9;

    const OrderedValue coded = speaker;
    std::vector<std::string> keys;
    // The ordered value keeps its keys as inserted, so this fixes the order in the written text as
    // well as the set of keys.
    for (const auto& [key, unused] : coded.items()) {
        keys.push_back(key);
    }
    EXPECT_THAT(keys, ElementsAre("id", "name", "currentEmbedding", "duration", "createdAt",
                                  "updatedAt", "updateCount", "rawEmbeddings", "isPermanent"));
    EXPECT_EQ(coded["createdAt"].get<double>(), platform::time::secondsSinceReferenceDate(start()));
    std::vector<std::string> entryKeys;
    for (const auto& [key, unused] : coded["rawEmbeddings"][0].items()) {
        entryKeys.push_back(key);
    }
    EXPECT_THAT(entryKeys, ElementsAre("segmentId", "embedding", "timestamp"));

    // Goes through text, so numbers and dates must survive printing and parsing, not just a
    // conversion in memory.
    const auto decoded = Value::parse(coded.dump()).get<Speaker>();
    EXPECT_EQ(decoded.id(), "3");
    EXPECT_EQ(decoded.name, "Ada");
    EXPECT_EQ(decoded.currentEmbedding, (std::vector<float>{3, 4}));
    EXPECT_EQ(decoded.duration, 2.5f);
    EXPECT_EQ(decoded.createdAt, start());
    EXPECT_EQ(decoded.updatedAt, start() + Seconds(2));
    EXPECT_EQ(decoded.updateCount, 9);
    EXPECT_TRUE(decoded.isPermanent);
    ASSERT_EQ(decoded.rawEmbeddings.size(), 60u);
    EXPECT_EQ(decoded.rawEmbeddings[7].segmentId, speaker.rawEmbeddings[7].segmentId);
    EXPECT_EQ(decoded.rawEmbeddings[7].timestamp, speaker.rawEmbeddings[7].timestamp);
    EXPECT_EQ(decoded.rawEmbeddings[7].embedding, speaker.rawEmbeddings[7].embedding);

    const Value document = Value::parse(coded.dump());
    // Each key is required. Every round works on a fresh copy, so only one key is bad at a time.
    for (const auto& [key, unused] : document.items()) {
        Value missing = document;
        missing.erase(key);
        EXPECT_THROW(missing.get<Speaker>(), platform::json::Error) << key;
        Value wrong = document;
        // An array holding a string fits none of the fields: it is no string, number or flag, its
        // element is no float for the embedding and no object for the history.
        wrong[key] = Value::array({"x"});
        EXPECT_THROW(wrong.get<Speaker>(), platform::json::Error) << key;
    }
    for (const char* key : {"segmentId", "embedding", "timestamp"}) {
        Value missing = document;
        // The fourth entry, so that checking only the first would not pass.
        missing["rawEmbeddings"][3].erase(key);
        EXPECT_THROW(missing.get<Speaker>(), platform::json::Error) << key;
    }
    Value badUUID = document;
    badUUID["rawEmbeddings"][0]["segmentId"] = "not-a-uuid";
    EXPECT_THROW(badUUID.get<Speaker>(), platform::json::Error);
    Value farDate = document;
    // A valid JSON number, but more seconds than a time point can hold; it must be refused before
    // the conversion overflows.
    farDate["createdAt"] = 1e300;
    EXPECT_THROW(farDate.get<Speaker>(), platform::json::Error);
    const std::string text = coded.dump();
    EXPECT_THROW(Value::parse(text.substr(0, text.size() / 2)), platform::json::Error);
    // The bytes 0xFF and 0xFE never occur in UTF-8, so the parser refuses the string although its
    // quotes and braces are complete.
    EXPECT_THROW(Value::parse(R"({"id": ")" + std::string("\xFF\xFE") + R"("})"),
                 platform::json::Error);
}
