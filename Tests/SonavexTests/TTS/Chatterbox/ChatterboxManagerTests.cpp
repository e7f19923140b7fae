// The Chatterbox manager over stand-in models served by the loopback hub: loading on first use,
// the one load, the timing line and the errors that pass through it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/Time/UptimeClock.h"
#include "Sonavex/ModelNames/ModelNamesChatterbox.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxManager.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"
#include "SonavexTestSupport/ChatterboxMultilingualAssets.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "SonavexTestSupport/ScriptedChatterboxFlowVocoder.h"
#include "SonavexTestSupport/ScriptedChatterboxLanguageModel.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {

namespace {

namespace names = ModelNames::Chatterbox;
namespace assets = testsupport::chatterbox;

// Six speech tokens, then the stop, the attention walking from the first text column ("Hallo."
// in German makes nine, and the stop is held back until the attention reaches the seventh).
assets::ScriptedLanguageStep managerScript(std::int64_t call) {
    return assets::favouring(call < 6 ? static_cast<std::int32_t>(300 + call) : 6562, 34 + call);
}

constexpr std::size_t managerSamples = 2 * 6 * 480;

class ChatterboxManagerTests : public ModelHubFixture {
  protected:
    ChatterboxManagerTests() {
        language = assets::loadScriptedLanguageModel(standIns.path(), "cbm",
                                                     assets::scriptedBy(managerScript));
        assets::ScriptedFlowVocoderOptions flowOptions;
        flowOptions.buckets = {500, 1000};
        flowVocoder = assets::loadScriptedFlowVocoder(standIns.path(), "cbm", flowOptions);
        publishModel(Repo::chatterbox, std::string(names::prefillFile), "cbm-prefill");
        publishModel(Repo::chatterbox, std::string(names::decodeFile), "cbm-decode");
        publishModel(Repo::chatterbox, std::string(names::flowFile), "cbm-flow");
        publishModel(Repo::chatterbox, std::string(names::vocoderFile), "cbm-vocoder");
        assets::writeMultilingualTablesFile(servedFile(Repo::chatterbox, names::tablesFile));
        publishFile(Repo::chatterbox, std::string(names::defaultVoiceFile),
                    assets::multilingualVoiceFile());
        publishFile(Repo::chatterbox, std::string(names::tokenizerFile),
                    assets::multilingualTokenizerJson());
    }
    ~ChatterboxManagerTests() override { platform::time::setUptimeSource({}); }

    std::vector<std::string> managerLog() const { return capture.messages("ChatterboxManager"); }
    long count(const std::string& line) const {
        const auto lines = managerLog();
        return std::count(lines.begin(), lines.end(), line);
    }
    bool anyTimingLine() const {
        const auto lines = managerLog();
        return std::any_of(lines.begin(), lines.end(),
                           [](const auto& line) { return line.starts_with("Synthesized "); });
    }

