/*
 * Checks saving and delayed removal of recordings against a real temporary folder. A save hands
 * back the file name at once while the writing goes on elsewhere, so the tests drain before they
 * look at the disk. Removals wait on a manual clock, which the tests move by hand.
 */
#include "Talvoro/KeptRecordings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Platform/Time/ManualClock.h"
#include "TestSupport/TemporaryDirectory.h"

namespace talvoro {
namespace {

using namespace std::chrono_literals;

class KeptRecordingsTest : public ::testing::Test {
  protected:
    bool exists(const std::string& name) const {
        return std::filesystem::exists(folder.path() / name);
    }

    testsupport::TemporaryDirectory folder;
    std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    // Declared after the folder and the clock because its initializer uses both, and members are
    // built in declaration order.
    KeptRecordings recordings{folder.path(), clock};
};

TEST_F(KeptRecordingsTest, ARecordingIsWrittenUnderItsNewName) {
    const std::string name = recordings.save(std::vector<float>(16000, 0.25f));
    EXPECT_TRUE(name.ends_with(".wav"));
    // 36 characters of name plus the 4 of ".wav".
    EXPECT_EQ(name.size(), 36u + 4u);
    ASSERT_TRUE(recordings.drain());
    ASSERT_TRUE(exists(name));
    // A 44-byte header, then two bytes for each sample: 44 + 16000 * 2 = 32044.
    EXPECT_EQ(std::filesystem::file_size(folder.path() / name), 44u + 16000u * 2u);
    EXPECT_NE(recordings.save({}), name);
}

TEST_F(KeptRecordingsTest, ARemovalRightAfterTheSaveRunsAfterTheWriteAndASecondLater) {
    // Long enough that its write is still going when the removal is asked for.
    const std::string name = recordings.save(std::vector<float>(16000 * 600, 0.25f));
    recordings.remove(name);
    ASSERT_TRUE(recordings.drain());
    EXPECT_TRUE(exists(name)) << "never removed at once";
    // One millisecond short of the full second, so the file must still be there; the next 1 ms
    // reaches it.
    clock->advance(999ms);
    ASSERT_TRUE(recordings.drain());
    EXPECT_TRUE(exists(name));
    clock->advance(1ms);
    ASSERT_TRUE(recordings.drain());
    EXPECT_FALSE(exists(name)) << "a cancelled recording never stays on disk";
}

TEST_F(KeptRecordingsTest, ARemovalDueWhileItsWriteStillRunsWaitsForTheWrite) {
    const std::string name = recordings.save(std::vector<float>(16000 * 600, 0.25f));
    recordings.remove(name);
    // The removal's second passes at once, while the write is still going.
    clock->advance(1s);
    ASSERT_TRUE(recordings.drain());
    // A removal that came due during the write may have been put off, so a further second passes
    // after the drain.
    clock->advance(1s);
    ASSERT_TRUE(recordings.drain());
    EXPECT_FALSE(exists(name));
}

TEST_F(KeptRecordingsTest, NamesThatAreNoPlainFileNamesAreNeverRemoved) {
    const auto outside = folder.path() / "outside.wav";
    std::filesystem::create_directories(folder.path() / "inner");
    KeptRecordings inner(folder.path() / "inner", clock);
    { std::ofstream(outside) << "keep"; }
    // From the inner folder, "../outside.wav" would resolve to the file written above.
    for (const char* name : {"../outside.wav", "", ".", ".."}) {
        inner.remove(std::string(name));
    }
    inner.remove(std::nullopt);
    // Well past the one-second delay, so a removal wrongly accepted would have run by the check.
    clock->advance(2s);
    ASSERT_TRUE(inner.drain());
    EXPECT_TRUE(std::filesystem::exists(outside));
}

}  // namespace
}  // namespace talvoro
