/*
 * Checks the empty start of the form drafts and the summary of the speech models on disk. The
 * summary is tested first as a plain function of sizes, chosen model and freed bytes, then through
 * a refresh, which measures on another thread and publishes through the main queue. The test's own
 * thread plays the main thread: nothing is published until it runs the queue, which settle() does.
 */
#include "Talvoro/FormDrafts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Files/FileManager.h"
#include "TalvoroKit/SpeechModel.h"
#include "TalvoroTests/StoreTestFolders.h"

namespace talvoro {
namespace {

using kit::SpeechModel;

// The empty summary matters beyond the form: settle() takes it to mean that no refresh has
// published yet.
TEST(FormDraftsTest, StartsWithEveryFieldEmpty) {
    FormDrafts drafts(std::make_shared<platform::concurrency::MainQueue>());
    EXPECT_EQ(drafts.newTerm.value(), "");
    EXPECT_EQ(drafts.newSoundsLike.value(), "");
    EXPECT_EQ(drafts.newFrom.value(), "");
    EXPECT_EQ(drafts.newTo.value(), "");
    EXPECT_EQ(drafts.search.value(), "");
    EXPECT_FALSE(drafts.confirmDelete.value());
    EXPECT_EQ(drafts.storageSummary.value(), "");
    EXPECT_FALSE(drafts.hasOtherModels.value());
}

// One row of the table: the input of the two summary functions and what they should return. Sizes
// and the freed count are in bytes, and a model left out of the sizes is measured as 0.
struct SummaryCase {
    const char* name;
    std::map<SpeechModel::Case, std::int64_t> sizes;
    std::optional<SpeechModel> current;
    std::int64_t freed;
    std::string summary;
    bool hasOthers;
};

// Units are decimal: 630'000'000 and 480'000'000 bytes add up to 1.11 GB. The download sentence
// appears when the chosen model is absent. With a chosen model, one different model on disk counts
// as "other"; with none chosen it takes two, so a single one gives false.
TEST(FormDraftsTest, TheStorageSummaryListsWhatIsOnDisk) {
    const SummaryCase cases[] = {
        {"nothing on disk, ultra chosen",
         {},
         SpeechModel::ultra,
         0,
         "No models downloaded yet. Parakeet Ultra will download when selected.",
         false},
        {"nothing on disk, none chosen", {}, std::nullopt, 0, "No models downloaded yet.", false},
        {"only the chosen one",
         {{SpeechModel::ultra, 630'000'000}},
         SpeechModel::ultra,
         0,
         "Downloaded: Parakeet Ultra (630 MB). Total 630 MB.",
         false},
        {"the chosen one and another, in the models' order",
         {{SpeechModel::v2, 480'000'000}, {SpeechModel::ultra, 630'000'000}},
         SpeechModel::ultra,
         0,
         "Downloaded: Parakeet Ultra (630 MB), Parakeet v2 (480 MB). Total 1.11 GB.",
         true},
        {"none chosen, one on disk",
         {{SpeechModel::v3, 1'000}},
         std::nullopt,
         0,
         "Downloaded: Parakeet v3 (1 KB). Total 1 KB.",
         false},
        {"none chosen, two on disk",
         {{SpeechModel::v3, 1'000}, {SpeechModel::v2, 2'000}},
         std::nullopt,
         0,
         "Downloaded: Parakeet v3 (1 KB), Parakeet v2 (2 KB). Total 3 KB.",
         true},
        {"freed, with the chosen model absent",
         {},
         SpeechModel::v3,
         960'000'000,
         "No models downloaded yet. Freed 960 MB. Parakeet v3 will download when selected.",
         false},
        {"freed, chosen one kept",
         {{SpeechModel::v2, 480'000'000}},
         SpeechModel::v2,
         1'110'000'000,
         "Downloaded: Parakeet v2 (480 MB). Total 480 MB. Freed 1.11 GB.",
         false},
        {"a negative freed count adds nothing",
         {{SpeechModel::v2, 5}},
         SpeechModel::v2,
         -7,
         "Downloaded: Parakeet v2 (5 bytes). Total 5 bytes.",
         false},
        {"a negative size counts as absent",
         {{SpeechModel::ultra, -1}},
         SpeechModel::ultra,
         0,
         "No models downloaded yet. Parakeet Ultra will download when selected.",
         false},
        {"another model only",
         {{SpeechModel::v3, 480'000'000}},
         SpeechModel::ultra,
         0,
         "Downloaded: Parakeet v3 (480 MB). Total 480 MB. Parakeet Ultra will download when "
         "selected.",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FormDrafts::ModelSizes sizes;
        // Fills in a size for each model in the order of allCases(), so the order of the map's
        // keys has no effect on the summary.
        for (const SpeechModel model : SpeechModel::allCases()) {
            const auto found = c.sizes.find(model);
            sizes.emplace_back(model, found == c.sizes.end() ? 0 : found->second);
        }
        EXPECT_EQ(FormDrafts::storageSummaryFor(sizes, c.current, c.freed), c.summary);
        EXPECT_EQ(FormDrafts::hasOtherModelsFor(sizes, c.current), c.hasOthers);
    }
}

// Runs the main queue until the refresh has published.
void settle(platform::concurrency::MainQueue& queue, FormDrafts& drafts) {
    // Works for the first refresh of a drafts object. After that the summary is no longer empty
    // and the loop would end at once.
    while (drafts.storageSummary.value().empty()) {
        // A failure here leaves just this function. The calling test goes on and fails at its own
        // checks.
        ASSERT_TRUE(queue.waitForWork());
        queue.runUntilIdle();
    }
}

TEST(FormDraftsTest, RefreshingMeasuresOffTheMainThreadAndPublishesOnIt) {
    auto queue = std::make_shared<platform::concurrency::MainQueue>();
    // The measuring runs on another thread, so the set it fills is guarded.
    std::mutex mutex;
    std::set<std::thread::id> measuredOn;
    FormDrafts drafts(queue, [&](SpeechModel model) -> std::int64_t {
        const std::lock_guard lock(mutex);
        measuredOn.insert(std::this_thread::get_id());
        return model == SpeechModel::v3 ? 2'000'000 : 0;
    });
    std::optional<std::thread::id> publishedOn;
    const auto subscription = drafts.storageSummary.subscribe(
        [&](const std::string&) { publishedOn = std::this_thread::get_id(); });

    drafts.refreshStorage(SpeechModel::ultra, 0);
    // Holds however fast the measuring is, because the result waits in the queue until this thread
    // runs it.
    EXPECT_EQ(drafts.storageSummary.value(), "") << "nothing is published before the hop";
    settle(*queue, drafts);

    EXPECT_EQ(drafts.storageSummary.value(),
              "Downloaded: Parakeet v3 (2 MB). Total 2 MB. Parakeet Ultra will download when "
              "selected.");
    EXPECT_TRUE(drafts.hasOtherModels.value());
    // One identifier means that all models were measured on the same thread. The summary needs all
    // the sizes, so the measuring is over by the time it is read here.
    ASSERT_EQ(measuredOn.size(), 1U);
    EXPECT_NE(*measuredOn.begin(), std::this_thread::get_id());
    EXPECT_EQ(publishedOn, std::this_thread::get_id());
}

// An exception from one measurement must not stop the others or the publishing. If the failed
// model were counted as present, the flag for other models would be true here.
TEST(FormDraftsTest, AnUnreadableFolderCountsAsAbsent) {
    auto queue = std::make_shared<platform::concurrency::MainQueue>();
    FormDrafts drafts(queue, [](SpeechModel model) -> std::int64_t {
        if (model == SpeechModel::ultra) {
            throw std::runtime_error("permission denied");
        }
        return model == SpeechModel::v2 ? 1000 : 0;
    });
    drafts.refreshStorage(SpeechModel::v2, 0);
    settle(*queue, drafts);
    EXPECT_EQ(drafts.storageSummary.value(), "Downloaded: Parakeet v2 (1 KB). Total 1 KB.");
    EXPECT_FALSE(drafts.hasOtherModels.value());
}

TEST(FormDraftsTest, NothingIsPublishedOnceTheDraftsAreGone) {
    auto queue = std::make_shared<platform::concurrency::MainQueue>();
    // Declared outside the block because the measuring may still be running, and counting, after
    // the drafts are gone. It is atomic because another thread increments it.
    std::atomic<int> measured = 0;
    {
        FormDrafts drafts(queue, [&](SpeechModel) -> std::int64_t {
            ++measured;
            return 1;
        });
        drafts.refreshStorage(std::nullopt, 0);
    }
    // Work arrives although the drafts are gone, so the measuring does not depend on their
    // lifetime. The count of three below shows that it was not cut short either.
    ASSERT_TRUE(queue->waitForWork());
    queue->runUntilIdle();  // the hop finds the drafts gone and does nothing
    EXPECT_EQ(measured.load(), 3);
}

TEST(FormDraftsTest, TheDefaultMeasureReadsTheModelFoldersInTheEngineCache) {
    testing::StoreTestFolders folders;
    const auto folder = SpeechModel(SpeechModel::v2).cacheDirectory();
    std::filesystem::create_directories(folder);
    platform::files::createFile(folder / "weights.bin", std::string(10000, 'x'));
    auto queue = std::make_shared<platform::concurrency::MainQueue>();
    // Given no measuring function, so the refresh uses the default one, which has to find the file
    // written above.
    FormDrafts drafts(queue);
    drafts.refreshStorage(SpeechModel::v2, 0);
    settle(*queue, drafts);
    // Checks the beginning alone and leaves the figure in the brackets open.
    EXPECT_TRUE(drafts.storageSummary.value().starts_with("Downloaded: Parakeet v2 ("))
        << drafts.storageSummary.value();
    EXPECT_FALSE(drafts.hasOtherModels.value());
}

}  // namespace
}  // namespace talvoro
