// The synthesis types every synthesizer shares: back ends, the error, the compute-unit presets,
// the cache folder and the recommended voice.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Platform/System/StandardFolders.h"
#include "Sonavex/TTS/TTSError.h"
#include "Sonavex/TTS/TtsBackend.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"
#include "Sonavex/TTS/TtsComputeUnitPreset.h"
#include "Sonavex/TTS/TtsConstants.h"
#include "TestSupport/TemporaryDirectory.h"

using platform::ml::MLComputeUnits;
using sonavex::TtsBackend;
using sonavex::TTSError;
using Preset = sonavex::TtsComputeUnitPreset;

// Pins the order, spelling and text of the shared enumerations and errors, and the way the cache
// folder is made. Tables of literal cases are compared with the conversions in both directions,
// from preset to text and back. The folder tests first redirect the standard folders to a
// temporary root and only then ask for the home path, since they delete and create entries below
// it.
TEST(TtsBackendTest, ListsTheTenBackEndsInOrder) {
    EXPECT_THAT(
        sonavex::allCases<TtsBackend>(),
        ::testing::ElementsAre(TtsBackend::pocketTts, TtsBackend::rovizeRud, TtsBackend::styletts2,
                               TtsBackend::supertonic3, TtsBackend::luxtts, TtsBackend::neuTts,
                               TtsBackend::tessaro, TtsBackend::chatterbox,
                               TtsBackend::chatterboxNano, TtsBackend::corvina));
}

TEST(TTSErrorTest, DescribesEachCaseAroundItsMessage) {
    struct Case {
        TTSError error;
        TTSError::Case errorCase;
        std::string description;
    };
    const std::vector<Case> cases = {
        {TTSError::downloadFailed("timed out"), TTSError::Case::downloadFailed,
         "Download failed: timed out"},
        {TTSError::corruptedModel("kokoro"), TTSError::Case::corruptedModel,
         "Model kokoro is corrupted"},
        {TTSError::modelNotFound("kokoro"), TTSError::Case::modelNotFound,
         "Model kokoro not found"},
        {TTSError::processingFailed(""), TTSError::Case::processingFailed, "Processing failed: "},
    };
    // The message is inserted as given: an empty one leaves "Processing failed: " with its
    // trailing space, and for the two model cases it stands in the middle of the sentence.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(c.error.what(), c.description);
        EXPECT_EQ(c.error.errorCase(), c.errorCase);
    }
    EXPECT_EQ(TTSError::modelNotFound("a"), TTSError::modelNotFound("a"));
    // Equal messages are not enough: the case takes part in the comparison, so two different
    // failures of model "a" stay distinct.
    EXPECT_FALSE(TTSError::modelNotFound("a") == TTSError::corruptedModel("a"));
}

TEST(TtsComputeUnitPresetTest, EachPresetHasItsValuesAndUnits) {
    struct Case {
        Preset preset;
        std::string rawValue;
        std::string cliValue;
        std::optional<MLComputeUnits> units;
    };
    // The rows stand in declaration order, because they are matched by index below. The raw value
    // and the command-line value differ in form ("allAne" and "all-ane"), and two presets name no
    // single unit setting and give an empty optional.
    const std::vector<Case> cases = {
        {Preset::defaultUnits, "default", "default", std::nullopt},
        {Preset::allAne, "allAne", "all-ane", MLComputeUnits::cpuAndNeuralEngine},
        {Preset::cpuAndGpu, "cpuAndGpu", "cpu-and-gpu", MLComputeUnits::cpuAndGPU},
        {Preset::cpuOnly, "cpuOnly", "cpu-only", MLComputeUnits::cpuOnly},
        {Preset::aneTailGpu, "aneTailGpu", "ane-tail-gpu", std::nullopt},
    };
    // A fatal check, since the loop indexes allCases with positions from this table; a new preset
    // without a row stops the test here.
    ASSERT_EQ(sonavex::allCases<Preset>().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.rawValue);
        EXPECT_EQ(sonavex::allCases<Preset>()[i], c.preset);
        EXPECT_EQ(sonavex::toString(c.preset), c.rawValue);
        EXPECT_EQ(sonavex::cliValue(c.preset), c.cliValue);
        EXPECT_EQ(sonavex::uniformUnits(c.preset), c.units);
        // Both texts must lead back to the preset they came from, each through its own parser.
        EXPECT_EQ(sonavex::presetFromCliValue(c.cliValue), c.preset);
        EXPECT_EQ(sonavex::fromString<Preset>(c.rawValue), c.preset);
    }
}

