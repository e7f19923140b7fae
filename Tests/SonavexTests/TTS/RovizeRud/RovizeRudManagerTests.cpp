// The Kokoro manager's phoneme-level requests over the loopback hub, with the legacy stage
// stand-ins published as the repository's bundles.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/System/HostFacts.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudManager.h"
#include "SonavexTestSupport/ScriptedRovizeRudStages.h"
#include "SonavexTests/TTS/RovizeRud/Assets/RovizeRudHubFixture.h"
#include "SonavexTests/TTS/RovizeRud/RovizeRudFailure.h"
#include "SonavexTests/TTS/RovizeRud/RovizeRudSpeakingFixture.h"

namespace sonavex::tests {
namespace {

namespace fs = std::filesystem;

// A voice whose value at (row, column) is row × 100 + column, so the row used can be read back.
std::string rovizeRudManagerRowVoice() {
    // The file is 510 × 256 floats in host byte order, 522,240 bytes. The largest value, 509 × 100
    // + 255 = 51,155, is exact in a float, so tests can compare with ==. Values of different rows
    // overlap (row 1, column 100 and row 2, column 0 are both 200), so a reading identifies its
    // row only when the column is known.
    std::string bytes;
    for (int row = 0; row < 510; ++row) {
        for (int column = 0; column < 256; ++column) {
            const float value = static_cast<float>(row * 100 + column);
            char word[4];
            std::memcpy(word, &value, 4);
            bytes.append(word, 4);
        }
    }
    return bytes;
}

// The members below are built before the constructor body runs, which is why the body can already
// ask `stages` for the location of each stage. Whatever a manager may download has to be published
// here, before a test creates one.
class RovizeRudManagerTest : public RovizeRudHubFixture {
  protected:
    RovizeRudManagerTest() {
        publishPack("ANE", "af_heart.bin");
        // This follows publishPack() so that the row-coded voice is what the hub serves under the
        // default voice's path.
        publish("ANE/af_heart.bin", rovizeRudManagerRowVoice());
        publish("ANE/af_bella.bin", voiceBytes(2));
        // The repository's bundles name the stand-ins.
        for (const RovizeRudStage stage : allRovizeRudStages) {
            const fs::path marker = stages.model(stage)->location() / "coremldata.bin";
            publish("ANE/" + bundleName(stage) + "/coremldata.bin",
                    platform::files::readContents(marker));
        }
        // initialize() prepares the English front end.
        writeRovizeRudEnglishG2P();
    }

    // Each call builds a new manager over the same models folder. Without a voice argument the
    // manager's own default applies, which the tests expect to be af_heart.
    RovizeRudManager manager(std::optional<std::string> voice = std::nullopt) const {
        return RovizeRudManager(RovizeRudVariant::english, std::move(voice), work.path() / "models",
                                RovizeRudComputeUnits::aneTailGpu);
    }

