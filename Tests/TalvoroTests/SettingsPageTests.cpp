/*
 * Drives the settings page on a test rig that supplies its controller, settings store and drafts,
 * with small fake model folders on disk. Most tests tell the page it has appeared, settle the
 * storage work, and then read the storage line or ask for the other models to be removed. Choices
 * made on the page are read back from the store, while changes made in the store or published by
 * the controller must show on the page. Settling has to come before any check of disk contents or
 * of the line that depends on them.
 */
#include "Talvoro/SettingsPage.h"

#include <gtest/gtest.h>

#include "Platform/Files/FileManager.h"
#include "TalvoroTestSupport/PageTestRig.h"

namespace talvoro {
namespace {

using kit::SpeechModel;
namespace files = platform::files;

class SettingsPageTest : public ::testing::Test {
  protected:
    // Puts a model's folder in the temporary engine cache with one file of `bytes`.
    static void download(SpeechModel model, std::size_t bytes) {
        files::createDirectory(model.cacheDirectory());
        files::createFile(model.cacheDirectory() / "encoder.bin", std::string(bytes, 'm'));
    }
    // Appearing only starts the refresh of the storage line. Without settling, the summary could
    // be read before the model folders have been looked at.
    void appearAndSettle() {
        page.appeared();
        rig.settleStorage();
    }

