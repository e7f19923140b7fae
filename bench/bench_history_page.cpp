// The History page over a full history of 2,000 entries, as a search keystroke redraws it.
//
// - a search keystroke: the view's redraw (filtering, the summary, captions for the rows that
//   pass, and the list's layout of their heights) against the view model's filtering alone,
//   its unavoidable peer. Aim: under 150 ms, so typing in the search field keeps up.
//
// Reported: the mean time of each in milliseconds over the iterations of one run, and the
// redraw as a multiple of the filtering. Runs on Qt's offscreen platform; the settings and
// history live in a temporary folder.

#include <QApplication>
#include <QListView>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "ElapsedTime.h"
#include "Platform/Desktop/Workspace/SimulatedFileOpener.h"
#include "Talvoro/HistoryPage.h"
#include "TalvoroTestSupport/PageTestRig.h"
#include "TalvoroViews/HistoryView.h"

namespace {

using Clock = std::chrono::steady_clock;

talvoro::HistoryEntry dictation(int number) {
    talvoro::HistoryEntry entry;
    entry.date = platform::time::Clock::TimePoint(std::chrono::seconds(1'700'000'000 + number));
    entry.text =
        "So the plan for tomorrow is to meet with the team at nine, go over the quarterly "
        "numbers and then send the summary to Oskana before lunch. Number " +
        std::to_string(number) + ".";
    entry.appName = "Mail";
    entry.audioSeconds = 7.25;
    entry.latencyMs = 412;
    return entry;
}

void BM_SearchKeystrokeOnAFullHistory(benchmark::State& state) {
    talvoro::testing::PageTestRig rig;
    talvoro::HistoryStore history(
        {rig.root.path() / "history.json", rig.root.path() / "Recordings"});
    for (int number = 0; number < static_cast<int>(talvoro::HistoryStore::kLimit); ++number) {
        history.add(dictation(number));
    }
    history.drain();
    platform::workspace::SimulatedFileOpener files;
    talvoro::HistoryPage page(rig.controller, history, rig.drafts, files,
                              rig.root.path() / "Recordings");
    talvoro::views::HistoryView view(page, history, rig.drafts);
    view.resize(680, 620);
    view.show();
    QCoreApplication::processEvents();

    double redrawMilliseconds = 0;
    double filterMilliseconds = 0;
    std::size_t shown = 0;
    bool narrow = false;
    for (auto _ : state) {
        // Alternate between a search that most entries pass and one that few do.
        narrow = !narrow;
        rig.drafts.search.set(narrow ? "Number 1" : "number");

        auto start = Clock::now();
        const auto filtered = page.filtered();
        benchmark::DoNotOptimize(filtered.data());
        filterMilliseconds += bench::millisecondsSince(start);

        start = Clock::now();
        view.redraw();
        view.list()->doItemsLayout();
        redrawMilliseconds += bench::millisecondsSince(start);
        shown = static_cast<std::size_t>(view.rowCount());
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["redraw_ms"] = redrawMilliseconds / iterations;
    state.counters["filter_ms"] = filterMilliseconds / iterations;
    state.counters["ratio"] = redrawMilliseconds / filterMilliseconds;
    state.counters["last_rows"] = static_cast<double>(shown);
}

BENCHMARK(BM_SearchKeystrokeOnAFullHistory)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
