/*
 * Covers the form of ModelHub::download that copies one folder of a repository into a target
 * chosen by the caller, with a limit on simultaneous files. Faults injected into the hub hold
 * chosen responses open, so a test can look at what has been requested while the download is
 * stuck, then release it and check the result. Other tests cover failure, skipped folders, empty
 * files and refused folder names.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "Platform/Concurrency/Task.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "SonavexTestSupport/ModelHubFixture.h"

namespace fs = std::filesystem;
using sonavex::DownloadConfig;
using sonavex::DownloadError;
using sonavex::ModelHub;
using sonavex::Repo;
using testsupport::HubFault;
using testsupport::LoopbackHub;

namespace {

// Its tests share a numbered set of voice files whose order is known in advance, so they can say
// exactly which requests should have started.
class ModelHubSubfolderDownloadTest : public sonavex::tests::ModelHubFixture {
  protected:
    // "voices/v00.bin" ... in the hub's (sorted) listing order.
    std::vector<std::string> publishVoices(int count) {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            char name[32];
            // Two digits keep the text order equal to the numeric order: v02 sorts before v10,
            // where v2 would not.
            std::snprintf(name, sizeof name, "voices/v%02d.bin", i);
            publishFile(Repo::kokoro, name, std::string(100, static_cast<char>('a' + i)));
            paths.emplace_back(name);
        }
        return paths;
    }

    std::string resolvePath(const std::string& file) const {
        return LoopbackHub::resolvePath(remotePath(Repo::kokoro), "main", file);
    }

    static DownloadConfig withConcurrency(int files) {
        DownloadConfig config;
        config.maxConcurrentFiles = files;
        return config;
    }

    // Keeps just the running "Downloaded n/m voices files" lines; the closing "Downloaded voices
    // from kokoro" line has a different ending and is left out.
    std::vector<std::string> completionLines() const {
        std::vector<std::string> lines;
        for (const auto& line : capture.messages("DownloadUtils")) {
            if (line.starts_with("Downloaded ") && line.ends_with(" voices files")) {
                lines.push_back(line);
            }
        }
        return lines;
    }
};

}  // namespace

TEST_F(ModelHubSubfolderDownloadTest, AtMostTheLimitOfFilesAreInFlightAndTheyStartInListOrder) {
    const auto voices = publishVoices(12);
    // Stalling the first four fills all four places, so a fifth request could appear only if the
    // limit were broken.
    for (int i = 0; i < 4; ++i) {
        hub.injectFault(resolvePath(voices[static_cast<std::size_t>(i)]), HubFault::stalled());
    }
    const auto target = home / "voices-target";

    // Runs as a task because the download blocks on the stalled files while the test inspects the
    // hub.
    platform::concurrency::Task download(
        [&] { ModelHub::download(Repo::kokoro, "voices", target, withConcurrency(4)); });
    // Must come before the request paths are read, otherwise some of the four might not have
    // arrived yet.
    ASSERT_TRUE(hub.waitForStalledResponses(4));
    // The four run at once, so they may reach the hub in any order.
    auto started = requestPaths("/resolve/");
    std::sort(started.begin(), started.end());
    EXPECT_EQ(started, (std::vector<std::string>{resolvePath(voices[0]), resolvePath(voices[1]),
                                                 resolvePath(voices[2]), resolvePath(voices[3])}));
    // The stalls have to be released before value() is called, since the download cannot finish
    // while they hold.
    hub.releaseStalls();
    download.value();

    for (const auto& voice : voices) {
        EXPECT_EQ(platform::files::fileSize(target / voice), 100) << voice;
    }
    // A line appears after each fifth file and after the last one, which for twelve files gives 5,
    // 10 and 12.
    EXPECT_EQ(completionLines(), (std::vector<std::string>{"Downloaded 5/12 voices files",
                                                           "Downloaded 10/12 voices files",
                                                           "Downloaded 12/12 voices files"}));
    EXPECT_TRUE(logged("Found 12 files in voices"));
    EXPECT_TRUE(logged("Downloaded voices from kokoro"));
}

TEST_F(ModelHubSubfolderDownloadTest, ALimitBelowOneFetchesOneFileAtATime) {
    const auto voices = publishVoices(3);
    hub.injectFault(resolvePath(voices[0]), HubFault::stalled());
    const auto target = home / "voices-target";

    // A limit of 0 has to behave like 1; taken literally it would leave no place for any file to
    // start.
    platform::concurrency::Task download(
        [&] { ModelHub::download(Repo::kokoro, "voices", target, withConcurrency(0)); });
    ASSERT_TRUE(hub.waitForStalledResponses(1));
    // With the first file held open, the other two must not have been requested; they follow after
    // the release.
    EXPECT_EQ(requestPaths("/resolve/").size(), 1u);
    hub.releaseStalls();
    download.value();

    EXPECT_EQ(requestPaths("/resolve/").size(), 3u);
}

TEST_F(ModelHubSubfolderDownloadTest, AFailedFileCancelsTheOthersAndIsPassedOn) {
    const auto voices = publishVoices(8);
    // Files 0 to 2 hold three of the four places for good. File 3 completes and passes its place
    // to file 4, which fails with 404.
    for (int i = 0; i < 3; ++i) {
        hub.injectFault(resolvePath(voices[static_cast<std::size_t>(i)]), HubFault::stalled());
    }
    hub.injectFault(resolvePath(voices[4]), HubFault::withStatus(404));

    try {
        // The stalls are never released by the test, so this call can return only if the failure
        // cancels the three waiting files.
        ModelHub::download(Repo::kokoro, "voices", home / "voices-target", withConcurrency(4));
        ADD_FAILURE() << "the failure was not passed on";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.errorCase(), DownloadError::Case::downloadFailed);
        EXPECT_EQ(error.path(), voices[4]);
    }
    // Files 5 to 7 never got a place before the failure and must not be started after it.
    for (std::size_t i = 5; i < voices.size(); ++i) {
        EXPECT_TRUE(requestPaths(voices[i]).empty()) << voices[i];
    }
}

TEST_F(ModelHubSubfolderDownloadTest, SkippedFoldersAreNotListedAndEmptyFilesNeedNoRequest) {
    publishFile(Repo::diarizer, "bundle/config.json", "{}");
    publishFile(Repo::diarizer, "bundle/empty.txt", "");
    publishFile(Repo::diarizer, "bundle/skipped/big.bin", "never fetched");
    publishFile(Repo::diarizer, "outside.json", "{}");
    const auto target = home / "bundle-target";
    sonavex::tests::ModelHubFixture::ProgressLog progress;

    // The filter receives the folder's path from the top of the repository, including "bundle",
    // not a path relative to the folder being downloaded.
    ModelHub::download(Repo::diarizer, "bundle", target, {}, progress.handler(),
                       [](const std::string& path) { return path == "bundle/skipped"; });

    EXPECT_EQ(platform::files::readContents(target / "bundle/config.json"), "{}");
    EXPECT_EQ(platform::files::fileSize(target / "bundle/empty.txt"), 0);
    EXPECT_FALSE(fs::exists(target / "bundle/skipped"));
    EXPECT_FALSE(fs::exists(target / "outside.json"));
    // Looks at all request paths, so it rules out a listing of the skipped folder as well as a
    // fetch from it.
    EXPECT_TRUE(requestPaths("skipped").empty());
    EXPECT_TRUE(requestPaths("empty.txt").empty());
    // The revision marker goes inside the downloaded folder, so the target itself stays unmarked
    // and can hold other folders too.
    EXPECT_EQ(platform::files::readContents(target / "bundle/.sonavex-revision"),
              std::string(sonavex::revision(Repo::diarizer)) + "\n");
    EXPECT_FALSE(fs::exists(target / ".sonavex-revision"));
    // No loading step follows this kind of download, so it ends at 1.0 rather than 0.5. The empty
    // file counts as one of the two.
    EXPECT_EQ(progress.values.back(),
              (sonavex::DownloadProgress{1.0, sonavex::DownloadPhase::downloading(2, 2)}));
}

TEST_F(ModelHubSubfolderDownloadTest, OfflineModeAndEscapingFoldersAreRefusedWithoutARequest) {
    publishVoices(1);
    ModelHub::setOfflineMode(true);
    try {
        ModelHub::download(Repo::kokoro, "voices", home / "target");
        ADD_FAILURE() << "downloaded while offline";
    } catch (const DownloadError& error) {
        EXPECT_STREQ(error.what(), "Sonavex offline mode: download(kokoro/voices) blocked");
    }
    // Offline mode must be off again, or it could be the cause of the refusals below instead of
    // the folder names.
    ModelHub::setOfflineMode(false);
    for (const char* folder : {"../voices", "/voices", "voices/..", "a\\b"}) {
        EXPECT_THROW(ModelHub::download(Repo::kokoro, folder, home / "target"), platform::Error)
            << folder;
    }
    EXPECT_TRUE(hub.requests().empty());
    // Neither the offline call nor the refused names may leave a target folder behind.
    EXPECT_FALSE(fs::exists(home / "target"));
}
