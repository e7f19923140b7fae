// Streaming a large model file from the loopback hub to disk through the engine's file
// downloader, against the curl command-line tool fetching the same file in the same run. Both
// sides run as whole processes that write a fresh file: this program starts itself again in
// its "--download URL FILE" mode for our side, so process start, library loading and the
// shutdown of the download machinery count for us as they do for curl. The downloader should
// reach at least 0.95 of curl's throughput: the transfer itself is libcurl's, so anything
// slower is overhead of ours (buffer sizes, the write path, callbacks, start and exit).

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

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

struct ProcessRun {
    double wallSeconds = 0;
    double cpuSeconds = 0;
};

// Starts the program, waits for it and measures it from start to exit.
ProcessRun runProcess(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start " + arguments[0]);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        throw std::runtime_error("lost " + arguments[0]);
    }
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(arguments[0] + " failed");
    }
    const auto seconds = [](const timeval& value) {
        return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
    };
    return {taken.count(), seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// Runs a download command and checks the file it wrote, which then goes again.
ProcessRun runDownload(const std::vector<std::string>& command,
                       const std::filesystem::path& destination) {
    const auto run = runProcess(command);
    if (platform::files::fileSize(destination) != static_cast<std::int64_t>(kFileSize)) {
        throw std::runtime_error("incomplete download");
    }
    platform::files::removeItem(destination);
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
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

    ProcessRun ours;
    ProcessRun curl;
    std::vector<double> pairRatios;
    bool oursFirst = true;
    for (auto _ : state) {
        // Taking turns at going first keeps warm caches from favouring either side.
        ProcessRun oursNow;
        ProcessRun curlNow;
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
    state.counters["median_pair_ratio"] = median(pairRatios);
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
