// The Chatterbox Nano manager over stand-in models served by the loopback hub: loading on first
// use, the one load, the ready line with the capacity, and the timing line.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Time/UptimeClock.h"
#include "Sonavex/ModelNames/ModelNamesChatterbox.h"
#include "Sonavex/TTS/Chatterbox/Nano/ChatterboxNanoManager.h"
#include "SonavexTestSupport/ChatterboxNanoAssets.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "SonavexTestSupport/ScriptedChatterboxFlowVocoder.h"
#include "SonavexTestSupport/ScriptedChatterboxNanoLanguageModel.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {

namespace {

namespace nanoManagerNames = ModelNames::ChatterboxNano;
namespace nanoManagerAssets = testsupport::chatterboxnano;

// Runs the manager end to end against a local hub that serves scripted models, and judges it by
// the audio it returns and the lines it logs. The constructor builds the language model and the
// flow and vocoder pair in a temporary folder, then publishes them with the auxiliary files, so a
// manager made inside a test can download all it needs. The timing test also replaces the global
// uptime source, which the destructor clears so that scripted readings do not leak into later
// tests.
class ChatterboxNanoManagerTests : public ModelHubFixture {
  protected:
    ChatterboxNanoManagerTests() {
        // Six speech tokens, then the stop.
        nanoManagerAssets::ScriptedNanoLanguageOptions options;
        // Call 0 is the prefill and later calls are decode steps, so tokens 300 to 305 come from
        // calls 0 to 5 and call 6 gives the stop token 6562.
        options.favoured = [](std::int64_t call) {
            return call < 6 ? static_cast<std::int32_t>(300 + call) : 6562;
        };
        language = nanoManagerAssets::loadScriptedNanoLanguageModel(standIns.path(), "cnm",
                                                                    std::move(options));
        testsupport::chatterbox::ScriptedFlowVocoderOptions flowOptions;
        // These are the token and mel frame buckets of the standard capacity; a synthesis at the
        // extended capacity would need 1000 and 2000.
        flowOptions.buckets = {500, 1000};
        flowVocoder =
            testsupport::chatterbox::loadScriptedFlowVocoder(standIns.path(), "cnm", flowOptions);
        const auto repo = Repo::chatterboxNano;
        // The third argument names the scripted model to serve. The extended files below are
        // published without one, which is enough for a test that loads them and does not
        // synthesize.
        publishModel(repo, std::string(nanoManagerNames::prefillFile), "cnm-prefill");
        publishModel(repo, std::string(nanoManagerNames::decodeFile), "cnm-decode");
        publishModel(repo, std::string(nanoManagerNames::flowFile), "cnm-flow");
        publishModel(repo, std::string(nanoManagerNames::vocoderFile), "cnm-vocoder");
        publishModel(repo, std::string(nanoManagerNames::flowFileExtended));
        publishModel(repo, std::string(nanoManagerNames::vocoderFileExtended));
        nanoManagerAssets::writeNanoTablesFile(servedFile(repo, nanoManagerNames::tablesFile));
        publishFile(repo, std::string(nanoManagerNames::defaultVoiceFile),
                    nanoManagerAssets::nanoVoiceFile());
        publishFile(repo, std::string(nanoManagerNames::vocabFile),
                    nanoManagerAssets::nanoVocabJson());
        publishFile(repo, std::string(nanoManagerNames::mergesFile),
                    nanoManagerAssets::nanoMergesText());
        publishFile(repo, std::string(nanoManagerNames::addedTokensFile),
                    nanoManagerAssets::nanoAddedTokensJson());
    }
    ~ChatterboxNanoManagerTests() override { platform::time::setUptimeSource({}); }

    std::vector<std::string> managerLog() const {
        return capture.messages("ChatterboxNanoManager");
    }
    long count(const std::string& line) const {
        // Held in a local because begin and end must come from the same vector, and managerLog
        // returns a new one per call.
        const auto lines = managerLog();
        return std::count(lines.begin(), lines.end(), line);
    }

    // Declared first so that it is destroyed last, after the models that were loaded from it.
    testsupport::TemporaryDirectory standIns;
    nanoManagerAssets::ScriptedNanoLanguageModel language;
    testsupport::chatterbox::ScriptedFlowVocoder flowVocoder;
};

TEST_F(ChatterboxNanoManagerTests, AFreshManagerLoadsOnFirstUseAndSpeaksOnce) {
    ChatterboxNanoManager manager;
    const auto audio = manager.synthesize("he");
    EXPECT_EQ(audio.sampleRate, 24000);
    // Six speech tokens and 3 silence tokens make 9, each giving 2 mel frames of 480 samples: 8640
    // samples.
    EXPECT_EQ(audio.samples.size(), 2u * 9u * 480u);
    // The synthesis has already loaded the models, so this call must not load again; a second load
    // would raise the count of ready lines to 2.
    manager.initialize();
    EXPECT_EQ(count("Chatterbox Nano models ready (standard capacity)"), 1);
    EXPECT_EQ(language.lastLog().prefillCalls, 1);
}

TEST_F(ChatterboxNanoManagerTests, TheExtendedReadyLineNamesItsCapacity) {
    ChatterboxNanoManager manager(ChatterboxNanoOutputCapacity::extended);
    manager.initialize();
    EXPECT_EQ(count("Chatterbox Nano models ready (extended capacity)"), 1);
}

TEST_F(ChatterboxNanoManagerTests, TheTimingLineTruncatesMillisecondsAndAveragesTheDecode) {
    ChatterboxNanoManager manager;
    // Loading comes before the clock is replaced, so that nothing it reads from the clock can use
    // up the scripted readings.
    manager.initialize();
    // Read in order: prefill start and end, decode start and end, flow start, vocoder start
    // and end. Six tokens and the stop make seven decode steps.
    constexpr std::uint64_t ms = 1'000'000;
    // The stages come to 131.5 ms, 7 × 24.74 ms, 402.999 ms and 163.000999 ms, so rounding to
    // nearest would print 132 and 403. The vocoder start also closes the flow, while the gap from
    // the decode end at 373.18 ms to the flow start at 400 ms belongs to no stage.
    const std::vector<std::uint64_t> readings{
        0,        131 * ms + ms / 2,  200 * ms,          200 * ms + 7 * (24 * ms + 740'000),
        400 * ms, 802 * ms + 999'000, 965 * ms + 999'999};
    // The counter is shared so that copies of the callable advance one sequence, and atomic so
    // that the clock may be read from more than one thread.
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    platform::time::setUptimeSource([readings, next] {
        // Reads past the end repeat the last value, which keeps the index in range and the clock
        // from running backwards.
        const auto index = std::min(next->fetch_add(1), readings.size() - 1);
        return readings[index];
    });
    manager.synthesize("he");
    // The timing line must be the last one logged. Its duration is 9 × 2 × 480 / 24000 = 0.36 s,
    // so the token count includes the silence.
    EXPECT_EQ(managerLog().back(),
              "Synthesized 0.36s (9 tokens): prefill 131ms, decode 24.7ms/token, flow 402ms, "
              "vocoder 163ms");
}

}  // namespace

}  // namespace sonavex::tests
