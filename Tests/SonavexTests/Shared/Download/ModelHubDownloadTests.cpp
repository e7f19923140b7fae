/*
 * Runs the whole-repository form of ModelHub::download against a local hub and judges it by what
 * it leaves behind: files in the cache folder, request paths, progress values, log lines and the
 * error thrown. A test publishes files for a repository, downloads into models(), then compares
 * cacheFolder() with what was published. Paths containing /resolve/ are file fetches, so counting
 * them separates transfers from the listing request. The refusal tests also check that no request
 * went out or nothing was written, which fixes how early the refusal has to come.
 */
#include <gtest/gtest.h>

#include "Platform/Errors/CocoaError.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "SonavexTestSupport/ModelHubFixture.h"

namespace fs = std::filesystem;
using sonavex::DownloadError;
using sonavex::DownloadPhase;
using sonavex::ModelHub;
using sonavex::Repo;

namespace {

constexpr const char* vadModel = "silero-vad-unified-256ms-v6.2.1.mlmodelc";

class ModelHubDownloadTest : public sonavex::tests::ModelHubFixture {};

}  // namespace

TEST_F(ModelHubDownloadTest, FetchesTheRequiredModelsAndTheirCompanionFilesIntoTheCache) {
    // Five of these files should arrive: the two inside the required model, plus config.json,
    // readme.txt and empty.json. The second model is not required and the .md file is not taken as
    // a companion, so both must stay out.
    publishModel(Repo::vad, vadModel);
    publishModel(Repo::vad, "Other.mlmodelc");
    publishFile(Repo::vad, "config.json", "{}");
    publishFile(Repo::vad, "readme.txt", "read me");
    publishFile(Repo::vad, "notes.md", "not wanted");
    publishFile(Repo::vad, "empty.json", "");
    ProgressLog progress;

    ModelHub::download(Repo::vad, models(), std::nullopt, {}, {}, progress.handler());

    const auto folder = cacheFolder(Repo::vad);
    for (const char* present : {"silero-vad-unified-256ms-v6.2.1.mlmodelc/coremldata.bin",
                                "silero-vad-unified-256ms-v6.2.1.mlmodelc/weights/weight.bin",
                                "config.json", "readme.txt", "empty.json"}) {
        EXPECT_TRUE(fs::exists(folder / present)) << present;
    }
    EXPECT_FALSE(fs::exists(folder / "Other.mlmodelc"));
    EXPECT_FALSE(fs::exists(folder / "notes.md"));
    EXPECT_FALSE(fs::exists(folder / ".sonavex-revision"));
    EXPECT_TRUE(requestPaths("Other.mlmodelc").empty());
    // The empty file exists locally and counts among the five, yet it has to be created without a
    // fetch.
    EXPECT_TRUE(requestPaths("empty.json").empty());

    // front(), back() and begin() + 1 below need two entries, so a shorter list must end the test
    // here.
    ASSERT_GE(progress.values.size(), 2u);
    EXPECT_EQ(progress.values.front(), (sonavex::DownloadProgress{0, DownloadPhase::listing()}));
    // Downloading fills the first half of the scale, so five of five files reads 0.5; the loading
    // tests show compiling taking the rest up to 1.0.
    EXPECT_EQ(progress.values.back(),
              (sonavex::DownloadProgress{0.5, DownloadPhase::downloading(5, 5)}));
    // Equal neighbours pass and a drop fails. The listing entry is left out because it was
    // compared on its own above.
    EXPECT_TRUE(std::is_sorted(
        progress.values.begin() + 1, progress.values.end(),
        [](const auto& a, const auto& b) { return a.fractionCompleted < b.fractionCompleted; }));
    EXPECT_TRUE(logged("Downloading silero-vad from HuggingFace..."));
    EXPECT_TRUE(logged("Found 5 files to download"));
    EXPECT_TRUE(logged("Downloaded 5/5 files"));
    EXPECT_TRUE(logged("Downloaded all required models for silero-vad"));
}

