// The NeuTTS manager: loading on first use, a second initialize that does nothing, the audio it
// returns and its timing line on a test uptime source.

#include "Sonavex/TTS/NeuTts/NeuTtsManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Time/UptimeClock.h"
#include "Sonavex/Shared/AssetDownloader.h"
#include "Sonavex/TTS/NeuTts/NeuTtsConstants.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "SonavexTestSupport/NeuTtsStandIns.h"

namespace sonavex::tests {
namespace {

namespace fixture = testsupport::neutts;

// Counts codes up to `codes` after the prompt of "Hi hello" (11 ids), then stops.
fixture::StandInOptions countingManagerOptions(std::int32_t codes) {
    fixture::StandInOptions options;
    options.nextToken = [codes](std::int32_t, std::int32_t position, bool seeded) {
        const std::int32_t code = position - 11 + 1;
        return !seeded        ? std::int32_t{'a'}
               : code < codes ? fixture::speechToken(code)
                              : fixture::speechGenerationEnd;
    };
    return options;
}

// Every reading of the uptime clock is `step` nanoseconds after the one before.
class SteppingUptime {
  public:
    explicit SteppingUptime(std::uint64_t step)
        : previous_(platform::time::setUptimeSource([this, step] { return now_ += step; })) {}
    ~SteppingUptime() { platform::time::setUptimeSource(previous_); }

  private:
    std::uint64_t now_ = 0;
    platform::time::UptimeSource previous_;
};

class NeuTtsManagerTest : public ModelHubFixture {
  protected:
    NeuTtsManagerTest() {
        fixture::NeuTtsStandIns::writeRepository(served.path() / "Brintel/neutts-2e-coreml");
    }
    std::vector<std::string> managerLog() const { return capture.messages("NeuTtsManager"); }

    fixture::NeuTtsStandIns standIns{countingManagerOptions(60)};
    NeuTtsManager manager;
};

TEST_F(NeuTtsManagerTest, SynthesizeLoadsOnFirstUseAndReturns24kHzAudio) {
    const auto audio = manager.synthesize("hello", "emily", "neutral", 0, 1, 0);
    EXPECT_EQ(audio.sampleRate, 24000);
    ASSERT_EQ(audio.samples.size(), 60u * 480u);
    EXPECT_EQ(audio.samples[480 * 59 + 3], fixture::codecSample(59, 3));
    const auto lines = managerLog();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "NeuTTS-2E models ready");
}

TEST_F(NeuTtsManagerTest, ASecondInitializeDoesNothing) {
    std::vector<double> fractions;
    manager.initialize(
        [&](const DownloadProgress& progress) { fractions.push_back(progress.fractionCompleted); });
    EXPECT_FALSE(fractions.empty());
    const auto requests = hub.requests().size();
    const auto lines = managerLog().size();
    manager.initialize();
    EXPECT_EQ(hub.requests().size(), requests);
    EXPECT_EQ(managerLog().size(), lines);
}

TEST_F(NeuTtsManagerTest, AFailedLoadLeavesTheManagerWithoutModels) {
    hub.injectFault(testsupport::LoopbackHub::resolvePath("Brintel/neutts-2e-coreml", "main",
                                                          "samples/steven.json"),
                    testsupport::HubFault::withStatus(500));
    EXPECT_THROW(manager.initialize(), AssetDownloader::Error);
    EXPECT_TRUE(managerLog().empty());
    EXPECT_EQ(manager.synthesize("hello", "emily", "neutral", 0, 1, 0).samples.size(), 60u * 480u);
}

TEST_F(NeuTtsManagerTest, TheTimingLineReadsTheThreeTimes) {
    manager.initialize();
    // Six clock readings, each 1.2345 s after the last: prefill, decode and codec take 1.2345 s
    // each; 61 tokens (60 codes and the stop token) give 20.2 ms a token.
    SteppingUptime uptime(1'234'500'000);
    manager.synthesize("hello", "emily", "neutral", 0, 1, 0);
    EXPECT_EQ(managerLog().back(),
              "Synthesized 1.20s (60 codes): prefill 1234ms, decode 20.2ms/token, codec 1234ms");
}

}  // namespace
}  // namespace sonavex::tests
