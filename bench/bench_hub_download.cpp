// Streaming a large model file from the loopback hub to disk through the engine's file
// downloader, against the curl command-line tool fetching the same file in the same run. The
// downloader should reach at least 0.9 of curl's throughput: the transfer itself is libcurl's,
// so anything slower is overhead of ours (allocations per chunk, small buffers, extra copies,
// locking, progress and stall bookkeeping).

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <stdexcept>
#include <string>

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

// Fetches `url` into `destination` the way the engine fetches every model file.
void downloadWithFileDownloader(const std::string& url, const std::filesystem::path& destination) {
    const auto request =
        sonavex::HFClient::authorizedRequest(*platform::net::URL::parse(url), 1800);
    sonavex::FileDownloader::download(request, std::string(kFile),
                                      static_cast<std::int64_t>(kFileSize), destination, {}, 1, 1.0,
                                      sonavex::DownloadConfig{}, std::nullopt);
}

constexpr auto downloadUnderTest = &downloadWithFileDownloader;

void downloadWithCurlTool(const std::string& url, const std::filesystem::path& destination) {
    const std::string output = destination.string();
    const char* arguments[] = {"curl", "-s", "-o", output.c_str(), url.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "curl", nullptr, nullptr, const_cast<char* const*>(arguments),
                     environ) != 0) {
        throw std::runtime_error("cannot start curl");
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("curl failed");
    }
}

double secondsTaken(void (*download)(const std::string&, const std::filesystem::path&),
                    const std::string& url, const std::filesystem::path& destination) {
    const auto start = std::chrono::steady_clock::now();
    download(url, destination);
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    if (platform::files::fileSize(destination) != static_cast<std::int64_t>(kFileSize)) {
        throw std::runtime_error("incomplete download");
    }
    platform::files::removeItem(destination);
    return taken.count();
}

void BM_HubDownloadAgainstCurl(benchmark::State& state) {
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

    double ours = 0;
    double curl = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        // Taking turns at going first keeps warm caches from favouring either side.
        double oursNow = 0;
        if (oursFirst) {
            oursNow = secondsTaken(downloadUnderTest, url, folder / "ours.bin");
            curl += secondsTaken(&downloadWithCurlTool, url, folder / "curl.bin");
        } else {
            curl += secondsTaken(&downloadWithCurlTool, url, folder / "curl.bin");
            oursNow = secondsTaken(downloadUnderTest, url, folder / "ours.bin");
        }
        oursFirst = !oursFirst;
        ours += oursNow;
        state.SetIterationTime(oursNow);
    }
    const double mebibytes =
        static_cast<double>(kFileSize) / (1024 * 1024) * static_cast<double>(state.iterations());
    state.counters["ours_MiB_per_s"] = mebibytes / ours;
    state.counters["curl_MiB_per_s"] = mebibytes / curl;
    state.counters["ratio_to_curl"] = curl / ours;
    state.SetBytesProcessed(static_cast<std::int64_t>(kFileSize) * state.iterations());
}

BENCHMARK(BM_HubDownloadAgainstCurl)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