TEST(TtsComputeUnitPresetTest, CommandLineValuesIgnoreCaseButNotSpelling) {
    // Aliases such as "GPU" and "M5" match in any case, but nothing is trimmed, and an underscore
    // does not replace a hyphen. Spellings without hyphens are accepted preset by preset:
    // "cpuandgpu" and "CpuOnly" work, while "allane" is refused.
    const std::vector<std::pair<std::string, std::optional<Preset>>> cases = {
        {"ANE", Preset::allAne},
        {"Neural-Engine", Preset::allAne},
        {"GPU", Preset::cpuAndGpu},
        {"cpuandgpu", Preset::cpuAndGpu},
        {"CPU", Preset::cpuOnly},
        {"CpuOnly", Preset::cpuOnly},
        {"M5", Preset::aneTailGpu},
        {"AneTailGpu", Preset::aneTailGpu},
        {"DEFAULT", Preset::defaultUnits},
        {"", std::nullopt},
        {"all_ane", std::nullopt},
        {" cpu", std::nullopt},
        {"cpu ", std::nullopt},
        {"allane", std::nullopt},
    };
    // The trace puts quotes round the value so that the empty string and stray spaces show in a
    // failure message.
    for (const auto& [value, preset] : cases) {
        SCOPED_TRACE("\"" + value + "\"");
        EXPECT_EQ(sonavex::presetFromCliValue(value), preset);
    }
}

TEST(TtsComputeUnitPresetTest, RawValuesMatchExactly) {
    EXPECT_EQ(sonavex::fromString<Preset>("allAne"), Preset::allAne);
    // The command-line spelling is not a raw value, so the two parsers cannot be exchanged.
    EXPECT_EQ(sonavex::fromString<Preset>("all-ane"), std::nullopt);
    EXPECT_EQ(sonavex::fromString<Preset>("allane"), std::nullopt);
    EXPECT_EQ(sonavex::fromString<Preset>("Default"), std::nullopt);
}

TEST(TtsCacheDirectoryTest, CreatesTheMissingFoldersBelowHome) {
    const testsupport::TemporaryDirectory root;
    // Declared after the temporary folder and so destroyed before it, which ends the redirection
    // while the folder still exists.
    const platform::system::ScopedStandardFoldersOverride folders(root.path());
    const auto home = platform::system::homeDirectory();
    // Removing the parent as well means that two levels, .cache and sonavex, have to be created.
    std::filesystem::remove_all(home / ".cache");

    const auto cache = sonavex::TtsCacheDirectory::ensure();

    EXPECT_EQ(cache, home / ".cache" / "sonavex");
    EXPECT_TRUE(std::filesystem::is_directory(cache));
    // A second call finds the folder in place and returns the same path without an error.
    EXPECT_EQ(sonavex::TtsCacheDirectory::ensure(), cache);
}

TEST(TtsCacheDirectoryTest, AFileAtThePathIsReturnedAsItIs) {
    const testsupport::TemporaryDirectory root;
    const platform::system::ScopedStandardFoldersOverride folders(root.path());
    const auto path = platform::system::homeDirectory() / ".cache" / "sonavex";
    // Only the parent is made, which leaves the last name free for the regular file written next.
    std::filesystem::create_directories(path.parent_path());
    { std::ofstream(path) << "not a folder"; }

    // An existing entry is accepted without checking that it is a folder, so a caller can get a
    // path under which nothing can be created.
    EXPECT_EQ(sonavex::TtsCacheDirectory::ensure(), path);
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST(TtsCacheDirectoryTest, AFolderThatCannotBeMadeThrowsTheFileSystemsError) {
    const testsupport::TemporaryDirectory root;
    const platform::system::ScopedStandardFoldersOverride folders(root.path());
    const auto home = platform::system::homeDirectory();
    std::filesystem::remove_all(home / ".cache");
    { std::ofstream(home / ".cache") << "a file where a folder belongs"; }

    // With .cache a regular file, no folder can be made below it. The failure reaches the caller;
    // the check accepts anything derived from std::exception.
    EXPECT_THROW(sonavex::TtsCacheDirectory::ensure(), std::exception);
}

TEST(TtsConstantsTest, RecommendsAfHeart) {
    EXPECT_EQ(sonavex::TtsConstants::recommendedVoice, "af_heart");
}
