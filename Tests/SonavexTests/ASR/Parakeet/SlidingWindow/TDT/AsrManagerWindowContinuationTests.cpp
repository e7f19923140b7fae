// Window continuation over the scripted models. The test audio says at every 80 ms frame
// which frame of the stream it is (by its loudness), so the joint model's script can speak
// the same words at the same stream frames whichever window it decodes them in, as a real
// model hears the same speech in overlapping windows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "RecognizerHarness.h"
#include "Sonavex/Shared/ASRError.h"
#include "TestSupport/WordMark.h"

using namespace recognizertest;
using sonavex::ASRError;
using sonavex::AsrManager;
using sonavex::TdtDecoderState;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using testsupport::wordMark;
constexpr int samplesPerFrame = 1280;
// Loudness of stream frame g: (g + 1) steps.
constexpr float levelStep = 0.001f;

enum Token {
    the = 5,
    big,
    dog,
    ran,
    home,
    fullStop,
    then,
    slept,
    trans,
    cri,
    cription,
    hello,
    world,
    next,
};

const sonavex::TokenVocabulary pieces = {
    {the, wordMark + "the"},     {big, wordMark + "big"},
    {dog, wordMark + "dog"},     {ran, wordMark + "ran"},
    {home, wordMark + "home"},   {fullStop, "."},
    {then, wordMark + "then"},   {slept, wordMark + "slept"},
    {trans, wordMark + "trans"}, {cri, "cri"},
    {cription, "cription"},      {hello, wordMark + "hello"},
    {world, wordMark + "world"}, {next, wordMark + "next"},
};

// `frames` frames of audio whose frame g has the loudness of stream frame g.
std::vector<float> speech(int frames) {
    std::vector<float> samples(static_cast<std::size_t>(frames) * samplesPerFrame);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float amplitude = levelStep * static_cast<float>(i / samplesPerFrame + 1);
        samples[i] = i % 2 == 0 ? amplitude : -amplitude;
    }
    return samples;
}

std::vector<float> window(const std::vector<float>& stream, int firstFrame, int frames) {
    const auto begin = stream.begin() + static_cast<std::ptrdiff_t>(firstFrame) * samplesPerFrame;
    return {begin, begin + static_cast<std::ptrdiff_t>(frames) * samplesPerFrame};
}

// The stream frame the joint model is looking at; -1 for padding.
int streamFrame(const JointQuery& query) {
    return static_cast<int>(std::lround(query.level / levelStep)) - 1;
}

// Speaks `words` at their stream frames, one frame each, and hears nothing elsewhere.
// `cutWords` are heard instead by a window that ends at or before the given stream frame.
struct StreamScript {
    AsrModelVersion version = AsrModelVersion::v2;
    std::map<int, int> words;
    std::map<int, std::pair<int, int>> cutWords{};

    JointAnswer operator()(const JointQuery& query) const {
        const int frame = streamFrame(query);
        // Whole frames of audio in the window, counted in the stream.
        const int windowEnd = frame - query.frame + query.validFrames - 1;
        if (const auto cut = cutWords.find(frame);
            cut != cutWords.end() && windowEnd <= cut->second.second) {
            return token(cut->second.first);
        }
        const auto spoken = words.find(frame);
        return spoken == words.end() ? blankFor(version) : token(spoken->second);
    }
};

// A streaming caller: keeps its output with stream frames and honours the contract.
struct Stream {
    explicit Stream(std::shared_ptr<AsrManager> recognizer)
        : manager(std::move(recognizer)),
          state(TdtDecoderState::make(manager->decoderLayerCount())) {}

    AsrManager::ChunkTranscription feed(const std::vector<float>& audio, int firstFrame, int frames,
                                        bool isLast = false) {
        auto result = manager->transcribeChunk(window(audio, firstFrame, frames), state, tokens,
                                               frames_, firstFrame, isLast);
        tokens.resize(tokens.size() - static_cast<std::size_t>(result.droppedPreviousTokens));
        frames_.resize(tokens.size());
        for (std::size_t i = 0; i < result.tokens.size(); ++i) {
            tokens.push_back(result.tokens[i]);
            frames_.push_back(result.timestamps[i] + firstFrame);
        }
        return result;
    }

    std::string text() { return manager->convertTokensToText(tokens); }

    std::shared_ptr<AsrManager> manager;
    TdtDecoderState state;
    std::vector<int> tokens;
    std::vector<int> frames_;
};