TEST_F(ModelHubDownloadTest, ACompleteCacheCostsOnlyTheListing) {
    publishModel(Repo::vad, vadModel);
    ModelHub::download(Repo::vad, models());
    // Baseline after the first download; the second call may list again but must not raise this
    // count.
    const auto fetched = requestPaths("/resolve/").size();
    ProgressLog progress;

    ModelHub::download(Repo::vad, models(), std::nullopt, {}, {}, progress.handler());

    EXPECT_EQ(requestPaths("/resolve/").size(), fetched);
    // With nothing left to fetch, no downloading phase is reported and progress stops at the
    // listing entry.
    EXPECT_EQ(progress.values,
              (std::vector<sonavex::DownloadProgress>{{0, DownloadPhase::listing()}}));
}

TEST_F(ModelHubDownloadTest, OfflineModeFailsAtOnceWithoutARequest) {
    publishModel(Repo::vad, vadModel);
    ModelHub::setOfflineMode(true);
    try {
        ModelHub::download(Repo::vad, models());
        ADD_FAILURE() << "downloaded while offline";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.errorCase(), DownloadError::Case::networkDisabled);
        EXPECT_STREQ(error.what(), "Sonavex offline mode: download(silero-vad) blocked");
    }
    // The offline check has to come before the listing request, the first log line and the
    // creation of the folder.
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_FALSE(logged("Downloading silero-vad"));
    EXPECT_FALSE(fs::exists(cacheFolder(Repo::vad)));
}

TEST_F(ModelHubDownloadTest, UnderASubPathKeepsItsCompanionsAndFindsPlainFilesAtTheTop) {
    // The LS-EEND entries take the variant as the model's name, below "optimized/ami".
    publishModel(Repo::lseendAmi, "optimized/ami/Wanted.mlmodelc");
    publishModel(Repo::lseendAmi, "optimized/ami/Other.mlmodelc");
    publishFile(Repo::lseendAmi, "optimized/ami/extra/tokenizer.model", "tokens");
    publishFile(Repo::lseendAmi, "optimized/ami/weights.bin", "weights");
    publishFile(Repo::lseendAmi, "optimized/ami/notes.md", "not wanted");
    publishFile(Repo::lseendAmi, "vocab.json", "{}");

    // The variant "Wanted" selects Wanted.mlmodelc under the sub path. vocab.json lies at the top
    // of the repository, outside that sub path, and is found because it is named explicitly.
    ModelHub::download(Repo::lseendAmi, models(), "Wanted", {"vocab.json"});

    const auto folder = cacheFolder(Repo::lseendAmi);
    // The "optimized/ami" prefix is dropped locally: optimized/ami/extra/tokenizer.model ends up
    // as extra/tokenizer.model in this folder.
    EXPECT_EQ(folder, models() / "ls-eend" / "ami");
    for (const char* present :
         {"Wanted.mlmodelc/coremldata.bin", "extra/tokenizer.model", "weights.bin", "vocab.json"}) {
        EXPECT_TRUE(fs::exists(folder / present)) << present;
    }
    EXPECT_FALSE(fs::exists(folder / "Other.mlmodelc"));
    EXPECT_FALSE(fs::exists(folder / "notes.md"));
    EXPECT_TRUE(requestPaths("Other.mlmodelc").empty());
}

TEST_F(ModelHubDownloadTest, ARequiredNameTheHubDoesNotListFailsAfterTheRestArrived) {
    publishModel(Repo::vad, vadModel);
    try {
        // Neither extra name is published. They are passed in reverse order so that the error
        // naming alpha.json shows the report does not simply follow the order of the arguments.
        ModelHub::download(Repo::vad, models(), std::nullopt, {"zeta.json", "alpha.json"});
        ADD_FAILURE() << "a missing name was not reported";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.errorCase(), DownloadError::Case::modelNotFound);
        EXPECT_EQ(error.path(), "alpha.json");
    }
    // The missing name is reported after the transfers, so the model that was listed is already in
    // the cache.
    EXPECT_TRUE(fs::exists(cacheFolder(Repo::vad) / vadModel / "coremldata.bin"));
}

