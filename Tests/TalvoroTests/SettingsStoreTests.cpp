/*
 * Checks how stored settings are loaded, saved, imported from two former suites and copied aside
 * when they cannot be read, and how the login switch follows a login item service. The tests lay
 * bytes or a service state first and construct a SettingsStore afterwards, because loading,
 * importing and setting aside happen while it is constructed. Later changes go through setValue,
 * and the results are read back past the store: raw bytes in the defaults, the copy on disk,
 * captured log lines. Constructing a second store on the same defaults or service plays the part
 * of a relaunch. Tables whose cases lay files delete the defaults folder before each case, since
 * those files outlive a store.
 */
#include "Talvoro/SettingsStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Desktop/LoginItems/AutostartLoginItemService.h"
#include "Platform/Desktop/LoginItems/SimulatedLoginItemService.h"
#include "Platform/Errors/CocoaError.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Talvoro/AppIdentity.h"
#include "TalvoroTests/StoreTestFolders.h"

namespace talvoro {
namespace {

using platform::defaults::UserDefaults;
using platform::loginitems::LoginItemStatus;
using platform::loginitems::SimulatedLoginItemService;
using testing::fileIdentity;
namespace files = platform::files;

class SettingsStoreTest : public ::testing::Test {
  protected:
    // Dereferences the result unchecked, so the name must be one that UserDefaults::suite accepts;
    // the tests pass entries of SettingsStore::previousDomains. Each call opens the suite anew, so
    // a value read through it was really stored and not just held by an earlier object.
    UserDefaults suite(std::string_view name) { return *UserDefaults::suite(name); }
    std::filesystem::path unreadableCopy() const {
        return UserDefaults::folder() / SettingsStore::kUnreadableCopyName;
    }
    // Gives the raw bytes, undecoded, so a test can tell a copied record from a re-encoded one. It
    // is nullopt when nothing is stored under the key.
    std::optional<std::string> storedSettings() const {
        return defaults.data(SettingsStore::kSettingsKey);
    }