class WindowContinuationTest : public ::testing::Test {
  protected:
    std::shared_ptr<AsrManager> loaded(JointScript script,
                                       AsrModelVersion version = AsrModelVersion::v2) {
        options.script = std::move(script);
        options.vocabulary = pieces;
        return recognizer(scriptedBundle(folder, version, options));
    }

    testsupport::TemporaryDirectory folder;
    BundleOptions options;
};

}  // namespace

TEST_F(WindowContinuationTest, OverlappingWindowsAddUpToTheStreamsWordsOnce) {
    const auto audio = speech(48);
    Stream stream(loaded(StreamScript{
        .words = {{2, the},
                  {6, big},
                  {10, dog},
                  {14, ran},
                  {17, trans},
                  {18, cription},
                  {24, home},
                  {27, fullStop},
                  {31, then},
                  {36, slept},
                  {40, fullStop}},
        // Cut off at the end of the first window, the word is heard as "trans cri".
        .cutWords = {{18, {cri, 20}}},
    }));
    const platform::log::ScopedLogCapture capture;

    auto result = stream.feed(audio, 0, 20);
    EXPECT_THAT(result.tokens, ElementsAre(the, big, dog, ran, trans, cri));
    EXPECT_THAT(result.timestamps, ElementsAre(2, 6, 10, 14, 17, 18));
    EXPECT_EQ(result.droppedPreviousTokens, 0);
    EXPECT_EQ(result.encoderSequenceLength, 21);

    // The longer version of the cut word replaces it; "ran" is not repeated.
    result = stream.feed(audio, 14, 20);
    EXPECT_EQ(result.droppedPreviousTokens, 2);
    EXPECT_THAT(result.tokens, ElementsAre(trans, cription, home, fullStop, then));
    EXPECT_THAT(result.timestamps, ElementsAre(3, 4, 10, 13, 17));
    EXPECT_EQ(result.confidences.size(), result.tokens.size());

    // The repeated trailing word goes.
    result = stream.feed(audio, 28, 20, true);
    EXPECT_EQ(result.droppedPreviousTokens, 0);
    EXPECT_THAT(result.tokens, ElementsAre(slept, fullStop));
    EXPECT_THAT(result.timestamps, ElementsAre(8, 12));

    EXPECT_EQ(stream.text(), "the big dog ran transcription home. then slept.");
    EXPECT_THAT(stream.frames_, ElementsAre(2, 6, 10, 14, 17, 18, 24, 27, 31, 36, 40));
    EXPECT_THAT(capture.messages("ASR"),
                ElementsAre("Window seam: dropped 2 trailing previous token(s), 1 leading "
                            "current token(s)",
                            "Window seam: dropped 0 trailing previous token(s), 1 leading "
                            "current token(s)"));
}

TEST_F(WindowContinuationTest, AContinuedWindowStartsFreshAndReportsFromBeforeTheLastWord) {
    const auto audio = speech(40);
    const auto manager =
        loaded(StreamScript{.words = {{2, the}, {6, big}, {10, dog}, {12, ran}, {24, home}}});
    const std::vector<int> previous = {the, big, dog, ran};
    const std::vector<int> previousFrames = {2, 6, 10, 12};
    // A state that has decoded before: the continued window must not carry it.
    auto state = TdtDecoderState::make(2);
    state.lastToken = the;
    state.timeJump = 3;

    // The anchor is "ran" at frame 12: with the window at frame 4, tokens from its frame 3
    // (stream frame 7) on are reported; "the" and "big" are decoded but kept back.
    const auto result =
        manager->transcribeChunk(window(audio, 4, 30), state, previous, previousFrames, 4, false);

    const auto queries = options.log->jointQueries();
    ASSERT_FALSE(queries.empty());
    EXPECT_EQ(queries.front().frame, 0);
    EXPECT_EQ(queries.front().lastToken, sonavex::blankId(AsrModelVersion::v2));
    EXPECT_EQ(queries.front().predictionSteps, 1);
    // "dog" repeats an earlier word and "ran" the trailing one.
    EXPECT_THAT(result.tokens, ElementsAre(home));
    EXPECT_THAT(result.timestamps, ElementsAre(20));
    EXPECT_EQ(result.droppedPreviousTokens, 0);
    EXPECT_EQ(state.lastToken, home);
    EXPECT_EQ(state.timeJump, std::optional<int>(0));
}

