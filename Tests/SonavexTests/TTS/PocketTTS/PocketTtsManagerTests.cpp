// The Pocket manager over the loopback pack and the synthesis stand-ins: readiness around
// initialize and cleanup, the default voice, whole-text, file and streamed synthesis, sessions,
// and cloning on a manager never initialized.

#include "Sonavex/TTS/PocketTTS/PocketTtsManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

#include "Platform/Errors/Error.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/Shared/AudioWAV.h"
#include "SonavexTests/TTS/PocketTTS/PocketTtsSynthesisFixture.h"
#include "TestSupport/Failures.h"

namespace sonavex::tests {
namespace {

// The log category under which the tests look for the manager's lines.
constexpr const char* managerCategory = "PocketTtsManager";

class PocketTtsManagerTest : public PocketTtsSynthesisFixture {
  protected:
    PocketTtsManagerTest() {
        testsupport::pocket::writeRepositoryRootFiles(servedRepository());
        // A score of 0 lies above the end-of-speech threshold of −4, so speech ends at step 0 and
        // a chunk decodes its tail only. For a text as short as \"A a a.\" that is 3 + 2 = 5
        // frames, the count expected throughout these tests.
        installStandIns({.eosScript = {0.0F}});
    }

    // Every manager built in one test shares the test's own base folder, and so the same cache on
    // disk. Its default voice is alba until a test changes it.
    std::unique_ptr<PocketTtsManager> manager() const {
        return std::make_unique<PocketTtsManager>("alba", PocketTtsLanguage::english, base.path(),
                                                  PocketTtsPrecision::fp16,
                                                  PocketTtsModelPlacement::ane);
    }