TEST_F(ModelHubDownloadTest, APinnedLegacyFolderKeepsItsMatchingModelsAndIsMarked) {
    const std::string segmentation = "pyannote_segmentation.mlmodelc";
    const std::string embedding = "wespeaker_v2.mlmodelc";
    publishModel(Repo::diarizer, segmentation);
    publishModel(Repo::diarizer, embedding);
    const auto folder = cacheFolder(Repo::diarizer);
    // Builds the old state by hand: both models are copied straight from the served folder and no
    // .sonavex-revision file is written.
    fs::create_directories(folder);
    const auto hubFolder = served / std::string(remotePath(Repo::diarizer));
    fs::copy(hubFolder / segmentation, folder / segmentation, fs::copy_options::recursive);
    fs::copy(hubFolder / embedding, folder / embedding, fs::copy_options::recursive);
    // Nine bytes replace a 4096-byte weight file, so this model no longer matches the listing
    // while the other still does.
    platform::files::writeAtomically(folder / embedding / "weights/weight.bin", "truncated");

    ModelHub::download(Repo::diarizer, models());

    const auto fetched = requestPaths("/resolve/");
    // Counts the fetched paths that contain the model's folder name.
    const auto fetchedFrom = [&](const std::string& model) {
        return std::count_if(fetched.begin(), fetched.end(), [&](const std::string& path) {
            return path.find(model) != std::string::npos;
        });
    };
    EXPECT_EQ(fetchedFrom(segmentation), 0);
    // Two fetches although one file was damaged: coremldata.bin is fetched again along with
    // weights/weight.bin, so a mismatch replaces the model as a whole.
    EXPECT_EQ(fetchedFrom(embedding), 2);
    EXPECT_EQ(platform::files::fileSize(folder / embedding / "weights/weight.bin"), 4096);
    // The marker holds the revision followed by a line feed, and it is written even though one
    // model was kept rather than downloaded.
    EXPECT_EQ(platform::files::readContents(folder / ".sonavex-revision"),
              std::string(sonavex::revision(Repo::diarizer)) + "\n");
}

TEST_F(ModelHubDownloadTest, AListedNameWithABackslashIsRefusedBeforeAnythingIsWritten) {
    publishModel(Repo::vad, vadModel);
    // On POSIX systems a backslash is an ordinary file name character, so the hub can serve this
    // name as a single file.
    publishFile(Repo::vad, "..\\..\\escape.json", "{}");
    try {
        ModelHub::download(Repo::vad, models());
        ADD_FAILURE() << "the listing was accepted";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.errorCase(), DownloadError::Case::invalidResponse);
    }
    // One bad name rejects the whole listing: the model beside it is not fetched and the cache
    // folder is not even created.
    EXPECT_FALSE(fs::exists(cacheFolder(Repo::vad)));
    EXPECT_TRUE(requestPaths("/resolve/").empty());
}

TEST_F(ModelHubDownloadTest, AVariantThatWouldLeaveTheFolderIsRefusedWithoutARequest) {
    // Sortformer takes the variant text as a file name.
    for (const char* variant : {"../../escape.mlmodelc", "/etc/escape.mlmodelc", ""}) {
        // Covers a climb out of the folder, an absolute path and an empty name. The refusal is a
        // platform::Error about the file name, not a DownloadError.
        SCOPED_TRACE(variant);
        try {
            ModelHub::download(Repo::sortformer, models(), variant);
            ADD_FAILURE() << "the variant was accepted";
        } catch (const platform::Error& error) {
            EXPECT_TRUE(
                platform::isCocoaError(error, platform::CocoaErrorCode::fileReadInvalidFileName));
        }
    }
    // Checked once after the loop, so it covers all three variants: the name is judged before the
    // listing is requested.
    EXPECT_TRUE(hub.requests().empty());
}