TEST_F(WindowContinuationTest, TheEmitThresholdNeverFallsBelowTheWindowStart) {
    struct Case {
        int anchorFrame;
        int windowStart;
        std::vector<int> reported;
    };
    // "the" at stream frame 6 and "big" at 7; the anchor is the trailing word "dog". Tokens
    // from 5 frames before the anchor on are reported.
    const Case cases[] = {
        {13, 0, {}},          // from frame 8
        {12, 0, {big}},       // from frame 7
        {11, 0, {the, big}},  // from frame 6
        {12, 6, {big}},       // from window frame 1
        {10, 6, {the, big}},  // before the window's start: everything
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("anchor " + std::to_string(c.anchorFrame) + ", window " +
                     std::to_string(c.windowStart));
        testsupport::TemporaryDirectory caseFolder;
        const auto manager = recognizer(scriptedBundle(
            caseFolder, AsrModelVersion::v2,
            {.script = StreamScript{.words = {{6, the}, {7, big}}}, .vocabulary = pieces}));
        auto state = TdtDecoderState::make(2);
        const std::vector<int> previous = {ran, dog};
        const std::vector<int> previousFrames = {1, c.anchorFrame};

        const auto result =
            manager->transcribeChunk(window(speech(40), c.windowStart, 20), state, previous,
                                     previousFrames, c.windowStart, false);

        EXPECT_EQ(result.tokens, c.reported);
        EXPECT_EQ(result.droppedPreviousTokens, 0);
    }
}

TEST_F(WindowContinuationTest, AFirstWindowIsDecodedFromTheStateAsPassedAndAligned) {
    const auto manager =
        loaded(StreamScript{.words = {{2, the}, {6, big}, {26, the}, {27, big}, {30, dog}}});
    const auto audio = speech(40);
    auto state = TdtDecoderState::make(2);

    // 16,000 samples become 13 whole frames.
    auto first = window(audio, 0, 40);
    first.resize(16000);
    const auto opening = manager->transcribeChunk(first, state, {}, std::vector<int>{}, 0, false);

    EXPECT_THAT(opening.tokens, ElementsAre(the, big));
    EXPECT_THAT(opening.timestamps, ElementsAre(2, 6));
    EXPECT_EQ(opening.droppedPreviousTokens, 0);
    EXPECT_EQ(options.frontEnd->passes().back().audioLength, 16640);
    EXPECT_EQ(options.frontEnd->passes().back().windowSamples, 240000);
    EXPECT_EQ(state.lastToken, big);
    EXPECT_EQ(state.timeJump, std::optional<int>(0));

    // Without frames the next window carries the state on (resuming past its first frames)
    // and matches repeats by their ids alone, wherever they lie.
    const std::size_t queriesBefore = options.log->jointQueries().size();
    const std::vector<int> previous = {the, big};
    const auto next =
        manager->transcribeChunk(window(audio, 0, 40), state, previous, std::nullopt, 0, false);

    const auto query = options.log->jointQueries().at(queriesBefore);
    EXPECT_EQ(query.lastToken, big);
    EXPECT_EQ(query.predictionSteps, 3);
    EXPECT_THAT(next.tokens, ElementsAre(dog));
    EXPECT_THAT(next.timestamps, ElementsAre(30));
    EXPECT_EQ(next.droppedPreviousTokens, 0);

    // Frames without earlier tokens, and being the last window, make no context either.
    const std::size_t queriesBeforeLast = options.log->jointQueries().size();
    const auto last =
        manager->transcribeChunk(window(audio, 0, 40), state, {}, std::vector<int>{}, 0, true);

    EXPECT_EQ(options.log->jointQueries().at(queriesBeforeLast).lastToken, dog);
    EXPECT_THAT(last.tokens, ElementsAre(the, big, dog));
    EXPECT_EQ(state.timeJump, std::nullopt);
}