    // 48000 samples in 25 blocks of 1920, each block holding one constant level. The integer
    // division s / 1920 gives the block number, so the levels climb from 0 to 24 / 50 = 0.48, and
    // a clone of it has 25 prompt frames.
    static std::vector<float> managerSpeech() {
        std::vector<float> samples(48000);
        for (std::size_t s = 0; s < samples.size(); ++s) {
            samples[s] = static_cast<float>(s / 1920) / 50.0F;
        }
        return samples;
    }
};

TEST_F(PocketTtsManagerTest, RequestsNeedAManagerBetweenInitializeAndCleanup) {
    auto pocket = manager();
    const PocketTtsVoiceData voice = promptVoice(0);
    // The requests are kept as callables so that the same list can run before initialize and again
    // after cleanup. Forms with and without an explicit voice are both listed: bringing a voice
    // does not get round the readiness check.
    const std::vector<std::function<void()>> requests = {
        [&] { pocket->synthesize("A a a."); },
        [&] { pocket->synthesize("A a a.", voice); },
        [&] { pocket->synthesizeDetailed("A a a."); },
        [&] { pocket->synthesizeStreaming("A a a."); },
        [&] { pocket->synthesizeStreaming("A a a.", voice); },
        [&] { pocket->makeSession(); },
        [&] { pocket->makeSession(voice); },
    };
    const std::string notReady = "Model PocketTTS model not initialized not found";
    for (std::size_t request = 0; request < requests.size(); ++request) {
        EXPECT_EQ(testsupport::messageOf<PocketTTSError>(requests[request]), notReady) << request;
    }
    EXPECT_FALSE(pocket->isAvailable());

    pocket->initialize();
    EXPECT_TRUE(pocket->isAvailable());
    EXPECT_TRUE(loggedLine(managerCategory, "PocketTtsManager initialized"));
    const auto audio = pocket->synthesize("A a a.");
    // 44 bytes of WAV header, then 5 frames of 1920 samples at 2 bytes each: 19244 bytes.
    ASSERT_EQ(audio.size(), 44U + 2U * 5U * 1920U);
    EXPECT_EQ(std::memcmp(audio.data(), "RIFF", 4), 0);

    pocket->cleanup();
    EXPECT_FALSE(pocket->isAvailable());
    // After cleanup the manager must answer exactly as it did before its first initialize, with
    // the same error for every kind of request.
    for (std::size_t request = 0; request < requests.size(); ++request) {
        EXPECT_EQ(testsupport::messageOf<PocketTTSError>(requests[request]), notReady) << request;
    }
    // The models stayed loaded: initializing again fetches nothing.
    const auto fetches = fetchedFiles().size();
    pocket->initialize();
    EXPECT_TRUE(pocket->isAvailable());
    EXPECT_EQ(fetchedFiles().size(), fetches);
    EXPECT_EQ(pocket->synthesizeDetailed("A a a.").frameCount, 5);
}

TEST_F(PocketTtsManagerTest, RequestsWithoutAVoiceUseTheLastDefaultVoice) {
    auto pocket = manager();
    pocket->initialize();
    // Setting the default only notes the name. An unknown voice comes to light when a request
    // needs it, both in synthesis and when a session is made.
    pocket->setDefaultVoice("nobody");
    EXPECT_ANY_THROW(pocket->synthesize("A a a."));
    EXPECT_ANY_THROW(pocket->makeSession());
    // A voice named in the call takes precedence, so the unusable default does no harm here.
    EXPECT_EQ(pocket->synthesizeDetailed("A a a.", "alba").frameCount, 5);
    // Once the hub serves the file, the same default works without being set again, which shows
    // that the earlier failures were not remembered.
    served.write("Brintel/pocket-tts-coreml/v2.1/english/constants_bin/nobody.safetensors",
                 testsupport::pocket::voiceBytes(6));
    EXPECT_EQ(pocket->synthesizeDetailed("A a a.").frameCount, 5);
    EXPECT_TRUE(fetched("v2.1/english/constants_bin/nobody.safetensors"));
}

TEST_F(PocketTtsManagerTest, StreamsAndSessionsSpeakThroughTheBoundStore) {
    auto pocket = manager();
    pocket->initialize();
    const auto streamed = collected(pocket->synthesizeStreaming("A a a."));
    ASSERT_FALSE(streamed.failure);
    EXPECT_EQ(streamed.frames.size(), 5U);
    // Frames of a plain stream carry no utterance index; only a session, which may speak several
    // texts, numbers them.
    EXPECT_FALSE(streamed.frames[0].utteranceIndex);

    std::vector<Collected> spoken;
    for (int session = 0; session < 2; ++session) {
        // Both sessions get the same temperature and seed, and each must start its noise afresh
        // from that seed. If the second session carried on where the first stopped, the samples
        // compared below would differ.
        const auto speaking = pocket->makeSession(std::nullopt, 0.7F, 42);
        speaking->enqueue("A a a.");
        speaking->enqueue("B b b.");
        // Closes the input after two texts, so that the frame stream comes to an end and can be
        // collected whole.
        speaking->finish();
        spoken.push_back(collected(speaking->frames()));
        ASSERT_FALSE(spoken.back().failure);
        // Two texts of 5 frames each. Indices count from 0, so frame 9, the last one, belongs to
        // utterance 1.
        ASSERT_EQ(spoken.back().frames.size(), 10U);
        EXPECT_EQ(spoken.back().frames[9].utteranceIndex, 1);
    }
    for (std::size_t k = 0; k < 10; ++k) {
        EXPECT_EQ(spoken[0].frames[k].samples, spoken[1].frames[k].samples)
            << "one seed, one noise";
    }
}

TEST_F(PocketTtsManagerTest, AFileIsReplacedOnlyOnceItsSpeechIsMade) {
    auto pocket = manager();
    const auto output = base.path() / "speech.wav";
    platform::files::writeAtomically(output, "old recording");
    // Reads the file anew at every call, so each check sees what is on disk at that moment.
    const auto contents = [&] { return platform::files::readContents(output); };

    EXPECT_EQ(
        testsupport::messageOf<PocketTTSError>([&] { pocket->synthesizeToFile("A a a.", output); }),
        "Model PocketTTS model not initialized not found");
    EXPECT_EQ(contents(), "old recording");

    pocket->initialize();
    // A temperature that is not a number is refused on an initialized manager as well, and the
    // refusal leaves the earlier recording in place.
    EXPECT_EQ(testsupport::messageOf<PocketTTSError>([&] {
                  pocket->synthesizeToFile("A a a.", output, std::nullopt,
                                           std::numeric_limits<float>::quiet_NaN());
              }),
              "Processing failed: PocketTTS temperature must be a finite number of at least 0, "
              "got nan");
    EXPECT_EQ(contents(), "old recording");

    pocket->synthesizeToFile("A a a.", output);
    const std::string written = contents();
    ASSERT_EQ(written.size(), 44U + 2U * 5U * 1920U);
    EXPECT_EQ(written.substr(0, 4), "RIFF");
    // The log line carries the file name alone, without its folder.
    EXPECT_TRUE(loggedLine(managerCategory, "Saved synthesized audio to: speech.wav"));

    // A missing parent folder makes the write fail with a platform error. The manager does not
    // create the folder, as the check below confirms.
    EXPECT_THROW(pocket->synthesizeToFile("A a a.", base.path() / "missing" / "speech.wav"),
                 platform::Error);
    EXPECT_FALSE(platform::files::fileExists(base.path() / "missing"));
}

TEST_F(PocketTtsManagerTest, CloningNeedsNoInitializationAndItsFileReadsBack) {
    auto pocket = manager();
    const auto fromSamples = pocket->cloneVoice(managerSpeech());
    EXPECT_EQ(fromSamples.promptLength, 25);
    // Cloning fetches and loads what it needs by itself, but this does not make the manager ready
    // for synthesis.
    EXPECT_FALSE(pocket->isAvailable());

    const auto recording = base.path() / "speaker.wav";
    const auto wav = AudioWAV::data(managerSpeech(), 24000, false);
    // The writer takes text, so the WAV bytes are viewed as characters. The view is valid only
    // while wav lives, which covers this call.
    platform::files::writeAtomically(
        recording, std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    const auto voiceFile = base.path() / "speaker.voice";
    const auto cloned = pocket->cloneVoiceToFile(recording, voiceFile);
    EXPECT_EQ(cloned.promptLength, 25);
    // Reading the file back must give a voice equal to the one returned, so nothing is lost on the
    // way through the file.
    EXPECT_EQ(pocket->loadClonedVoice(voiceFile), cloned);
    // 25 prompt frames of 1024 floats at 4 bytes each: 102400 bytes, which leaves no room for a
    // header.
    EXPECT_EQ(platform::files::fileSize(voiceFile), 25 * 4096);

    const auto copy = base.path() / "copy.voice";
    pocket->saveClonedVoice(cloned, copy);
    EXPECT_EQ(pocket->loadClonedVoice(copy), cloned);
    EXPECT_THROW(pocket->cloneVoiceToFile(recording, base.path() / "missing" / "x.voice"),
                 platform::Error);
}

}  // namespace
}  // namespace sonavex::tests
