// Merging a second decode's tokens into the stream's lists: language tags dropped, late timings
// moved to the span's end, the insertion point found by time with tags kept in front, the log
// lines with their rounded durations, and nothing left behind when no word was found.

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronRescueMerge.h"
#include "TestSupport/WordMark.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using sonavex::NemotronRescuedSpan;
using sonavex::NemotronTokenListMarks;
using sonavex::TokenTiming;

using testsupport::wordMark;
// Replays the state a stream is in after a second decode has appended its tokens, and checks what
// mergeRescuedTokens makes of it. Lists holds the ids and timings, append records their old
// lengths as marks before adding the new tokens, and merge passes everything on by reference, so
// the lists change in place. The order matters: marks taken after the insertion would leave no new
// tokens to merge. Tags occur among the ids but have no timing, so the two lists differ in length
// and their positions cannot be used interchangeably.
constexpr std::int64_t english = 900;
constexpr std::int64_t german = 901;
const std::set<std::int64_t> tags = {english, german};

// 10 to 12 and 20, 21 are words; 30 is a comma; 40 has no piece.
std::optional<std::string> pieceOf(std::int64_t id) {
    static const std::map<std::int64_t, std::string> pieces = {{10, wordMark + "so"},
                                                               {11, wordMark + "we"},
                                                               {12, wordMark + "go"},
                                                               {20, wordMark + "hel"},
                                                               {21, "lo"},
                                                               {30, ","},
                                                               {english, "<en>"},
                                                               {german, "<de>"}};
    const auto found = pieces.find(id);
    // An id without a piece gives nullopt, which is distinct from an empty piece.
    return found == pieces.end() ? std::nullopt : std::optional<std::string>(found->second);
}

TokenTiming timing(std::int64_t id, double start, float confidence = 1.0f) {
    // A timing covers one 80 ms frame, and an id without a piece gets empty text.
    return {pieceOf(id).value_or(""), static_cast<int>(id), start, start + 0.08, confidence};
}

struct Lists {
    std::vector<std::int64_t> ids;
    std::vector<TokenTiming> timings;
    NemotronTokenListMarks marks{};

    // What a second decode appends after the stream's own tokens.
    void append(const std::vector<std::int64_t>& newIds,
                const std::vector<TokenTiming>& newTimings) {
        // The marks are where the new tokens begin in each list, so they have to be read before
        // the inserts below.
        marks = {ids.size(), timings.size()};
        ids.insert(ids.end(), newIds.begin(), newIds.end());
        timings.insert(timings.end(), newTimings.begin(), newTimings.end());
    }

    sonavex::NemotronRescueMergeResult merge(const NemotronRescuedSpan& span) {
        // The merge sorts out by itself which tokens are tags and which are words, using the tag
        // set and the piece lookup.
        return sonavex::mergeRescuedTokens(ids, timings, marks, tags, pieceOf, span);
    }
};

std::vector<double> starts(const std::vector<TokenTiming>& timings) {
    std::vector<double> values;
    for (const auto& t : timings) {
        values.push_back(t.startTime);
    }
    return values;
}

TEST(NemotronRescueMerge, NewTokensGoWhereTheirTimeIsAfterTheTagsInFront) {
    // Timings at 1.20, 1.28 and 3.00 s; a first new start of 1.28 s goes before 3.00 s and
    // after the tag that precedes its id.
    Lists lists{{english, 10, 11, german, 12},
                {timing(10, 1.20), timing(11, 1.28), timing(12, 3.00)}};
    lists.append({english, 20, 21}, {timing(20, 1.28), timing(21, 1.36)});
    // Frames 15 to 20 are 1.20 to 1.60 s, so neither new timing lies past the end. The 8960
    // samples only supply the 0.56 s of the log line, at 16000 samples per second.
    const auto result = lists.merge({15, 20, 8960});
    EXPECT_TRUE(result.merged);
    // Three ids were appended, but the dropped tag does not count as recovered.
    EXPECT_EQ(result.recoveredTokens, 2u);
    EXPECT_EQ(result.logLine,
              "Blank-span rescue recovered 2 token(s) from a 0.56s span at frame 15");
    // Two old timings start at or before 1.28 s, so the place in the ids is after the second timed
    // token, 11, and then after the tag behind it.
    EXPECT_EQ(lists.ids, (std::vector<std::int64_t>{english, 10, 11, german, 20, 21, 12}));
    EXPECT_EQ(starts(lists.timings), (std::vector<double>{1.20, 1.28, 1.28, 1.36, 3.00}));
    // Two timings start at 1.28 s, and the start times alone cannot tell them apart. The old one
    // stays first and the new one follows.
    EXPECT_EQ(lists.timings[2].tokenId, 20);
}

