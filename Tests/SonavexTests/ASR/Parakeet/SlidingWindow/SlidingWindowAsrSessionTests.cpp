// The sliding-window session over a loopback model hub: one set of batch models shared by the
// sources' streams, one streaming engine per source, creations that find what exists, and
// the clean-up that empties the session.

#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowAsrSession.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowAsrError.h"
#include "SonavexTests/ASR/Parakeet/SlidingWindow/TDT/ParakeetHubFixture.h"
#include "SonavexTests/ASR/Parakeet/Streaming/StreamingScripts.h"
#include "TestSupport/ScriptedUnifiedModels.h"

namespace sonavex::tests {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Every test starts with the v3 batch models already on the hub, so createStream can fetch them,
// while the unified streaming models are there only in tests that publish them. What the session
// did is read mostly from its captured log lines, so the exact wording of those messages matters
// here.
class SlidingWindowAsrSessionTest : public ParakeetHubFixture {
  protected:
    SlidingWindowAsrSessionTest() { publish(AsrModelVersion::v3); }

    // Writes straight into the folder the hub serves, so it has to run before the createEngine
    // call that downloads these files.
    void publishUnifiedModels() {
        testsupport::unified::writeUnifiedModelFolder(
            served.path() / std::string(remotePath(Repo::parakeetUnified)),
            {.streamingSuffixes = {"70_2_2", "70_13_13"}});
    }