    testsupport::TemporaryDirectory standIns;
    assets::ScriptedLanguageModel language;
    assets::ScriptedFlowVocoder flowVocoder;
    ChatterboxManager manager;
};

TEST_F(ChatterboxManagerTests, AFreshManagerLoadsOnFirstUseAndSpeaks) {
    const auto audio = manager.synthesize("Hallo", "de");
    EXPECT_EQ(count("Chatterbox Multilingual models ready"), 1);
    EXPECT_EQ(audio.sampleRate, 24000);
    EXPECT_EQ(audio.samples.size(), managerSamples);
    EXPECT_EQ(flowVocoder.lastInputs().tokenLen, 3 + 6);
    EXPECT_TRUE(anyTimingLine());
}

TEST_F(ChatterboxManagerTests, ASecondInitializeDoesNotTouchTheCache) {
    manager.initialize();
    const auto requests = hub.requests().size();
    platform::files::removeItem(TtsCacheDirectory::ensure() / "Models");
    manager.initialize();
    EXPECT_EQ(hub.requests().size(), requests);
    EXPECT_EQ(count("Chatterbox Multilingual models ready"), 1);
    // The models kept in memory still speak.
    EXPECT_EQ(manager.synthesize("Hallo", "DE").samples.size(), managerSamples);
}

TEST_F(ChatterboxManagerTests, AnUnsupportedLanguageFailsAfterLoadingAndLogsNoTiming) {
    EXPECT_THROW(
        {
            try {
                manager.synthesize("Hallo", "zh");
            } catch (const ChatterboxError& error) {
                EXPECT_EQ(error, ChatterboxError::unsupportedLanguage("zh"));
                throw;
            }
        },
        ChatterboxError);
    EXPECT_EQ(count("Chatterbox Multilingual models ready"), 1);
    EXPECT_FALSE(anyTimingLine());
    // The failed request left the models in place.
    manager.synthesize("Hallo", "de");
    EXPECT_EQ(count("Chatterbox Multilingual models ready"), 1);
}

TEST_F(ChatterboxManagerTests, AFailedLoadLeavesTheManagerWithoutModels) {
    served.write(std::string(remotePath(Repo::chatterbox)) + "/" + std::string(names::tablesFile),
                 "short");
    EXPECT_THROW(manager.synthesize("Hallo", "de"), ChatterboxError);
    EXPECT_EQ(count("Chatterbox Multilingual models ready"), 0);
    assets::writeMultilingualTablesFile(servedFile(Repo::chatterbox, names::tablesFile));
    // The short tables left in the cache are repaired on the next load.
    manager.synthesize("Hallo", "de");
    EXPECT_EQ(count("Chatterbox Multilingual models ready"), 1);
}

TEST_F(ChatterboxManagerTests, TheTimingLineTruncatesMillisecondsAndAveragesTheDecode) {
    manager.initialize();
    // Read in order: prefill start and end, decode start and end, flow start, vocoder start
    // and end. Six tokens and the stop make seven decode steps.
    constexpr std::uint64_t ms = 1'000'000;
    const std::vector<std::uint64_t> readings{
        0,        131 * ms + ms / 2,  200 * ms,          200 * ms + 7 * (24 * ms + 740'000),
        400 * ms, 802 * ms + 999'000, 965 * ms + 999'999};
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    platform::time::setUptimeSource([readings, next] {
        const auto index = std::min(next->fetch_add(1), readings.size() - 1);
        return readings[index];
    });
    manager.synthesize("Hallo", "de");
    EXPECT_EQ(managerLog().back(),
              "Synthesized 0.24s (6 tokens): prefill 131ms, decode 24.7ms/token, flow 402ms, "
              "vocoder 163ms");
}

TEST_F(ChatterboxManagerTests, EachRequestSpeaksAsOnAFreshManager) {
    // The decode model reads and writes its state as the real one does and counts its calls in
    // a tensor the prefill does not seed; its third call fails while `failing` is set.
    auto failing = std::make_shared<std::atomic<bool>>(false);
    auto options = assets::scriptedBy([failing](std::int64_t call) {
        if (call == 3 && failing->load())
            throw std::runtime_error("decode failed");
        return managerScript(call);
    });
    options.readsAndWritesState = true;
    options.countsCallsInState = true;
    language = assets::loadScriptedLanguageModel(standIns.path(), "cbms", options);
    publishModel(Repo::chatterbox, std::string(names::prefillFile), "cbms-prefill");
    publishModel(Repo::chatterbox, std::string(names::decodeFile), "cbms-decode");
    const auto fresh = ChatterboxManager().synthesize("Hallo", "de", {}, 5).samples;
    ASSERT_EQ(fresh.size(), managerSamples);

    // "." writes positions below the prefill of "Hallo".
    manager.synthesize(".", "de", {}, 5);
    EXPECT_EQ(manager.synthesize("Hallo", "de", {}, 5).samples, fresh);
    EXPECT_TRUE(language.lastLog().stateIntact);
    failing->store(true);
    EXPECT_THROW(manager.synthesize(".", "de", {}, 5), std::runtime_error);
    failing->store(false);
    EXPECT_EQ(manager.synthesize("Hallo", "de", {}, 5).samples, fresh);
    EXPECT_TRUE(language.lastLog().stateIntact);
}

}  // namespace

}  // namespace sonavex::tests
