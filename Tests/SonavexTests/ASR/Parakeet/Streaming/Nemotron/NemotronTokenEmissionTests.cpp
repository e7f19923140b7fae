// Token emission of the multilingual decoders: the order of its writes, timings of one 80 ms
// frame from the stream's frame base, tags without timings naming the language once, and the
// piece a token renders to alone.

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronTokenEmission.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport/TemporaryDirectory.h"
#include "TestSupport/WordMark.h"

namespace sonavex::tests {
namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

using testsupport::wordMark;

// Tags: 10 <fr>, 11 <en>, 12 without a piece, 13 "<>". Words: 1 ▁new, 2 ▁york, 3 s.
class NemotronTokenEmissionTest : public ::testing::Test {
  protected:
    NemotronTokenEmissionTest()
        : tokenizer(folder.write("tokenizer.json",
                                 "{\"1\": \"" + wordMark + "new\", \"2\": \"" + wordMark +
                                     "york\", \"3\": \"s\", \"10\": \"<fr>\", \"11\": \"<en>\", "
                                     "\"13\": \"<>\"}"),
                    {10, 11, 12, 13}) {}

    static std::shared_ptr<MLMultiArray> state(float value) {
        auto array = MLMultiArray::make({2, 1, 640}, MLMultiArrayDataType::float32);
        array->setValue(0, value);
        return array;
    }

    testsupport::TemporaryDirectory folder;
    NemotronMultilingualTokenizer tokenizer;
    NemotronEmittedTokens stream;
    NemotronDecoderWorkingState working{
        .currentToken = 16, .currentH = state(0), .currentC = state(0)};
};

TEST_F(NemotronTokenEmissionTest, ATokenJoinsBothListsGetsItsFrameAndBecomesPending) {
    NemotronTokenEmission emission(stream, nullptr, tokenizer, 100);
    const auto h = state(1);
    const auto c = state(2);
    emission.emit(1, 12, h, c, working);
    emission.emit(3, 12, state(3), state(4), working);
    emission.emit(99, 12, state(5), state(6), working);
    EXPECT_EQ(working.newTokens, (std::vector<std::int64_t>{1, 3, 99}));
    EXPECT_EQ(stream.accumulatedTokenIds, (std::vector<std::int64_t>{1, 3, 99}));
    EXPECT_EQ(working.currentToken, 99);
    EXPECT_EQ(working.currentH->value(0), 5);
    EXPECT_EQ(working.currentC->value(0), 6);
    ASSERT_EQ(stream.accumulatedTokenTimings.size(), 3u);
    // Frame 112 of the stream: 8.96 s to 9.04 s for every token of the frame; the raw piece,
    // or the empty text for an id without one.
    const std::string pieces[] = {wordMark + "new", "s", ""};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& timing = stream.accumulatedTokenTimings[i];
        EXPECT_EQ(timing.token, pieces[i]);
        EXPECT_EQ(timing.tokenId, working.newTokens[i]);
        EXPECT_DOUBLE_EQ(timing.startTime, 8.96);
        EXPECT_DOUBLE_EQ(timing.endTime, 9.04);
        EXPECT_EQ(timing.confidence, 1.0f);
    }
    // The stream's first frame starts at 0.
    NemotronEmittedTokens fresh;
    NemotronTokenEmission first(fresh, nullptr, tokenizer, 0);
    first.appendTokenTiming(2, 0);
    EXPECT_EQ(fresh.accumulatedTokenTimings.front().startTime, 0.0);
    EXPECT_DOUBLE_EQ(fresh.accumulatedTokenTimings.front().endTime, 0.08);
    EXPECT_TRUE(fresh.accumulatedTokenIds.empty());
}

TEST_F(NemotronTokenEmissionTest, TagsGetNoTimingAndTheFirstWithAPieceNamesTheLanguage) {
    NemotronTokenEmission emission(stream, nullptr, tokenizer, 0);
    // A tag without a piece, then "<>", which names the empty language.
    emission.emit(12, 0, state(1), state(1), working);
    EXPECT_EQ(stream.firstDetectedLanguage, std::nullopt);
    emission.emit(13, 0, state(1), state(1), working);
    EXPECT_EQ(stream.firstDetectedLanguage, "");
    NemotronEmittedTokens other;
    NemotronTokenEmission second(other, nullptr, tokenizer, 0);
    second.emit(10, 0, state(1), state(1), working);
    second.emit(2, 1, state(1), state(1), working);
    second.emit(11, 1, state(1), state(1), working);
    EXPECT_EQ(other.firstDetectedLanguage, "fr");
    EXPECT_EQ(other.accumulatedTokenIds, (std::vector<std::int64_t>{10, 2, 11}));
    ASSERT_EQ(other.accumulatedTokenTimings.size(), 1u);
    EXPECT_EQ(other.accumulatedTokenTimings.front().tokenId, 2);
    // A tag is fed back like any token.
    EXPECT_EQ(working.currentToken, 11);
}

TEST_F(NemotronTokenEmissionTest, TheBiasObservesEveryTokenTagsIncluded) {
    auto bias = NemotronVocabularyBias::make(
        {CustomVocabularyTerm("New York")},
        {{1, wordMark + "new"}, {2, wordMark + "york"}, {3, "s"}}, 4.5f);
    ASSERT_NE(bias, nullptr);
    const auto freshStart = bias->candidates();
    NemotronTokenEmission emission(stream, bias.get(), tokenizer, 0);
    emission.emit(10, 0, state(1), state(1), working);
    EXPECT_TRUE(bias->tail().empty());
    emission.emit(1, 0, state(1), state(1), working);
    EXPECT_EQ(bias->tail(), U"\u2581new");
    // After ▁new, ▁york continues the term.
    EXPECT_NE(bias->candidates(), freshStart);
}

TEST_F(NemotronTokenEmissionTest, APieceIsTheTagInBracketsOrTheTokensText) {
    EXPECT_EQ(tokenizerPiece(10, tokenizer), "<fr>");
    EXPECT_EQ(tokenizerPiece(13, tokenizer), "<>");
    EXPECT_EQ(tokenizerPiece(1, tokenizer), "new");
    EXPECT_EQ(tokenizerPiece(12, tokenizer), std::nullopt);
    EXPECT_EQ(tokenizerPiece(99, tokenizer), std::nullopt);
}

}  // namespace
}  // namespace sonavex::tests