    // Declared before the page, which is built from its parts. Members are destroyed in reverse
    // order, so the rig also outlives the page.
    testing::PageTestRig rig;
    SettingsPage page{rig.controller, rig.store, rig.drafts};
};

TEST_F(SettingsPageTest, WithOnlyTheChosenModelThereIsNothingToRemove) {
    download(SpeechModel::v3, 5000);
    appearAndSettle();
    // Only the start is compared, up to the bracket, so the test does not depend on how the size
    // is worded.
    EXPECT_TRUE(page.storageSummary().starts_with("Downloaded: Parakeet v3 ("))
        << page.storageSummary();
    EXPECT_FALSE(page.canRemoveOtherModels());
}

// v3 is the model chosen in fresh settings, so v2 and ultra are the others here.
TEST_F(SettingsPageTest, RemovingOtherModelsFreesThemAndKeepsTheChosenOne) {
    download(SpeechModel::v3, 5000);
    download(SpeechModel::v2, 9000);
    download(SpeechModel::ultra, 9000);
    appearAndSettle();
    EXPECT_TRUE(page.canRemoveOtherModels());

    page.removeOtherModels();
    rig.settleStorage();
    // Looks for the file inside the folder, since an emptied folder would still exist. For the
    // removed models the folder itself must be gone.
    EXPECT_TRUE(files::fileExists(SpeechModel(SpeechModel::v3).cacheDirectory() / "encoder.bin"));
    EXPECT_FALSE(files::fileExists(SpeechModel(SpeechModel::v2).cacheDirectory()));
    EXPECT_FALSE(files::fileExists(SpeechModel(SpeechModel::ultra).cacheDirectory()));
    EXPECT_NE(page.storageSummary().find(" Freed "), std::string::npos) << page.storageSummary();
    EXPECT_FALSE(page.canRemoveOtherModels());
}

TEST_F(SettingsPageTest, AFolderThatCannotBeDeletedStaysCountsNothingAndKeepsTheButton) {
    download(SpeechModel::v3, 5000);
    download(SpeechModel::ultra, 5000);
    int removals = 0;
    // The fourth argument takes the place of the real removal. It gets the model to keep and
    // returns the bytes freed; returning 0 and deleting nothing plays a folder that cannot be
    // deleted.
    SettingsPage stuck(rig.controller, rig.store, rig.drafts, [&](SpeechModel except) {
        EXPECT_EQ(except, SpeechModel::v3);
        ++removals;
        return std::int64_t{0};
    });
    stuck.appeared();
    rig.settleStorage();
    stuck.removeOtherModels();
    rig.settleStorage();
    EXPECT_EQ(removals, 1);
    // Zero bytes freed must not be announced. The ultra folder is still on disk, so the line goes
    // on naming it and removal stays on offer.
    EXPECT_EQ(stuck.storageSummary().find("Freed"), std::string::npos) << stuck.storageSummary();
    EXPECT_NE(stuck.storageSummary().find("Parakeet Ultra"), std::string::npos);
    EXPECT_TRUE(stuck.canRemoveOtherModels());
}

TEST_F(SettingsPageTest, AnUnreadableCacheShowsNothingDownloadedAndRemovesNothing) {
    // The cache's parent is a file: nothing can be read or deleted under it.
    const auto cacheRoot = SpeechModel(SpeechModel::v2).cacheDirectory().parent_path();
    files::createDirectory(cacheRoot.parent_path());
    files::createFile(cacheRoot, "not a folder");
    appearAndSettle();
    EXPECT_EQ(page.storageSummary(),
              "No models downloaded yet. Parakeet v3 will download when selected.");
    EXPECT_FALSE(page.canRemoveOtherModels());
    // Called although the page offers no removal, to show that the call itself does no harm in
    // this state.
    page.removeOtherModels();
    rig.settleStorage();
    EXPECT_EQ(page.storageSummary(),
              "No models downloaded yet. Parakeet v3 will download when selected.");
    EXPECT_TRUE(files::fileExists(cacheRoot));
}

TEST_F(SettingsPageTest, AChosenModelThatFailedToLoadIsSaidSoInsteadOfThatItWillDownload) {
    appearAndSettle();
    ControllerStatus status;
    // The failure's own sentence takes the place of "will download when selected" in the line,
    // word for word.
    status.modelState = kit::TranscriberLoadState::failed(
        "Parakeet v3 (about 670 MB) could not be downloaded: this computer seems to be "
        "offline.");
    rig.controller.publish(status);
    EXPECT_EQ(page.storageSummary(),
              "No models downloaded yet. Parakeet v3 (about 670 MB) could not be downloaded: "
              "this computer seems to be offline.");
    // A new attempt clears the failure, and the usual sentence returns. Neither publish is
    // followed by settling, so the line must follow the controller's state at once.
    status.modelState = kit::TranscriberLoadState::loading();
    rig.controller.publish(status);
    EXPECT_EQ(page.storageSummary(),
              "No models downloaded yet. Parakeet v3 will download when selected.");
}

TEST_F(SettingsPageTest, TheLineRefreshesOnAppearingAndOnModelChangesWhileShown) {
    // Counts refreshes started, not finished, which is why the steps below need no settling in
    // between.
    const auto refreshes = [&] { return rig.drafts.refreshesStarted(); };
    page.appeared();
    EXPECT_EQ(refreshes(), 1U) << "coming on screen refreshes, even when nothing changed";
    page.disappeared();
    page.appeared();
    EXPECT_EQ(refreshes(), 2U);
    // One choice must start exactly one refresh, even though the page also reacts to model changes
    // that come through the store, as the later step shows.
    page.setModel(SpeechModel::ultra);
    EXPECT_EQ(rig.store.value().model, SpeechModel::ultra);
    EXPECT_EQ(refreshes(), 3U);
    page.setModel(SpeechModel::ultra);
    EXPECT_EQ(refreshes(), 3U) << "the same model changes nothing";
    rig.changeSettings([](TalvoroSettings& s) { s.playSounds = false; });
    EXPECT_EQ(refreshes(), 3U) << "other settings do not touch the line";
    rig.changeSettings([](TalvoroSettings& s) { s.model = SpeechModel::v2; });
    EXPECT_EQ(refreshes(), 4U) << "a model chosen elsewhere while shown";
    page.disappeared();
    rig.changeSettings([](TalvoroSettings& s) { s.model = SpeechModel::v3; });
    EXPECT_EQ(refreshes(), 4U) << "not while the page is away";
    // Lets the refreshes started above finish before the rig is destroyed.
    rig.settleStorage();
}

TEST_F(SettingsPageTest, EachSwitchChangesExactlyItsOwnField) {
    using Switch = SettingsPage::Switch;
    // Ties each switch to its settings field through a pointer to member, and to its label. The
    // rows follow the page's order, as they are compared with switches() by index.
    const struct {
        Switch which;
        bool TalvoroSettings::*field;
        const char* label;
    } cases[] = {
        {Switch::britishSpelling, &TalvoroSettings::britishSpelling,
         "British spelling (colour, organise)"},
        {Switch::addTrailingSpace, &TalvoroSettings::addTrailingSpace,
         "Add a space after each dictation"},
        {Switch::doubleTapHandsFree, &TalvoroSettings::doubleTapHandsFree,
         "Double-tap the dictation key for hands-free (tap again to stop)"},
        {Switch::learnCorrections, &TalvoroSettings::learnCorrections, "Learn from my corrections"},
        {Switch::instantStart, &TalvoroSettings::instantStart, "Instant start"},
        {Switch::playSounds, &TalvoroSettings::playSounds, "Play sounds"},
        {Switch::restoreClipboard, &TalvoroSettings::restoreClipboard,
         "Put the clipboard back after pasting"},
        {Switch::keepRecordings, &TalvoroSettings::keepRecordings,
         "Keep recordings (on this computer, for testing accuracy)"},
    };
    // A switch added to the page fails here until it has a row. It stops the test because the loop
    // indexes both lists together.
    ASSERT_EQ(SettingsPage::switches().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.label);
        EXPECT_EQ(SettingsPage::switches()[i], c.which) << "in the page's order";
        EXPECT_EQ(SettingsPage::label(c.which), c.label);
        const TalvoroSettings before = rig.store.value();
        const bool was = page.isOn(c.which);
        EXPECT_EQ(was, before.*c.field);
        page.set(c.which, !was);
        // A copy of the whole settings with one field flipped, so a switch that also touched
        // another field would make the comparison fail.
        auto expected = before;
        expected.*c.field = !was;
        EXPECT_EQ(rig.store.value(), expected);
        // Puts the field back so that the next row starts from the same settings.
        page.set(c.which, was);
        EXPECT_EQ(rig.store.value(), before);
    }
}

TEST_F(SettingsPageTest, ThePickerShowsTheChosenModelsDetail) {
    EXPECT_EQ(page.model(), SpeechModel::v3);
    EXPECT_EQ(page.modelDetail(), "English and 24 other European languages. About 670 MB.");
    page.setModel(SpeechModel::v2);
    EXPECT_EQ(page.modelDetail(), "English only. About 660 MB.");
    // Default settings with only the model replaced: choosing a model must leave every other
    // setting at its default.
    auto expected = TalvoroSettings();
    expected.model = SpeechModel::v2;
    EXPECT_EQ(rig.store.value(), expected);
}

TEST_F(SettingsPageTest, AChoiceThatCannotRunHereSaysSoAndItsStandInIsTheModelKept) {
    // Ultra is the stored choice, but v3 is the model that runs. From here on the storage line and
    // the removal must go by v3, and the store by ultra.
    rig.changeSettings([](TalvoroSettings& s) { s.model = SpeechModel::ultra; });
    EXPECT_EQ(page.modelDetail(),
              "Most accurate. English and 24 other languages. About 630 MB. Not available on "
              "this computer: no runtime here runs its published form. Parakeet v3 runs in its "
              "place.");
    appearAndSettle();
    EXPECT_EQ(page.storageSummary(),
              "No models downloaded yet. Parakeet v3 will download when selected.");

    // Both folders are added after the page last looked, and it is not told to appear again, so
    // the removal has to work from what is on disk when it runs.
    download(SpeechModel::v3, 5000);
    download(SpeechModel::ultra, 5000);
    page.removeOtherModels();
    rig.settleStorage();
    EXPECT_TRUE(files::fileExists(SpeechModel(SpeechModel::v3).cacheDirectory() / "encoder.bin"))
        << "the files of the model that runs stay";
    EXPECT_FALSE(files::fileExists(SpeechModel(SpeechModel::ultra).cacheDirectory()));
    EXPECT_EQ(rig.store.value().model, SpeechModel::ultra) << "the stored choice is kept";
}

}  // namespace
}  // namespace talvoro