TEST(NemotronRescueMerge, TheInsertionPointAcrossTheStream) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> ids;
        std::vector<TokenTiming> timings;
        std::vector<std::int64_t> newIds;
        std::vector<TokenTiming> newTimings;
        // Decides the place only when newTimings is empty. In the negative case the start counts
        // as 0 s, and token 10, which starts at 0.0 s too, stays in front.
        std::int64_t spanStart;
        std::vector<std::int64_t> expectedIds;
    };
    const Case cases[] = {
        {"before everything",
         {10, 11},
         {timing(10, 2.0), timing(11, 2.5)},
         {20},
         {timing(20, 0.4)},
         3,
         {20, 10, 11}},
        {"after everything, trailing tag in front",
         {10, german},
         {timing(10, 0.5)},
         {20},
         {timing(20, 1.0)},
         10,
         {10, german, 20}},
        {"into an empty stream", {}, {}, {german, 20}, {timing(20, 1.0)}, 10, {20}},
        // Without new timings the span's start decides: frame 10 is 0.80 s.
        {"no new timing",
         {10, 11},
         {timing(10, 0.5), timing(11, 0.9)},
         {40, 20},
         {},
         10,
         {10, 40, 20, 11}},
        // A span starting before the stream is placed at 0 s.
        {"negative start", {10}, {timing(10, 0.0)}, {20}, {}, -2, {10, 20}},
    };
    for (const auto& c : cases) {
        Lists lists{c.ids, c.timings};
        lists.append(c.newIds, c.newTimings);
        // An end 30 frames after the start lies behind every new timing in the table, so none is
        // moved and placement alone is tested.
        EXPECT_TRUE(lists.merge({c.spanStart, c.spanStart + 30, 12800}).merged) << c.name;
        EXPECT_EQ(lists.ids, c.expectedIds) << c.name;
    }
}

TEST(NemotronRescueMerge, TimingsStartingAfterTheSpanMoveToItsEnd) {
    Lists lists{{10}, {timing(10, 0.2)}};
    lists.append({20, 21}, {timing(20, 1.52), timing(21, 2.40, 0.5f)});
    // The span ends at frame 20, 1.60 s.
    ASSERT_TRUE(lists.merge({5, 20, 16000}).merged);
    // The checks below index up to 2, so a shorter list has to stop the test here.
    ASSERT_EQ(lists.timings.size(), 3u);
    // A start of 1.52 s is before the end of 1.60 s, so this timing stays as it was.
    EXPECT_EQ(lists.timings[1], timing(20, 1.52));
    const TokenTiming moved = lists.timings[2];
    EXPECT_DOUBLE_EQ(moved.startTime, 1.60);
    // The moved token still lasts one frame, 1.60 + 0.08 s, and keeps its text, id and confidence.
    EXPECT_DOUBLE_EQ(moved.endTime, 1.68);
    EXPECT_EQ(moved.token, "lo");
    EXPECT_EQ(moved.tokenId, 21);
    EXPECT_EQ(moved.confidence, 0.5f);
}

TEST(NemotronRescueMerge, WithoutAWordTheListsEndAsTheyWere) {
    const std::vector<std::int64_t> ids = {english, 10};
    const std::vector<TokenTiming> timings = {timing(10, 0.3)};
    // Lists copies both vectors, so the originals remain as the expected state after the merge.
    Lists lists{ids, timings};
    // A tag, a comma and an id without a piece.
    lists.append({german, 30, 40}, {timing(30, 1.0), timing(40, 1.1)});
    // The 20000 samples are 1.25 s at 16000 per second.
    const auto result = lists.merge({3, 12, 20000});
    EXPECT_FALSE(result.merged);
    EXPECT_EQ(result.recoveredTokens, 0u);
    EXPECT_EQ(result.logLine,
              "Blank-span rescue found no lexical content in a 1.25s span at frame 3");
    // All the appended ids are gone, including the tag, so a failed rescue cannot change the
    // language tags of the stream.
    EXPECT_EQ(lists.ids, ids);
    EXPECT_EQ(lists.timings, timings);
}

TEST(NemotronRescueMerge, DurationsAreRoundedToTwoDecimals) {
    struct Case {
        std::size_t samples;
        const char* text;
    };
    const Case cases[] = {
        {17999, "1.12"}, {18000, "1.12"}, {18081, "1.13"}, {0, "0.00"}, {240000, "15.00"}};
    for (const auto& c : cases) {
        Lists lists;
        // A lone comma is no word, so each row yields the message for an empty rescue. No timings
        // are needed for that.
        lists.append({30}, {});
        EXPECT_EQ(lists.merge({7, 9, c.samples}).logLine,
                  std::string("Blank-span rescue found no lexical content in a ") + c.text +
                      "s span at frame 7");
    }
}

TEST(NemotronRescueMerge, CuttingBackStopsAtTheListsEnds) {
    std::vector<std::int64_t> ids = {1, 2, 3};
    std::vector<TokenTiming> timings = {timing(10, 0), timing(11, 1)};
    // The first mark cuts the ids to one. The second, 5, lies beyond the two timings and must
    // leave them alone, since resizing to it would add blank entries.
    sonavex::cutBack(ids, timings, {1, 5});
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(timings.size(), 2u);
}

}  // namespace
