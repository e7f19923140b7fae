// The Kokoro manager's text requests over the loopback hub with the legacy stand-ins: chunking
// at 510 scalars, the join, cancellation between chunks and a megabyte of text. The Japanese
// variant passes text that already is Kokoro IPA through, so the phoneme strings here are the
// texts themselves.

#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudManager.h"
#include "Sonavex/TTS/Shared/PhonemeChunker.h"
#include "SonavexTests/TTS/RovizeRud/RovizeRudSpeakingFixture.h"

namespace sonavex::tests {
namespace {

// Words of nine letters and a blank, `count` times.
std::string rovizeRudTextWords(int count) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        text += std::string(9, static_cast<char>('a' + index % 26)) + " ";
    }
    return text;
}

class RovizeRudManagerTextTest : public RovizeRudSpeakingFixture {};

TEST_F(RovizeRudManagerTextTest, ALongPhonemeStringRunsInChunksJoinedWithTheWholeString) {
    auto speaker = manager(RovizeRudVariant::japanese);
    // 600 scalars: the first chunk ends at the last blank inside its 510.
    const std::string text = rovizeRudTextWords(60);
    const auto result = speaker.synthesizeDetailed(text, std::nullopt, 1.0f);
    const std::vector<std::string> expected{text.substr(0, 509), text.substr(510, 89)};
    EXPECT_EQ(spokenChunks(), expected);
    EXPECT_EQ(result.phonemes, text);
    EXPECT_EQ(result.normalizedText, std::nullopt);
    expectAudio(result.samples, joinedAudio(expected));
    EXPECT_EQ(result.inputIds.size(), 509u + 2 + 89 + 2);
    EXPECT_EQ(result.encoderTokens, 509 + 2 + 89 + 2);

    // Exactly 510 scalars is one chunk, run as the front end gave it.
    chunkIds.clear();
    const std::string full = rovizeRudTextWords(51);
    const auto whole = speaker.synthesizeDetailed(full, std::nullopt, 1.0f);
    EXPECT_EQ(spokenChunks(), std::vector<std::string>{full});
    EXPECT_EQ(whole.phonemes, full);
}

TEST_F(RovizeRudManagerTextTest, TheJoinedIdsAndDurationsAreSizedOnceFromTheChunks) {
    auto speaker = manager(RovizeRudVariant::japanese);
    // 1,200 scalars in chunks of 509, 509 and 180, each framed by two boundary ids; "?" is no
    // symbol of the vocabulary, so the last chunk encodes one id fewer than it has scalars.
    const std::string text = rovizeRudTextWords(119) + "abcdefghi?";
    const auto result = speaker.synthesizeDetailed(text, std::nullopt, 1.0f);
    ASSERT_EQ(spokenChunks().size(), 3u);
    const std::size_t planned = 511 + 511 + 182;
    EXPECT_EQ(result.inputIds.size(), planned - 1);
    EXPECT_EQ(result.inputIds.capacity(), planned);
    EXPECT_EQ(result.predictedDurations.size(), planned - 1);
    EXPECT_EQ(result.predictedDurations.capacity(), planned);
    expectAudio(result.samples,
                joinedAudio(PhonemeChunker::chunk(
                    text, 510, PhonemeChunker::defaultBoundaryPunctuation(), true)));
}

TEST_F(RovizeRudManagerTextTest, AStringOverTheLimitThatTrimsToOnePieceRunsThatPiece) {
    auto speaker = manager(RovizeRudVariant::japanese);
    const std::string piece(510, 'a');
    for (const std::string& text : {"  " + piece, piece + "   ", " " + piece + " "}) {
        chunkIds.clear();
        const auto result = speaker.synthesizeDetailed(text, std::nullopt, 1.0f);
        EXPECT_EQ(spokenChunks(), std::vector<std::string>{piece});
        EXPECT_EQ(result.phonemes, text);
        expectAudio(result.samples, chunkAudio(510));
    }
    // Within the limit the white space is spoken as the front end gave it.
    chunkIds.clear();
    speaker.synthesizeDetailed(" ab ", std::nullopt, 1.0f);
    EXPECT_EQ(spokenChunks(), std::vector<std::string>{" ab "});
}

TEST_F(RovizeRudManagerTextTest, CancellationStopsBeforeTheFirstChunkAndBetweenChunks) {
    auto speaker = manager(RovizeRudVariant::japanese);
    const std::string text = rovizeRudTextWords(150);
    {
        std::stop_source stop;
        stop.request_stop();
        const platform::concurrency::CancellationScope scope(stop.get_token());
        EXPECT_THROW(speaker.synthesizeDetailed(text, std::nullopt, 1.0f),
                     platform::concurrency::CancellationError);
        EXPECT_TRUE(chunkIds.empty());
    }
    std::stop_source stop;
    onChunk = [&](std::size_t index) {
        if (index == 1) {
            stop.request_stop();
        }
    };
    const platform::concurrency::CancellationScope scope(stop.get_token());
    EXPECT_THROW(speaker.synthesizeDetailed(text, std::nullopt, 1.0f),
                 platform::concurrency::CancellationError);
    EXPECT_EQ(chunkIds.size(), 2u);
}

TEST_F(RovizeRudManagerTextTest, AMegabyteRunsEveryChunkInOrderAndLosesNothing) {
    auto speaker = manager(RovizeRudVariant::japanese);
    const std::string text = rovizeRudTextWords(100'000) + "end.";
    const auto chunks =
        PhonemeChunker::chunk(text, 510, PhonemeChunker::defaultBoundaryPunctuation(), true);
    const auto result = speaker.synthesizeDetailed(text, std::nullopt, 1.0f);
    EXPECT_EQ(spokenChunks(), chunks);
    EXPECT_EQ(result.phonemes, text);
    expectAudio(result.samples, joinedAudio(chunks));
}

}  // namespace
}  // namespace sonavex::tests
