// Replacing outdated Kokoro stage bundles over the loopback hub: detection by the model
// program's attribute, recovery of an interrupted repair by the bundle beside each backup, the
// repair with its rollback on every failure, and two repairs of one folder at once.

#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudModelCacheMigration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNames/ModelNamesKokoro.h"
#include "SonavexTests/TTS/RovizeRud/Assets/RovizeRudHubFixture.h"
#include "SonavexTests/TTS/RovizeRud/RovizeRudFailure.h"

namespace sonavex::tests {
namespace {

namespace fs = std::filesystem;
using testsupport::HubFault;

// KokoroAlbert sorts before KokoroVocoder by character code, so the name lists, log lines and
// moves expected below start with it.
constexpr const char* kAlbert = "KokoroAlbert.mlmodelc";
constexpr const char* kVocoder = "KokoroVocoder.mlmodelc";
constexpr const char* kMigrationLog = "RovizeRudModelCacheMigration";
// This is a std::string so that a plain C string such as kAlbert can be appended with +. The
// outdated bundle names follow the colon, joined by ", ".
const std::string kReplacing =
    "Replacing legacy Kokoro ANE bundles without OS 27 flexible-shape metadata: ";
const std::string kCompleted = "Kokoro ANE flexible-shape cache migration completed";

TEST(RovizeRudModelCompatibilityTest, OnlyTheWholeAttributeInAReadableModelProgramIsCurrent) {
    testsupport::TemporaryDirectory folder;
    const struct {
        const char* program;
        bool current;
    } cases[] = {
        {"[FlexibleShapeInformation = x]", true},
        {"a long line before it [FlexibleShapeInformation = \"tuple\"] and after", true},
        {"[FlexibleShapeInformation]", false},
        {"[FlexibleShapeInformation=", false},
        {"", false},
    };
    // Each case overwrites the same model.mil, and a current program comes just before an outdated
    // one. An answer remembered per path would fail here, so the file has to be read again on each
    // call.
    for (const auto& example : cases) {
        folder.write("Bundle.mlmodelc/model.mil", example.program);
        EXPECT_EQ(RovizeRudModelCompatibility::isCurrent(folder.path() / "Bundle.mlmodelc"),
                  example.current)
            << example.program;
    }
    // Missing, or a folder where the file should be.
    EXPECT_FALSE(RovizeRudModelCompatibility::isCurrent(folder.path() / "Absent.mlmodelc"));
    // The path exists but cannot be read as a file, so a bare existence test would not be enough.
    // The expected answer is false, not an exception.
    fs::create_directories(folder.path() / "Folder.mlmodelc/model.mil");
    EXPECT_FALSE(RovizeRudModelCompatibility::isCurrent(folder.path() / "Folder.mlmodelc"));
}

TEST(RovizeRudModelCompatibilityTest, ListsExistingOutdatedBundlesSortedByCharacterCode) {
    testsupport::TemporaryDirectory folder;
    // The bundles are written in the order Vocoder, Tail, Albert, while the expected list runs A,
    // N, V, so the order must come from sorting. The Tail bundle is current and is left out.
    // Required bundles that are absent are left out too, since a missing bundle is a matter for
    // the download and not for the migration.
    writeKokoroStageBundle(folder.path() / kVocoder, false);
    writeKokoroStageBundle(folder.path() / "KokoroTail_v2.mlmodelc", true);
    writeKokoroStageBundle(folder.path() / kAlbert, false);
    // An empty bundle folder exists but has no model.mil, so it counts as outdated and must be
    // listed.
    fs::create_directories(folder.path() / "KokoroNoise_v2.mlmodelc");
    EXPECT_EQ(RovizeRudModelCompatibility::existingBundlesRequiringMigration(
                  folder.path(), ModelNames::RovizeRud::requiredCoreMLModels()),
              (std::vector<std::string>{kAlbert, "KokoroNoise_v2.mlmodelc", kVocoder}));
}

// Each test starts with a complete pack on the hub and a local cache whose bundles are all
// current, so a repair has nothing to do until the test outdates or removes something. The
// coordinator member uses the ordinary file operations. Tests of failing moves or deletions build
// their own coordinator with a replaced hook, and a hook left empty keeps the ordinary operation.
class RovizeRudModelCacheMigrationTest : public RovizeRudHubFixture {
  protected:
    RovizeRudModelCacheMigrationTest() {
        // The pack has to be on the hub because a repair downloads its replacements from there.
        publishPack("ANE", "af_heart.bin");
        // Every bundle current but those a test makes otherwise.
        for (const auto& name : ModelNames::RovizeRud::requiredCoreMLModels()) {
            writeBundle(repository() / name, true);
        }
    }

