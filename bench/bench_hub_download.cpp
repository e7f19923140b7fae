// Streaming a large model file from the loopback hub to disk through the engine's file
// downloader, against the curl command-line tool fetching the same file in the same run. Both
// sides run as whole processes that write a fresh file: this program starts itself again in
// its "--download URL FILE" mode for our side, so process start, library loading and the
// shutdown of the download machinery count for us as they do for curl. The downloader should
// reach at least 0.95 of curl's throughput: the transfer itself is libcurl's, so anything
// slower is overhead of ours (buffer sizes, the write path, callbacks, start and exit).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Files/FileHandle.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Net/URL.h"
#include "Sonavex/Shared/Download/FileDownloader.h"
#include "Sonavex/Shared/Download/HFClient.h"
#include "TestSupport/LoopbackHub.h"
#include "TestSupport/TemporaryDirectory.h"

#include "ChildProcess.h"
#include "RoundSpread.h"

extern char** environ;

namespace {

constexpr std::size_t kFileSize = 256u * 1024 * 1024;
constexpr std::string_view kRepo = "bench/model";
constexpr std::string_view kFile = "weights.bin";
constexpr std::string_view kDownloadMode = "--download";

// Fetches `url` into `destination` the way the engine fetches every model file.
void downloadWithFileDownloader(const std::string& url, const std::filesystem::path& destination) {
    const auto request =
        sonavex::HFClient::authorizedRequest(*platform::net::URL::parse(url), 1800);
    sonavex::FileDownloader::download(request, std::string(kFile),
                                      static_cast<std::int64_t>(kFileSize), destination, {}, 1, 1.0,
                                      sonavex::DownloadConfig{}, std::nullopt);
}

// Runs a download command and checks the file it wrote, which then goes again.
bench::ChildRun runDownload(const std::vector<std::string>& command,
                            const std::filesystem::path& destination) {
    const auto run = bench::runChild(command);
    if (platform::files::fileSize(destination) != static_cast<std::int64_t>(kFileSize)) {
        throw std::runtime_error("incomplete download");
    }
    platform::files::removeItem(destination);
    return run;
}

void BM_HubDownloadAgainstCurl(benchmark::State& state, const std::string* program) {
    testsupport::TemporaryDirectory folder;
    {
        const auto path = folder / "hub" / kRepo / kFile;
        platform::files::createDirectory(path.parent_path());
        platform::files::createFile(path);
        auto file = platform::files::FileHandle::forWriting(path);
        std::string block(1 << 20, '\0');
        for (std::size_t written = 0; written < kFileSize; written += block.size()) {
            block[0] = static_cast<char>(written >> 20);
            file.write(block);
        }
    }
    testsupport::LoopbackHub hub(folder / "hub");
    const std::string url = hub.url(testsupport::LoopbackHub::resolvePath(kRepo, "main", kFile));
    const auto oursFile = folder / "ours.bin";
    const auto curlFile = folder / "curl.bin";
    const auto ourSide = [&] {
        return runDownload({*program, std::string(kDownloadMode), url, oursFile.string()},
                           oursFile);
    };
    const auto curlSide = [&] {
        return runDownload({"curl", "-s", "-o", curlFile.string(), url}, curlFile);
    };

    bench::ChildRun ours;
    bench::ChildRun curl;
    std::vector<double> pairRatios;
    bool oursFirst = true;
    for (auto _ : state) {
        // Taking turns at going first keeps warm caches from favouring either side.
        bench::ChildRun oursNow;
        bench::ChildRun curlNow;
        if (oursFirst) {
            oursNow = ourSide();
            curlNow = curlSide();
        } else {
            curlNow = curlSide();
            oursNow = ourSide();
        }
        oursFirst = !oursFirst;
        ours.wallSeconds += oursNow.wallSeconds;
        ours.cpuSeconds += oursNow.cpuSeconds;
        curl.wallSeconds += curlNow.wallSeconds;
        curl.cpuSeconds += curlNow.cpuSeconds;
        pairRatios.push_back(curlNow.wallSeconds / oursNow.wallSeconds);
        state.SetIterationTime(oursNow.wallSeconds);
    }
    const double runs = static_cast<double>(state.iterations());
    const double mebibytes = static_cast<double>(kFileSize) / (1024 * 1024) * runs;
    state.counters["ours_MiB_per_s"] = mebibytes / ours.wallSeconds;
    state.counters["curl_MiB_per_s"] = mebibytes / curl.wallSeconds;
    state.counters["ours_cpu_s"] = ours.cpuSeconds / runs;
    state.counters["curl_cpu_s"] = curl.cpuSeconds / runs;
    // Throughput over all runs, and the middle of the run-by-run ratios, which a single
    // disturbed run cannot move.
    state.counters["ratio_to_curl"] = curl.wallSeconds / ours.wallSeconds;
    state.counters["median_pair_ratio"] = bench::median(pairRatios);
    state.SetBytesProcessed(static_cast<std::int64_t>(kFileSize) * state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && argv[1] == kDownloadMode) {
        try {
            downloadWithFileDownloader(argv[2], argv[3]);
            return 0;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "download failed: %s\n", error.what());
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    // This very program, started again, is our side of the comparison.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    benchmark::RegisterBenchmark("BM_HubDownloadAgainstCurl", BM_HubDownloadAgainstCurl, &program)
        ->UseManualTime()
        ->Iterations(8)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