    // Must stay the first member: members are constructed in order and destroyed in reverse, so
    // the test folders are set up before defaults is opened and outlast it.
    testing::StoreTestFolders folders;
    UserDefaults defaults = UserDefaults::standard(std::string(AppIdentity::kIdentifier));
    SimulatedLoginItemService loginItems;
};

TEST_F(SettingsStoreTest, AFreshInstallStartsFromTheDefaultsAndWritesNothingUntilAChange) {
    SettingsStore store(defaults, loginItems);
    EXPECT_EQ(store.value(), TalvoroSettings());
    EXPECT_FALSE(files::fileExists(defaults.filePath())) << "the initial record is not saved";

    // The store already holds the default record, so this assignment changes nothing. Whether a
    // file appears depends on a difference in value, not on setValue having been called.
    store.setValue(TalvoroSettings());
    EXPECT_FALSE(files::fileExists(defaults.filePath())) << "an equal record is not saved";

    auto changed = store.value();
    changed.playSounds = false;
    store.setValue(changed);
    EXPECT_EQ(storedSettings(), encodeSettings(changed));
    // A temporary store on the same defaults knows nothing but what was saved, so this reads the
    // change back from storage.
    EXPECT_EQ(SettingsStore(defaults, loginItems).value().playSounds, false);
    EXPECT_FALSE(files::fileExists(unreadableCopy()));
}

TEST_F(SettingsStoreTest, AnEqualAssignmentIsHeardButWritesNothing) {
    TalvoroSettings stored;
    stored.hotkey = Hotkey::rightOption;
    defaults.setData(SettingsStore::kSettingsKey, encodeSettings(stored));
    SettingsStore store(defaults, loginItems);
    EXPECT_EQ(store.value().hotkey, Hotkey::rightOption);

    std::vector<std::string> heard;
    const auto subscription = store.valuePublisher().subscribe([&](const TalvoroSettings& next) {
        // Reads the store from inside the callback, which shows the order of events: the new value
        // arrives as next while store.value() still gives the old one. A subscriber that needs the
        // new value must use its argument.
        heard.push_back(std::string(rawValue(next.hotkey)) + " over " +
                        std::string(rawValue(store.value().hotkey)));
    });
    // Taken after the store is constructed and before any assignment, so a rewrite of the file,
    // even with the same bytes, would show as a changed identity.
    const auto identity = fileIdentity(defaults.filePath());
    store.setValue(store.value());
    EXPECT_EQ(fileIdentity(defaults.filePath()), identity) << "the file was not rewritten";

    auto changed = store.value();
    changed.hotkey = Hotkey::fn;
    store.setValue(changed);
    EXPECT_NE(fileIdentity(defaults.filePath()), identity);
    // Two entries for two assignments, so subscribing does not itself deliver the current value.
    // The second reads "fn over rightOption" because the store still held rightOption when fn was
    // announced.
    EXPECT_EQ(heard,
              (std::vector<std::string>{"rightOption over rightOption", "fn over rightOption"}))
        << "subscribers hear every assignment before the store holds it";
}

// The former application's suites as a test sets them up.
struct FormerSuite {
    // Raw bytes rather than a record, so a case can hold text that does not decode. With nullopt
    // the key is not written at all.
    std::optional<std::string> settings;
    // True for a suite that was imported before; the store then passes it over, however readable
    // its settings are.
    bool migrated = false;
    // Counts only for the suite the record is taken from: in "first unreadable" the first suite
    // has it set, yet the standard defaults end up without it.
    bool onboarded = false;
};

struct ImportCase {
    const char* name;
    // What the standard defaults hold before the store starts. A readable record here stops the
    // import; nullopt or bytes that do not decode as an object let it go ahead.
    std::optional<std::string> standard;
    FormerSuite first;
    FormerSuite second;
    // Which suite the record comes from (0 none), and whether "onboarded" is set afterwards.
    int importedFrom;
    bool onboardedAfter;
};

TEST_F(SettingsStoreTest, TheImportWalksTheFormerSuitesInOrderOnceEach) {
    TalvoroSettings firstRecord;
    // v3 is also the model of a fresh store, so for the first suite the decoded value alone would
    // not prove an import. The comparison of stored bytes does.
    firstRecord.model = kit::SpeechModel::v3;
    TalvoroSettings secondRecord;
    secondRecord.model = kit::SpeechModel::v2;
    // Spacing the compact encoder never writes, to show the bytes are copied as they are.
    const std::string first = R"({"model": "v3"})";
    const std::string second = R"({ "model" : "v2" })";
    // Taking "first unreadable" as an example: "[1]" is valid JSON but no object, so the first
    // suite is passed over and stays unmarked, the second record is copied, and the second suite
    // alone gains the mark. An import thus takes one record at most and does not merge suites.
    const ImportCase cases[] = {
        {"first suite", std::nullopt, {first, false, true}, {second, false, true}, 1, true},
        {"first marked", std::nullopt, {first, true, true}, {second, false, true}, 2, true},
        {"first unreadable", std::nullopt, {"[1]", false, true}, {second, false, false}, 2, false},
        {"first without settings", std::nullopt, {std::nullopt, false, true}, {second}, 2, false},
        {"both marked", std::nullopt, {first, true}, {second, true}, 0, false},
        {"nothing to import", std::nullopt, {}, {}, 0, false},
        {"readable settings", R"({"model":"ultra"})", {first}, {second}, 0, false},
        {"settings that are no object", "[\"old\"]", {first, false, true}, {second}, 1, true},
        {"settings that are not JSON", "\x01garbage", {std::nullopt}, {second}, 2, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A nullopt field writes nothing, so a record left by the case before would still be
        // found. "first without settings", for one, follows a case that stored "[1]" in the same
        // suite.
        files::removeItemIfPresent(UserDefaults::folder());
        if (testCase.standard) {
            defaults.setData(SettingsStore::kSettingsKey, *testCase.standard);
        }
        const std::pair<std::string_view, const FormerSuite*> suites[] = {
            {SettingsStore::previousDomains[0], &testCase.first},
            {SettingsStore::previousDomains[1], &testCase.second}};
        for (const auto& [domain, former] : suites) {
            auto defaultsOfSuite = suite(domain);
            if (former->settings) {
                defaultsOfSuite.setData(SettingsStore::kSettingsKey, *former->settings);
            }
            // Written even when false, so the mark has to count by its value and not by the key
            // being there.
            defaultsOfSuite.setBoolean(SettingsStore::kMigratedKey, former->migrated);
            defaultsOfSuite.setBoolean(SettingsStore::kOnboardedKey, former->onboarded);
        }

        SettingsStore store(defaults, loginItems);

        // Both arrays are indexed by importedFrom, where 1 and 2 are the suites. Slot 0 only fills
        // the place of "none" and is not read, as the branch below excludes it.
        const std::optional<std::string> importedBytes[] = {std::nullopt, first, second};
        const TalvoroSettings* importedRecords[] = {nullptr, &firstRecord, &secondRecord};
        if (testCase.importedFrom != 0) {
            // The stored text has just the model key, so this also shows that the fields it leaves
            // out take their default values.
            EXPECT_EQ(encodeSettings(store.value()),
                      encodeSettings(*importedRecords[testCase.importedFrom]));
            EXPECT_EQ(storedSettings(), importedBytes[testCase.importedFrom])
                << "copied byte for byte";
        } else {
            EXPECT_EQ(storedSettings(), testCase.standard) << "nothing is written";
            if (!testCase.standard) {
                EXPECT_EQ(store.value(), TalvoroSettings());
            }
        }
        // A key that was not written counts the same as a stored false.
        EXPECT_EQ(defaults.boolean(SettingsStore::kOnboardedKey).value_or(false),
                  testCase.onboardedAfter);
        for (int index = 0; index < 2; ++index) {
            const auto& former = index == 0 ? testCase.first : testCase.second;
            // A suite ends up marked if it was so before or if it gave the record. In "first
            // marked" both are: the first from the start, the second because importedFrom is 2. A
            // suite that was passed over or not reached keeps its false.
            EXPECT_EQ(
                suite(SettingsStore::previousDomains[index]).boolean(SettingsStore::kMigratedKey),
                former.migrated || testCase.importedFrom == index + 1)
                << "suite " << index + 1;
        }
    }
}

TEST_F(SettingsStoreTest, AnImportHappensOnceAndNeverOverAReadableRecord) {
    auto former = suite(SettingsStore::previousDomains[0]);
    former.setData(SettingsStore::kSettingsKey, R"({"model":"v2"})");
    EXPECT_EQ(SettingsStore(defaults, loginItems).value().model, kit::SpeechModel::v2);

    // The user's own changes since are kept: the marked suite is not read again.
    former.setData(SettingsStore::kSettingsKey, R"({"model":"ultra"})");
    // Takes away the record that the import wrote, so no readable record stands in the way and the
    // mark alone prevents a second import. The store then starts at the default v3 instead of the
    // suite's new "ultra".
    defaults.removeObject(SettingsStore::kSettingsKey);
    EXPECT_EQ(SettingsStore(defaults, loginItems).value().model, kit::SpeechModel::v3);
}

TEST_F(SettingsStoreTest, StoredSettingsThatWereNotReadWholeAreSetAsideOnceWhenTheStoreStarts) {
    // "v9" is no known model, while the other two fields are readable. Fallback goes field by
    // field: the model becomes v3 and playSounds stays false, but the record still counts as not
    // read whole.
    const std::string partial = R"({"model":"v9","playSounds":false,"hotkey":"rightOption"})";
    defaults.setData(SettingsStore::kSettingsKey, partial);
    // An older copy is in place beforehand, to show that setting aside replaces it.
    files::writeAtomically(unreadableCopy(), "an older copy");
    // Has to start before the store, because the notice is logged during construction.
    platform::log::ScopedLogCapture logs;
    SettingsStore store(defaults, loginItems);
    EXPECT_EQ(store.value().model, kit::SpeechModel::v3);
    EXPECT_FALSE(store.value().playSounds);
    EXPECT_EQ(files::readContents(unreadableCopy()), partial);
    EXPECT_EQ(storedSettings(), partial) << "loading never saves the record";
    // Said once, naming the copy, in the log and for the window.
    ASSERT_TRUE(store.unreadNotice());
    EXPECT_NE(store.unreadNotice()->find(unreadableCopy().string()), std::string::npos)
        << *store.unreadNotice();
    EXPECT_EQ(logs.messages("settings"), std::vector<std::string>{*store.unreadNotice()});

    // Puts a marker where the copy was. If saving set the record aside again, the marker would be
    // overwritten.
    files::writeAtomically(unreadableCopy(), "kept");
    auto changed = store.value();
    changed.instantStart = false;
    store.setValue(changed);
    EXPECT_EQ(storedSettings(), encodeSettings(changed));
    EXPECT_EQ(files::readContents(unreadableCopy()), "kept") << "copied once";
}

TEST_F(SettingsStoreTest, AnUnreadableRecordIsSetAsideBeforeAnImportReplacesIt) {
    const std::string damaged = "{\"model\":\"v2\"";  // cut short
    defaults.setData(SettingsStore::kSettingsKey, damaged);
    // The first suite is left empty, so the walk goes on to the second. "{}" is an object without
    // fields and counts as readable, so it replaces the damaged record; the copy has to be made
    // before that, or the damaged bytes would be lost.
    suite(SettingsStore::previousDomains[1]).setData(SettingsStore::kSettingsKey, "{}");
    SettingsStore store(defaults, loginItems);
    EXPECT_EQ(files::readContents(unreadableCopy()), damaged);
    EXPECT_EQ(storedSettings(), "{}");
}

TEST_F(SettingsStoreTest, ARecordReadWholeIsNeverSetAside) {
    // An unknown key does not make a record partly read, whereas an unknown value under a known
    // key, like "v9" for the model, does.
    defaults.setData(SettingsStore::kSettingsKey, R"({"model":"v3","unknownKey":true})");
    SettingsStore store(defaults, loginItems);
    auto changed = store.value();
    changed.model = kit::SpeechModel::v2;
    store.setValue(changed);
    EXPECT_FALSE(files::fileExists(unreadableCopy()));
    EXPECT_FALSE(store.unreadNotice());
}

// A defaults file that cannot be read is set aside when the store starts, and the log and the
// window say so, naming it and where it is kept; the settings start anew and are saved beside.
TEST_F(SettingsStoreTest, ASettingsFileThatCannotBeReadIsSetAsideAndNamed) {
    const auto copy = UserDefaults::folder() / "com.ostrelbimna.talvoro.unreadable.json";
    // The steps are stored as functions because they must run after the folder is emptied for
    // their case. The second creates a child below the file's own path, which turns that path into
    // a folder.
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"not JSON", [this] { files::writeAtomically(defaults.filePath(), "{ cut short"); }},
        {"a folder where the file is",
         [this] { files::createDirectory(defaults.filePath() / "inside"); }}};
    for (const auto& [name, lay] : cases) {
        SCOPED_TRACE(name);
        // Emptied and made again for each case, so a copy left by the first cannot satisfy the
        // check in the second.
        files::removeItemIfPresent(UserDefaults::folder());
        files::createDirectory(UserDefaults::folder());
        lay();
        platform::log::ScopedLogCapture logs;
        SettingsStore store(defaults, loginItems);
        EXPECT_EQ(store.value(), TalvoroSettings());
        const std::string notice = "Talvoro could not read its settings file " +
                                   defaults.filePath().string() +
                                   ". The file as it was is kept as " + copy.string() + ".";
        EXPECT_EQ(store.unreadNotice(), notice);
        EXPECT_EQ(logs.messages("settings"), std::vector<std::string>{notice});
        // std::filesystem::exists is true for folders as well as files, which matters where a
        // folder stood in the file's place.
        EXPECT_TRUE(std::filesystem::exists(copy));

        // Saving works only if the unreadable item has left the file's path, so this also shows
        // that it was moved out of the way.
        auto changed = store.value();
        changed.playSounds = false;
        store.setValue(changed);
        EXPECT_EQ(storedSettings(), encodeSettings(changed));
    }
}

TEST_F(SettingsStoreTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
    const auto program = folders.root / "bin/talvoro";
    platform::loginitems::AutostartLoginItemService autostart(
        std::string(AppIdentity::kIdentifier), std::string(AppIdentity::kName), program);
    {
        // The inner scope ends this store before the next one is made, so the state found after it
        // can come only from the service.
        SettingsStore store(defaults, autostart);
        EXPECT_FALSE(store.launchAtLogin());
        store.setLaunchAtLogin(true);
        EXPECT_TRUE(store.launchAtLogin());
        EXPECT_FALSE(store.launchAtLoginNeedsApproval());
        EXPECT_EQ(autostart.entryPath(), platform::system::userDefaultsDirectory() /
                                             "autostart/com.ostrelbimna.talvoro.desktop");
        // The text searched for opens a quote before the path and does not close it, so only the
        // beginning of the command is checked.
        EXPECT_NE(files::readContents(autostart.entryPath()).find("Exec=\"" + program.string()),
                  std::string::npos);
    }
    SettingsStore relaunched(defaults, autostart);
    EXPECT_TRUE(relaunched.launchAtLogin()) << "read from the service at start";
    relaunched.setLaunchAtLogin(false);
    EXPECT_FALSE(relaunched.launchAtLogin());
    EXPECT_FALSE(files::fileExists(autostart.entryPath()));
}

TEST_F(SettingsStoreTest, AFailedLoginItemChangeIsLoggedAndTheStateFallsBackToTheTruth) {
    platform::log::ScopedLogCapture log;
    SettingsStore store(defaults, loginItems);
    // Stays in force for later changes too: both the switch on and the switch off below fail and
    // log a line each.
    loginItems.failChanges(
        platform::cocoaError(platform::CocoaErrorCode::fileWriteNoPermission,
                             {.localizedDescription = "Operation not permitted"}));
    store.setLaunchAtLogin(true);
    EXPECT_FALSE(store.launchAtLogin());
    EXPECT_FALSE(store.launchAtLoginNeedsApproval());
    EXPECT_EQ(loginItems.settingsOpenedCount(), 0);

    // Changes the service behind the store's back. After the failed switch off the store reads the
    // status again and reports true, neither the false that was asked for nor the false it held
    // before.
    loginItems.setStatus(LoginItemStatus::enabled);
    store.setLaunchAtLogin(false);
    EXPECT_TRUE(store.launchAtLogin()) << "still registered, as the service says";
    EXPECT_EQ(log.messages("settings"),
              (std::vector<std::string>{
                  "Talvoro: launch at login change failed: Operation not permitted",
                  "Talvoro: launch at login change failed: Operation not permitted"}));
}

TEST_F(SettingsStoreTest, ARegistrationWaitingForApprovalOpensTheLoginItemsSettings) {
    loginItems.requireApproval(true);
    SettingsStore store(defaults, loginItems);
    std::vector<bool> heard;
    const auto subscription = store.launchAtLoginNeedsApprovalPublisher().subscribe(
        [&](bool value) { heard.push_back(value); });
    store.setLaunchAtLogin(true);
    EXPECT_FALSE(store.launchAtLogin());
    EXPECT_TRUE(store.launchAtLoginNeedsApproval());
    EXPECT_EQ(loginItems.settingsOpenedCount(), 1);

    // Also when the registration itself fails, as long as it waits for approval.
    loginItems.failChanges(platform::cocoaError(platform::CocoaErrorCode::fileWriteUnknown));
    store.setLaunchAtLogin(true);
    EXPECT_EQ(loginItems.settingsOpenedCount(), 2);
    // Changes still fail here, so the registration goes on waiting for approval; this call is the
    // third true in heard.
    store.setLaunchAtLogin(false);
    EXPECT_EQ(loginItems.settingsOpenedCount(), 2) << "never when switching it off";

    // Approval happens in the service alone, and the store learns of it through
    // refreshLaunchAtLogin.
    loginItems.approve();
    store.refreshLaunchAtLogin();
    store.refreshLaunchAtLogin();
    EXPECT_TRUE(store.launchAtLogin());
    EXPECT_FALSE(store.launchAtLoginNeedsApproval());
    // One entry for each of the three setLaunchAtLogin calls, then one for each refresh. Repeated
    // equal values are published too, so a subscriber cannot take a call to mean a change.
    EXPECT_EQ(heard, (std::vector<bool>{true, true, true, false, false}))
        << "both values are assigned on every refresh";
}

TEST_F(SettingsStoreTest, TheLoginItemStateIsReadAtStart) {
    // The inner pair is launchAtLogin, then launchAtLoginNeedsApproval. A registration waiting for
    // approval counts as not launching yet, and notFound reads the same as notRegistered.
    const std::pair<LoginItemStatus, std::pair<bool, bool>> cases[] = {
        {LoginItemStatus::enabled, {true, false}},
        {LoginItemStatus::requiresApproval, {false, true}},
        {LoginItemStatus::notRegistered, {false, false}},
        {LoginItemStatus::notFound, {false, false}},
    };
    for (const auto& [status, expected] : cases) {
        SimulatedLoginItemService service(status);
        SettingsStore store(defaults, service);
        EXPECT_EQ(store.launchAtLogin(), expected.first);
        EXPECT_EQ(store.launchAtLoginNeedsApproval(), expected.second);
    }
}

}  // namespace
}  // namespace talvoro