    std::vector<std::string> lines() const { return capture.messages("SlidingWindowSession"); }
    // Compares whole lines, not parts of them, and sees only what was logged since the capture was
    // last cleared.
    std::size_t count(const std::string& line) const {
        const auto all = lines();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
    }
};

TEST_F(SlidingWindowAsrSessionTest, StreamsOfTwoSourcesShareModelsFetchedAndLoadedOnce) {
    SlidingWindowAsrSession session;
    const auto microphone = session.createStream(AudioSource::microphone);
    const auto system = session.createStream(AudioSource::system);
    ASSERT_TRUE(microphone);
    ASSERT_TRUE(system);
    EXPECT_NE(microphone, system);
    EXPECT_EQ(microphone->source(), AudioSource::microphone);
    EXPECT_EQ(system->source(), AudioSource::system);
    // Two streams but one encoder download: the second creation used the bundle that the first had
    // loaded.
    EXPECT_EQ(fetchesOf(AsrModelVersion::v3, "Encoder.mlmodelc"), 1u);
    EXPECT_EQ(count("Loading ASR models for session..."), 1u);
    EXPECT_EQ(session.activeStreams().size(), 2u);
    // Each stream got a batch recognizer of its own over the shared bundle.
    const auto managers = capture.messages("SlidingWindowASR");
    // These lines come from the recognizers' own log category, which lines() and count() do not
    // read.
    EXPECT_EQ(std::count(managers.begin(), managers.end(),
                         "Loading SlidingWindowAsrManager with provided models"),
              2);

    // Asking again returns the stream there is; the new configuration is not applied.
    SlidingWindowAsrConfig other;
    // Any value other than the default would do; getting the same pointer back shows that the
    // source alone decides the lookup.
    other.chunkSeconds = 3;
    EXPECT_EQ(session.createStream(AudioSource::microphone, other), microphone);
    EXPECT_EQ(count("Stream already exists for source: microphone. Returning existing stream."),
              1u);
    EXPECT_EQ(session.getStream(AudioSource::system), system);

    // createStream has already loaded the models implicitly, so this explicit call must do nothing
    // but log.
    session.loadModels();
    EXPECT_EQ(lines().back(), "Models already loaded, skipping initialization");
    session.cleanup();
}

TEST_F(SlidingWindowAsrSessionTest, RemovingForgetsWithoutStoppingAndUnknownSourcesChangeNothing) {
    SlidingWindowAsrSession session;
    // Counted after construction, so that only lines from the two removals could change the
    // number.
    const auto before = lines().size();
    session.removeStream(AudioSource::system);
    session.removeEngine(AudioSource::system);
    EXPECT_EQ(lines().size(), before);

    // The test keeps its own handle, through which the stream stays usable once the session has
    // dropped its entry.
    const auto stream = session.createStream(AudioSource::system);
    session.removeStream(AudioSource::system);
    EXPECT_EQ(lines().back(), "Removed stream for source: system");
    EXPECT_EQ(session.getStream(AudioSource::system), nullptr);
    // The forgotten stream still runs for whoever holds it.
    EXPECT_EQ(stream->finish(), "");
    // The session no longer holds this stream, so the test cancels it itself instead of relying on
    // cleanup().
    stream->cancel();
}

TEST_F(SlidingWindowAsrSessionTest, AStreamThatCannotStartIsNotStored) {
    SlidingWindowAsrSession session;
    SlidingWindowAsrConfig tooLong;
    // The three durations add up to 14 + 1 + 1 = 16 s, which is 256,000 samples at 16 kHz and over
    // the limit of 240,000 (15 s). Each of them alone would fit, so it is the whole window that
    // has to be refused.
    tooLong.chunkSeconds = 14;
    tooLong.leftContextSeconds = 1;
    tooLong.rightContextSeconds = 1;
    try {
        session.createStream(AudioSource::microphone, tooLong);
        // Reached only when nothing was thrown. An exception of another type is not caught below
        // and fails the test by itself.
        ADD_FAILURE() << "a window beyond 240,000 samples started";
    } catch (const SlidingWindowAsrError& error) {
        EXPECT_EQ(error.errorCase(), SlidingWindowAsrError::Case::invalidConfiguration);
    }
    // The models load before the configuration is refused, so they remain for the next creation
    // while no half-started stream is listed.
    EXPECT_TRUE(session.activeStreams().empty());
    EXPECT_TRUE(session.modelsLoaded());
}

TEST_F(SlidingWindowAsrSessionTest, EnginesAreMadeByTheFactoryAndLoadTheirOwnModels) {
    publishUnifiedModels();
    SlidingWindowAsrSession session;
    const auto engine =
        session.createEngine(StreamingModelVariant::parakeetUnified320ms, AudioSource::microphone);
    EXPECT_EQ(count("Creating Parakeet Unified 0.6B (320ms) engine for source: microphone"), 1u);
    // An engine brings its own models, so creating one must not trigger the load of the shared
    // batch bundle.
    EXPECT_FALSE(session.modelsLoaded());
    // The engine is loaded: it decodes.
    engine->appendAudio(streamingtest::silence(16000));
    // The 16,000 samples are one second of silence, which has to pass through the loaded models
    // without an error and gives no text.
    engine->processBufferedAudio();
    EXPECT_EQ(engine->finish(), "");

    // A different variant is requested on purpose. Its models were not published by this test, so
    // the call can succeed only by returning the engine already stored for the source.
    EXPECT_EQ(session.createEngine(StreamingModelVariant::nemotron560ms, AudioSource::microphone),
              engine);
    EXPECT_EQ(count("Engine already exists for source: microphone. Returning existing engine."),
              1u);
    session.removeEngine(AudioSource::microphone);
    EXPECT_EQ(lines().back(), "Removed engine for source: microphone");
    EXPECT_EQ(session.getEngine(AudioSource::microphone), nullptr);
}

TEST_F(SlidingWindowAsrSessionTest, TwoCreationsForOneSourceShareOneEngine) {
    publishUnifiedModels();
    // The first creation's download waits on the hub until released.
    hub.injectFault(testsupport::LoopbackHub::resolvePath(remotePath(Repo::parakeetUnified), "main",
                                                          "vocab.json"),
                    testsupport::HubFault::stalled());
    SlidingWindowAsrSession session;
    // Runs on its own thread because the call blocks inside the stalled download.
    auto first = std::async(std::launch::async, [&] {
        return session.createEngine(StreamingModelVariant::parakeetUnified2080ms,
                                    AudioSource::system);
    });
    // Once the hub holds a stalled response, the first creation is known to be under way. Starting
    // the second only after this makes the 2080ms variant the one that wins.
    ASSERT_TRUE(hub.waitForStalledResponses(1));
    auto second = std::async(std::launch::async, [&] {
        return session.createEngine(StreamingModelVariant::parakeetUnified320ms,
                                    AudioSource::system);
    });
    // The second call may or may not have reached the session by now, and the result is the same:
    // it joins the creation in progress or finds the finished engine. The release must come before
    // first.get(), which would otherwise wait on the stalled download.
    hub.releaseStalls();
    const auto one = first.get();
    const auto other = second.get();
    EXPECT_EQ(one, other);
    // The name shows whose request was honoured: the second caller asked for 320ms and still
    // receives the 2080ms engine.
    EXPECT_EQ(one->displayName(), "Parakeet Unified 0.6B (2080ms)");
    EXPECT_EQ(count("Creating Parakeet Unified 0.6B (2080ms) engine for source: system"), 1u);
    EXPECT_THAT(lines(), Not(Contains("Creating Parakeet Unified 0.6B (320ms) engine for source: "
                                      "system")));
}

TEST_F(SlidingWindowAsrSessionTest, CleanupCancelsStreamsResetsEnginesAndDropsTheModels) {
    publishUnifiedModels();
    SlidingWindowAsrSession session;
    const auto stream = session.createStream(AudioSource::microphone);
    const auto engine =
        session.createEngine(StreamingModelVariant::parakeetUnified320ms, AudioSource::system);
    engine->appendAudio(streamingtest::silence(8000));
    // Drops the lines logged by the two creations, so that the exact list below holds the clean-up
    // alone and later counts start from zero.
    capture.clear();
    session.cleanup();
    // ElementsAre also fixes the order: streams are cancelled before engines are reset, and the
    // closing line comes last.
    EXPECT_THAT(lines(), ElementsAre("Cleaning up SlidingWindowAsrSession...",
                                     "Cancelled stream for source: microphone",
                                     "Reset engine for source: system",
                                     "SlidingWindowAsrSession cleanup complete"));
    // The recognizer's own message proves that the stream was really cancelled and not merely
    // forgotten, as removeStream does.
    EXPECT_THAT(capture.messages("SlidingWindowASR"),
                Contains("SlidingWindowAsrManager cancelled"));
    EXPECT_TRUE(session.activeStreams().empty());
    EXPECT_EQ(session.getEngine(AudioSource::system), nullptr);
    EXPECT_FALSE(session.modelsLoaded());
    // The engine was reset, not released: its buffer is gone, its models stay.
    engine->processBufferedAudio();
    EXPECT_EQ(engine->finish(), "");

    // A new stream loads the models again, from the cache.
    session.createStream(AudioSource::microphone);
    // Counted since the clear, so this is the second load in the test. The fetch count below is
    // not affected by the clear and still stands at the one download made before the clean-up.
    EXPECT_EQ(count("Loading ASR models for session..."), 1u);
    EXPECT_EQ(fetchesOf(AsrModelVersion::v3, "Encoder.mlmodelc"), 1u);
    session.cleanup();
}

}  // namespace
}  // namespace sonavex::tests