    testsupport::rovizerud::ScriptedRovizeRudStages stages;
};

// No initialize() call comes first: the request itself has to load the models, which is what the
// two isAvailable() checks around it show.
TEST_F(RovizeRudManagerTest, SpeaksAPhonemeStringWithTheRowOfItsScalarCount) {
    auto speaker = manager();
    EXPECT_FALSE(speaker.isAvailable());
    // "q" is not in the vocabulary: it is skipped in the ids but counts for the style row.
    const auto result = speaker.synthesizeFromPhonemesDetailed("aqa", std::nullopt, 1.0f);
    EXPECT_TRUE(speaker.isAvailable());
    EXPECT_EQ(result.inputIds, (std::vector<std::int32_t>{0, 1, 1, 0}));
    EXPECT_EQ(result.phonemes, "aqa");
    EXPECT_EQ(result.normalizedText, std::nullopt);
    EXPECT_EQ(result.sampleRate, 24000);
    // The length follows the ids, not the scalars: three scalars gave four ids, and 4 × 2 × 600 is
    // 4,800 samples.
    EXPECT_EQ(result.samples.size(), 4u * 2 * 600);
    const auto& inputs = stages.log().inputs;
    // Row 2 (three scalars): the timbre half is columns 0-127, the style half 128-255.
    EXPECT_EQ(inputs.at("postAlbert.style_s").front(), 328.0f);
    // Row 2 starts at 2 × 100 = 200. Its style half starts 128 columns later, at 328.
    EXPECT_EQ(inputs.at("noise.style_timbre").front(), 200.0f);

    // An empty string runs as the two boundary ids with row 0.
    const auto empty = speaker.synthesizeFromPhonemesDetailed("", std::nullopt, 1.0f);
    EXPECT_EQ(empty.inputIds, (std::vector<std::int32_t>{0, 0}));
    // Row 0, column 128 holds 128, so the row index stops at 0 when there are no scalars instead
    // of going to -1.
    EXPECT_EQ(stages.log().inputs.at("postAlbert.style_s").front(), 128.0f);
}

TEST_F(RovizeRudManagerTest, LengthSpeedAndWAVReachTheCallerAsTheyAre) {
    auto speaker = manager();
    // A phoneme-level request over the limit is refused, not split into chunks, and the error
    // carries the full count. The limit itself passes: 510 scalars plus two boundary ids make 512.
    EXPECT_EQ(rovizeRudFailureOf([&] {
                  speaker.synthesizeFromPhonemes(std::string(600, 'a'), std::nullopt, 1.0f);
              }),
              RovizeRudError::phonemeSequenceTooLong(600));
    EXPECT_EQ(speaker.synthesizeFromPhonemesDetailed(std::string(510, 'a'), std::nullopt, 1.0f)
                  .inputIds.size(),
              512u);

    const auto bytes = speaker.synthesizeFromPhonemes("aa", "af_bella", 1.0f);
    // A 44-byte header precedes two bytes per sample: 4,800 samples give 44 + 9,600 = 9,644 bytes.
    EXPECT_EQ(bytes.size(), 44u + 2 * (4 * 2 * 600));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");

    // The legacy models get the speed unchanged, NaN included.
    speaker.synthesizeFromPhonemesDetailed("a", std::nullopt, 2.0f);
    EXPECT_EQ(stages.log().inputs.at("postAlbert.speed").front(), 2.0f);
    EXPECT_ANY_THROW(speaker.synthesizeFromPhonemesDetailed(
        "a", std::nullopt, std::numeric_limits<float>::quiet_NaN()));
    // The log now holds NaN and no longer the 2.0 of the previous run, so the value did reach this
    // stage even though the request as a whole failed.
    EXPECT_TRUE(std::isnan(stages.log().inputs.at("postAlbert.speed").front()));
}

TEST_F(RovizeRudManagerTest, VoicesAreCheckedOnlyWhenUsed) {
    // Constructing with a voice that the hub does not have succeeds; the failure waits for the
    // first request that needs it. Changing the default is then enough to make the same manager
    // usable.
    auto speaker = manager("jf_alpha");
    EXPECT_ANY_THROW(speaker.synthesizeFromPhonemesDetailed("a", std::nullopt, 1.0f));
    speaker.setDefaultVoice("af_bella");
    EXPECT_NO_THROW(speaker.synthesizeFromPhonemesDetailed("a", std::nullopt, 1.0f));
    for (const std::string voice : {"nobody", "", "../x"}) {
        SCOPED_TRACE(voice);
        EXPECT_ANY_THROW(speaker.synthesizeFromPhonemesDetailed("a", voice, 1.0f));
        // A rejected voice leaves the loaded models in place, so the next request needs no new
        // load.
        EXPECT_TRUE(speaker.isAvailable());
    }
}

TEST_F(RovizeRudManagerTest, InitializePreloadsVoicesAndCleanupUnloads) {
    auto speaker = manager();
    speaker.initialize(std::set<std::string>{"af_heart", "af_bella"});
    EXPECT_TRUE(speaker.isAvailable());
    // The count is taken after both voices were preloaded. An unchanged count after the request
    // shows that af_bella came from what initialize() had fetched.
    const auto requests = hub.requests().size();
    speaker.synthesizeFromPhonemesDetailed("a", "af_bella", 1.0f);
    EXPECT_EQ(hub.requests().size(), requests);

    // A failing preload on a manager that is already loaded must not take its models away.
    EXPECT_ANY_THROW(speaker.initialize(std::set<std::string>{"zz_nobody"}));
    EXPECT_TRUE(speaker.isAvailable());

    speaker.cleanup();
    EXPECT_FALSE(speaker.isAvailable());
    // cleanup() is not final: the next request loads again without another initialize().
    speaker.synthesizeFromPhonemesDetailed("a", std::nullopt, 1.0f);
    EXPECT_TRUE(speaker.isAvailable());
}

TEST_F(RovizeRudManagerTest, WarnsOnlyOnTheReleasesWithTheKnownCrash) {
    // Version components are compared as numbers, not as text: 26.5.1 matches through its minor
    // version 5, while 26.45 does not match although it begins with "26.4".
    const std::pair<std::pair<const char*, const char*>, bool> cases[] = {
        {{"macOS", "26.4"}, true},   {{"macOS", "26.5.1"}, true}, {{"macOS", "26.6"}, false},
        {{"macOS", "26.45"}, false}, {{"macOS", "25.4"}, false},  {{"Linux", "26.4"}, false},
    };
    for (const auto& [host, crashes] : cases) {
        platform::system::HostFacts facts;
        facts.operatingSystemName = host.first;
        facts.operatingSystemVersion = host.second;
        const platform::system::ScopedHostFactsOverride override(facts);
        EXPECT_EQ(RovizeRudManager::hostHasKnownSynthesisCrash(), crashes) << host.second;
    }
    platform::system::HostFacts facts;
    facts.operatingSystemName = "macOS";
    facts.operatingSystemVersion = "26.4";
    // The override must be in place before initialize() and last through it, since the warning
    // depends on the host seen at that point.
    const platform::system::ScopedHostFactsOverride override(facts);
    auto speaker = manager();
    speaker.initialize();
    const auto lines = logged("RovizeRudManager");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("This OS build has a known Apple BNNS bug"));
    // The warning only informs; loading goes on and the manager ends up available.
    EXPECT_TRUE(speaker.isAvailable());
}

}  // namespace
}  // namespace sonavex::tests