    fs::path models() const { return work.path() / "models"; }
    fs::path repository() const { return models() / "kokoro-82m-coreml/ANE"; }
    // The suffix comes after the whole bundle name, so the extension of a backup is no longer
    // ".mlmodelc". The rollback test below relies on this to tell a move aside from a move back.
    fs::path backup(const std::string& name) const {
        return repository() / (name + ".pre-flexible-shape-migration");
    }
    // An outdated bundle with a file only the old one has, so a test can tell it back.
    void writeOldBundle(const fs::path& bundle) {
        writeBundle(bundle, false);
        platform::files::writeAtomically(bundle / "old", "old");
    }

    // Exceptions pass through to the caller, which the EXPECT_THROW checks rely on.
    void repair(RovizeRudModelCacheMigrationCoordinator& coordinator) {
        coordinator.repairIfNeeded(Repo::rovizeRud, models(), repository());
    }
    // Downloads of the pack, told by the listing of its folder.
    std::size_t listings() const {
        // The count covers the whole test so far, so a test that repairs several times has to
        // subtract the value from before each repair.
        return hub.requests(testsupport::LoopbackHub::treePath(kRepository, "main", "ANE")).size();
    }

    RovizeRudModelCacheMigrationCoordinator coordinator;
};

// The table holds each pairing of the three bundle states with and without a backup. A current
// bundle makes its backup superfluous, while an outdated or absent one makes the backup the copy
// to restore. What was restored is itself outdated, so the same repair goes on to replace it.
TEST_F(RovizeRudModelCacheMigrationTest, RecoveryDecidesByTheBundleBesideEachBackup) {
    enum class State { current, outdated, absent };
    const struct {
        State bundle;
        bool backup;
        // These are the expected log lines in order. An empty list also means that no download is
        // expected.
        std::vector<std::string> lines;
    } cases[] = {
        {State::current, false, {}},
        // A finished repair whose backup was left: deleted without a line.
        {State::current, true, {}},
        {State::outdated, false, {kReplacing + kAlbert, kCompleted}},
        {State::outdated,
         true,
         {std::string("Recovered interrupted Kokoro ANE cache migration for ") + kAlbert,
          kReplacing + kAlbert, kCompleted}},
        {State::absent,
         true,
         {std::string("Recovered interrupted Kokoro ANE cache migration for ") + kAlbert,
          kReplacing + kAlbert, kCompleted}},
        // Not cached: the downloader's own check fetches it.
        {State::absent, false, {}},
    };
    for (const auto& example : cases) {
        // The number in the trace is state * 2 + backup, not the row's place in the table:
        // outdated with a backup gives 1 * 2 + 1 = 3, and the final row, absent without a backup,
        // gives 4.
        SCOPED_TRACE(static_cast<int>(example.bundle) * 2 + example.backup);
        // The rows share one cache folder, so whatever the row before left has to go first.
        // Calling remove_all on a path that does not exist is no error.
        fs::remove_all(repository() / kAlbert);
        fs::remove_all(backup(kAlbert));
        if (example.bundle != State::absent) {
            writeBundle(repository() / kAlbert, example.bundle == State::current);
        }
        if (example.backup) {
            writeOldBundle(backup(kAlbert));
        }
        // The log is cleared and the listings are counted after the setup, so both checks below
        // see the effect of this one repair.
        capture.clear();
        const auto listed = listings();

        repair(coordinator);

        EXPECT_EQ(logged(kMigrationLog), example.lines);
        // In these rows the recovery line comes first and is logged as info. In the row without a
        // backup the first line is the replacing line, which is a warning.
        if (example.backup && example.bundle != State::current) {
            EXPECT_TRUE(wasLoggedAt(kMigrationLog, AppLogger::Level::info, example.lines.front()));
        }
        EXPECT_EQ(listings() - listed, example.lines.empty() ? 0u : 1u);
        EXPECT_FALSE(fs::exists(backup(kAlbert)));
        // The bundle ends up current in each row but the one with neither bundle nor backup, where
        // the repair leaves it absent.
        EXPECT_EQ(RovizeRudModelCompatibility::isCurrent(repository() / kAlbert),
                  example.bundle != State::absent || example.backup);
    }
}

TEST_F(RovizeRudModelCacheMigrationTest, AFailedDownloadPutsTheBundlesBackInReverseOrder) {
    writeOldBundle(repository() / kAlbert);
    writeOldBundle(repository() / kVocoder);
    std::vector<std::pair<std::string, std::string>> moves;
    RovizeRudModelCacheMigrationCoordinator recording({
        .moveItem =
            [&moves](const fs::path& from, const fs::path& to) {
                // The move is recorded before it is carried out, so an attempt that threw would
                // appear in the list as well.
                moves.emplace_back(from.filename().string(), to.filename().string());
                platform::files::moveItem(from, to);
            },
        .removeItem = {},
    });
    // The fault is on the folder listing, which is requested after the outdated bundles were moved
    // aside, so the rollback has both of them to return.
    hub.injectFault(testsupport::LoopbackHub::treePath(kRepository, "main", "ANE"),
                    HubFault::withStatus(404), 10);

    EXPECT_THROW(repair(recording), std::exception);

    const std::string suffix = ".pre-flexible-shape-migration";
    // The bundle moved last is put back first: Albert and Vocoder go aside, then Vocoder and
    // Albert return.
    EXPECT_EQ(moves,
              (std::vector<std::pair<std::string, std::string>>{{kAlbert, kAlbert + suffix},
                                                                {kVocoder, kVocoder + suffix},
                                                                {kVocoder + suffix, kVocoder},
                                                                {kAlbert + suffix, kAlbert}}));
    EXPECT_TRUE(fs::exists(repository() / kAlbert / "old"));
    EXPECT_TRUE(fs::exists(repository() / kVocoder / "old"));
    EXPECT_FALSE(fs::exists(backup(kAlbert)));
    // A rollback that succeeds adds no line of its own, and the completion line must be missing.
    EXPECT_EQ(logged(kMigrationLog),
              (std::vector<std::string>{kReplacing + kAlbert + ", " + kVocoder}));
}

TEST_F(RovizeRudModelCacheMigrationTest, OutdatedReplacementsLeaveTheOldBundlesInPlace) {
    writeOldBundle(repository() / kAlbert);
    writeOldBundle(repository() / kVocoder);
    // These replace the current bundles that the fixture published, so the download itself
    // succeeds and the repair has to fail on its check of what arrived.
    publishBundle("ANE", kAlbert, false);
    publishBundle("ANE", kVocoder, false);

    const auto error = rovizeRudFailureOf([&] { repair(coordinator); });

    ASSERT_TRUE(error);
    EXPECT_EQ(*error, RovizeRudError::downloadFailed(
                          std::string("Replacement bundles still lack FlexibleShapeInformation: ") +
                          kAlbert + ", " + kVocoder));
    // The published bundles have no "old" file, so finding it shows that the downloaded folder
    // gave way to the backup.
    EXPECT_TRUE(fs::exists(repository() / kAlbert / "old"));
    EXPECT_TRUE(fs::exists(repository() / kVocoder / "old"));
    EXPECT_FALSE(fs::exists(backup(kAlbert)));
    EXPECT_FALSE(fs::exists(backup(kVocoder)));
}

TEST_F(RovizeRudModelCacheMigrationTest, AFailedMoveAsidePutsBackWhatMovedAndDownloadsNothing) {
    writeOldBundle(repository() / kAlbert);
    writeOldBundle(repository() / kVocoder);
    // A link to nothing is no backup to recover, yet it occupies the backup's name.
    fs::create_symlink(work.path() / "nowhere", backup(kVocoder));

    // Albert is moved aside first, then the move of Vocoder fails because the link holds its
    // backup name. fs::exists follows links and reports false for this one, so a plain existence
    // test does not reveal that the name is taken.
    EXPECT_THROW(repair(coordinator), std::exception);

    EXPECT_TRUE(fs::exists(repository() / kAlbert / "old"));
    EXPECT_TRUE(fs::exists(repository() / kVocoder / "old"));
    EXPECT_FALSE(fs::exists(backup(kAlbert)));
    // The listing count stays at zero because the bundles must all be aside before the download
    // begins.
    EXPECT_EQ(listings(), 0u);
}

TEST_F(RovizeRudModelCacheMigrationTest, ABackupThatCannotBeDeletedOnlyWarnsAndGoesNextTime) {
    writeOldBundle(repository() / kAlbert);
    RovizeRudModelCacheMigrationCoordinator stubborn({
        .moveItem = {},
        .removeItem = [](const fs::path&) -> void { throw std::runtime_error("device busy"); },
    });

    repair(stubborn);

    // The replacement is in place although the deletion threw, so a leftover backup must not undo
    // a finished repair.
    EXPECT_TRUE(RovizeRudModelCompatibility::isCurrent(repository() / kAlbert));
    EXPECT_TRUE(fs::exists(backup(kAlbert)));
    EXPECT_EQ(logged(kMigrationLog),
              (std::vector<std::string>{kReplacing + kAlbert,
                                        "Could not remove Kokoro ANE migration backup at " +
                                            backup(kAlbert).string() + ": device busy",
                                        kCompleted}));

    using Level = AppLogger::Level;
    EXPECT_TRUE(wasLoggedAt(kMigrationLog, Level::warning, kReplacing + kAlbert));
    EXPECT_TRUE(wasLoggedAt(kMigrationLog, Level::warning,
                            "Could not remove Kokoro ANE migration backup at " +
                                backup(kAlbert).string() + ": device busy"));
    EXPECT_TRUE(wasLoggedAt(kMigrationLog, Level::info, kCompleted));

    capture.clear();
    // The folder now holds a current bundle beside a backup. The ordinary coordinator takes that
    // for a finished repair and deletes the backup without a log line or a new replacement.
    repair(coordinator);
    EXPECT_FALSE(fs::exists(backup(kAlbert)));
    EXPECT_TRUE(logged(kMigrationLog).empty());
}

TEST_F(RovizeRudModelCacheMigrationTest, ARollbackThatCannotMoveLogsAnErrorAndReportsTheCause) {
    writeOldBundle(repository() / kAlbert);
    RovizeRudModelCacheMigrationCoordinator failingBack({
        .moveItem =
            [](const fs::path& from, const fs::path& to) {
                // The destination tells the direction. A move aside ends in
                // ".pre-flexible-shape-migration" and goes through, while a move back ends in
                // ".mlmodelc" and throws.
                if (to.extension() == ".mlmodelc") {
                    throw std::runtime_error("read-only");
                }
                platform::files::moveItem(from, to);
            },
        .removeItem = {},
    });
    // The second repair in this test needs the listing to answer again, so the fault must be used
    // up by the first one.
    hub.injectFault(testsupport::LoopbackHub::treePath(kRepository, "main", "ANE"),
                    HubFault::withStatus(404));

    EXPECT_ANY_THROW(repair(failingBack));
    EXPECT_TRUE(wasLoggedAt(kMigrationLog, AppLogger::Level::error,
                            std::string("Failed to roll back Kokoro ANE cache migration for ") +
                                kAlbert + ": read-only"));
    // The backup stays for the next repair's recovery.
    EXPECT_TRUE(fs::exists(backup(kAlbert) / "old"));
    // Here the bundle is absent and its backup is present, so this repair restores the old bundle
    // first and then replaces it.
    repair(coordinator);
    EXPECT_TRUE(RovizeRudModelCompatibility::isCurrent(repository() / kAlbert));
    EXPECT_FALSE(fs::exists(backup(kAlbert)));
}

TEST_F(RovizeRudModelCacheMigrationTest, ARecoveryThatCannotRestoreStopsBeforeDetection) {
    // The fixture wrote a current bundle here. If it stayed, the backup would be deleted as a
    // leftover and the failing move would not be reached.
    fs::remove_all(repository() / kAlbert);
    writeOldBundle(backup(kAlbert));
    RovizeRudModelCacheMigrationCoordinator failing({
        .moveItem = [](const fs::path&, const fs::path&) -> void {
            throw std::runtime_error("no space");
        },
        .removeItem = {},
    });
    EXPECT_THROW(repair(failing), std::runtime_error);
    // Nothing may be downloaded after a failed recovery, because the backup is still the one local
    // copy of the bundle.
    EXPECT_EQ(listings(), 0u);
    EXPECT_TRUE(fs::exists(backup(kAlbert) / "old"));
}

TEST_F(RovizeRudModelCacheMigrationTest, TwoRepairsOfTheSharedFolderDownloadOnceAndBothSucceed) {
    writeOldBundle(repository() / kAlbert);
    // The stall is on a file inside the bundle and not on the listing, so the first repair is held
    // in the middle of its download.
    const auto stalledFile = resolvePath("main", std::string("ANE/") + kAlbert + "/model.mil");
    hub.injectFault(stalledFile, HubFault::stalled());

    // An exception that leaves a thread's function ends the whole program, so each thread stores
    // its own for a check after the join.
    std::exception_ptr firstError;
    std::exception_ptr secondError;
    std::thread first([&] {
        try {
            repair(coordinator);
        } catch (...) {
            firstError = std::current_exception();
        }
    });
    // Waiting for the stalled response fixes the order: the second thread starts when the first
    // repair is already inside its download.
    ASSERT_TRUE(hub.waitForStalledResponses(1));
    // The first repair waits in its download with the bundle moved aside; a second repair of
    // the same folder must not take that backup for an interrupted repair.
    std::thread second([&] {
        try {
            coordinator.repairIfNeeded(Repo::rovizeRud, models(), repository());
        } catch (...) {
            secondError = std::current_exception();
        }
    });
    // The release does not wait for the second repair to begin. Whether that one meets the
    // download or comes after it, the expected results are the same.
    hub.releaseStalls();
    first.join();
    second.join();

    EXPECT_FALSE(firstError);
    EXPECT_FALSE(secondError);
    // One listing means that the second repair found the bundle already current when its turn
    // came.
    EXPECT_EQ(listings(), 1u);
    EXPECT_TRUE(RovizeRudModelCompatibility::isCurrent(repository() / kAlbert));
    EXPECT_FALSE(fs::exists(backup(kAlbert)));
    // Had the second repair taken the backup for an interrupted one, a recovery line would stand
    // here as well.
    EXPECT_EQ(logged(kMigrationLog), (std::vector<std::string>{kReplacing + kAlbert, kCompleted}));
}

}  // namespace
}  // namespace sonavex::tests