TEST_F(WindowContinuationTest, OnlyAFirstWindowIsAlignedToWholeFrames) {
    const auto manager = loaded(StreamScript{.words = {}});
    const auto audio = speech(100);
    auto samples = window(audio, 0, 100);
    samples.resize(100000);
    const std::vector<int> previous = {the};
    const std::vector<int> previousFrames = {3};
    auto state = TdtDecoderState::make(2);

    manager->transcribeChunk(samples, state, {}, std::nullopt, 0, false);
    manager->transcribeChunk(samples, state, previous, std::nullopt, 0, false);
    manager->transcribeChunk(samples, state, previous, previousFrames, 0, true);

    const auto passes = options.frontEnd->passes();
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_EQ(passes[0].audioLength, 101120);
    EXPECT_EQ(passes[1].audioLength, 100000);
    EXPECT_EQ(passes[2].audioLength, 100000);
    for (const auto& pass : passes) {
        EXPECT_EQ(pass.windowSamples, 240000);
        EXPECT_EQ(pass.audibleSamples, 100000);
    }
}

TEST_F(WindowContinuationTest, FramesOfAnotherCountAnchorAtTheLatestAndMatchEarlierIdsOnly) {
    const auto manager =
        loaded(StreamScript{.words = {{31, dog}, {36, dog}, {37, ran}, {45, home}}});
    const platform::log::ScopedLogCapture capture;
    auto state = TdtDecoderState::make(2);
    const std::vector<int> previous = {the, big, dog, ran};
    const std::vector<int> previousFrames = {2, 40};

    // Anchored at frame 40: the "dog" at 31 is kept back; "dog ran" at 36 repeats the end of
    // the earlier output whatever its frames were.
    const auto result = manager->transcribeChunk(window(speech(60), 30, 30), state, previous,
                                                 previousFrames, 30, false);

    EXPECT_THAT(result.tokens, ElementsAre(home));
    EXPECT_THAT(result.timestamps, ElementsAre(15));
    EXPECT_EQ(result.droppedPreviousTokens, 0);
    EXPECT_THAT(capture.messages("ASR"),
                ElementsAre("Found exact suffix-prefix overlap of length 2"));
}

TEST_F(WindowContinuationTest, TheSeamWorksOnTheDecodeThatRescuedAnEmptyOne) {
    // Only the pass over the audio trimmed to 37 frames (38 valid) hears anything.
    const StreamScript speaking{.version = AsrModelVersion::ultra,
                                .words = {{2, the}, {12, dog}, {20, ran}, {30, home}}};
    const auto manager = loaded(
        [speaking](const JointQuery& query) {
            return query.validFrames == 38 ? speaking(query) : blankFor(AsrModelVersion::ultra);
        },
        AsrModelVersion::ultra);
    auto state = TdtDecoderState::make(2);
    const std::vector<int> previous = {the, big, dog};
    const std::vector<int> previousFrames = {2, 6, 12};

    const auto result = manager->transcribeChunk(window(speech(40), 0, 40), state, previous,
                                                 previousFrames, 0, false);

    EXPECT_THAT(result.tokens, ElementsAre(ran, home));
    EXPECT_THAT(result.timestamps, ElementsAre(20, 30));
    EXPECT_EQ(result.encoderSequenceLength, 38);
    EXPECT_EQ(state.lastToken, home);
    EXPECT_EQ(options.frontEnd->passes().size(), 4u);
}

TEST_F(WindowContinuationTest, AnEmptyDecodeNoRetryRescuesAddsNothing) {
    const auto manager = loaded(StreamScript{.version = AsrModelVersion::ultra, .words = {}},
                                AsrModelVersion::ultra);
    auto state = TdtDecoderState::make(2);
    const std::vector<int> previous = {the, big};
    const std::vector<int> previousFrames = {2, 6};

    const auto result = manager->transcribeChunk(window(speech(40), 0, 40), state, previous,
                                                 previousFrames, 0, false);

    EXPECT_THAT(result.tokens, IsEmpty());
    EXPECT_THAT(result.timestamps, IsEmpty());
    EXPECT_THAT(result.confidences, IsEmpty());
    EXPECT_EQ(result.droppedPreviousTokens, 0);
    EXPECT_EQ(options.frontEnd->passes().size(), 6u);
}

TEST(WindowContinuationWithoutModelsTest, FailsAsNotInitialized) {
    const auto manager = AsrManager::make();
    auto state = TdtDecoderState::make(2);
    const std::vector<int> previous = {5, 6};
    const std::vector<int> previousFrames = {1, 2};
    try {
        manager->transcribeChunk(std::vector<float>(16000, 0.1f), state, previous, previousFrames,
                                 0, false);
        ADD_FAILURE() << "expected ASRError notInitialized";
    } catch (const ASRError& error) {
        EXPECT_EQ(error.errorCase(), ASRError::Case::notInitialized);
    }
}
