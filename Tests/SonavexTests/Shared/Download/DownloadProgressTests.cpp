/*
 * Follows byte counts from downloads to the fractions a progress handler receives.
 * ProgressReporter turns the bytes of one file, added to those finished before it, into a weighted
 * share of the total; ConcurrentProgress sums several files in flight and keeps the reported
 * fraction from falling. A Recorder stands at the end of the path and collects what is reported,
 * so the tests can compare values and phases.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Sonavex/Shared/Download/ConcurrentProgress.h"
#include "Sonavex/Shared/Download/ProgressReporter.h"

namespace {

using sonavex::ConcurrentProgress;
using sonavex::DownloadPhase;
using sonavex::DownloadProgress;
using sonavex::ProgressReporter;

// The reporter's handler points back at this object, so a Recorder must outlive the reporters and
// callbacks made from it.
struct Recorder {
    std::vector<DownloadProgress> values;
    ProgressReporter reporter(double weight) {
        return {[this](const DownloadProgress& progress) { values.push_back(progress); }, weight};
    }
};

TEST(ProgressReporterTest, LiveBytesBecomeTheWeightedShareOfAllBytes) {
    Recorder recorder;
    const auto callback = recorder.reporter(0.5).liveBytesCallback(400, 1000, 2, 5);
    ASSERT_TRUE(callback);
    // (400 + 100) / 1000 * 0.5 = 0.25. The file's own expected size, 999 here, plays no part.
    callback(100, 999);
    // 2400 of 1000 bytes is held at the whole, so the report stops at the weight, 0.5.
    callback(2000, -1);
    EXPECT_EQ(recorder.values, (std::vector<DownloadProgress>{
                                   {0.25, DownloadPhase::downloading(2, 5)},
                                   {0.5, DownloadPhase::downloading(2, 5)},
                               }));
}

TEST(ProgressReporterTest, NoTotalReportsNothingAndNoFilesReportsTheWholeWeight) {
    Recorder recorder;
    // A callback exists even without a total, but calling it reports nothing, as there is no share
    // to compute.
    recorder.reporter(0.5).liveBytesCallback(0, 0, 0, 3)(100, 100);
    EXPECT_TRUE(recorder.values.empty());
    recorder.reporter(0.5).liveBytesCallback(0, 10, 0, 0)(1, 1);
    EXPECT_EQ(recorder.values,
              (std::vector<DownloadProgress>{{0.5, DownloadPhase::downloading(0, 0)}}));
    // Without a handler the callback itself is empty, so it must be tested before it is called.
    EXPECT_FALSE(ProgressReporter{}.liveBytesCallback(0, 10, 0, 1));
}

TEST(ConcurrentProgressTest, FilesInFlightAddUpAndTheFractionNeverGoesBack) {
    Recorder recorder;
    ConcurrentProgress progress(recorder.reporter(0.5), 400, 2);
    const auto first = progress.liveBytesCallback(0);
    const auto second = progress.liveBytesCallback(1);
    first(50, 100);
    // 50 + 150 of 400 bytes is half, times the weight 0.5.
    second(150, 300);
    EXPECT_DOUBLE_EQ(recorder.values.back().fractionCompleted, 0.25);
    // The sum drops to 60 bytes, or 0.075, but the higher fraction already reported stands.
    second(10, 300);  // the second file restarted
    EXPECT_DOUBLE_EQ(recorder.values.back().fractionCompleted, 0.25);
    // Now 100 + 10 bytes make 0.1375, still below 0.25, so only the file count in the phase moves.
    EXPECT_EQ(progress.fileCompleted(0, 100), 1);
    EXPECT_EQ(recorder.values.back(), (DownloadProgress{0.25, DownloadPhase::downloading(1, 2)}));
    EXPECT_EQ(progress.fileCompleted(1, 300), 2);
    EXPECT_EQ(recorder.values.back(), (DownloadProgress{0.5, DownloadPhase::downloading(2, 2)}));
}

TEST(ConcurrentProgressTest, WithoutSizesEachFinishedFileCountsOneShare) {
    Recorder recorder;
    ConcurrentProgress progress(recorder.reporter(1.0), 0, 4);
    progress.liveBytesCallback(0)(500, 500);
    EXPECT_TRUE(recorder.values.empty());
    // Sizes of -1 and 0 do not matter here: with no total, one of four files counts as 0.25.
    progress.fileCompleted(0, -1);
    progress.fileCompleted(3, 0);
    EXPECT_EQ(recorder.values, (std::vector<DownloadProgress>{
                                   {0.25, DownloadPhase::downloading(1, 4)},
                                   {0.5, DownloadPhase::downloading(2, 4)},
                               }));
}

TEST(ConcurrentProgressTest, APresentFileMovesTheFractionLikeAFetchedOne) {
    Recorder recorder;
    ConcurrentProgress progress(recorder.reporter(1.0), 1000, 2);
    progress.fileCompleted(1, 750);
    EXPECT_EQ(recorder.values.back(), (DownloadProgress{0.75, DownloadPhase::downloading(1, 2)}));
}

TEST(ConcurrentProgressTest, NoFilesMeansTheWholeWeightAndNoHandlerMeansNoCallback) {
    Recorder recorder;
    ConcurrentProgress progress(recorder.reporter(0.5), 100, 0);
    progress.fileCompleted(0, 10);
    EXPECT_EQ(recorder.values.back().fractionCompleted, 0.5);
    ConcurrentProgress silent(ProgressReporter{}, 100, 1);
    EXPECT_FALSE(silent.liveBytesCallback(0));
    // Finished files are still counted when nobody listens.
    EXPECT_EQ(silent.fileCompleted(0, 100), 1);
}

}  // namespace
