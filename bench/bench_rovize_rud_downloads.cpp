// The warm paths of the Kokoro downloads, which run before every model load.
//
// v3: `ensure` over a complete folder of about 200 MB hashes every file once, mapped rather than
// copied; its peer in the same run is hashing the same files' bytes once with SHA256. Aim: at
// most 1.3 times the peer, no request to the hub, and no allocation near a file's size (the
// largest single allocation is reported; 16 MB is the ceiling).
//
// Legacy: `ensureModels` over a complete English pack of seven stage bundles with 1 MB model
// programs runs the cache migration's detection and existence tests only. Aim: under 5 ms, no
// request.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Crypto/Digest.h"
#include "Platform/Files/FileManager.h"
#include "Platform/System/MappedFile.h"
#include "Sonavex/ModelNames/ModelNamesKokoro.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudResourceDownloader.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3Assets.h"
#include "TestSupport/LoopbackHub.h"
#include "TestSupport/TemporaryDirectory.h"

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "RoundSpread.h"

namespace {

namespace fs = std::filesystem;
namespace v3 = sonavex::RovizeRudV3Assets;
using Clock = std::chrono::steady_clock;

// Bytes that differ from block to block, written in 1 MB blocks.
void writeFileOfSize(const fs::path& file, std::size_t size, char seed) {
    // The buffer stays zero except for the first byte of each 4096-byte block. That byte wraps
    // after 256 blocks, so seed 0 gives 0, 1, ... 255 and then 0 again at 1 MiB. A different seed
    // shifts the sequence, which keeps files of equal size from being identical.
    std::string bytes(size, '\0');
    for (std::size_t offset = 0; offset < size; offset += 4096) {
        bytes[offset] = static_cast<char>(seed + offset / 4096);
    }
    platform::files::createDirectory(file.parent_path(), true);
    platform::files::writeAtomically(file, bytes);
}

// Both the expected digests and the timed peer come from here. The view points into the mapping,
// so `mapped` has to stay alive until hashHex returns.
std::string sha256Of(const fs::path& file) {
    const auto mapped = platform::system::MappedFile::map(file);
    const auto bytes = mapped.bytes();
    return platform::crypto::SHA256::hashHex(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string voiceFile() {
    std::string bytes(522240, '\0');
    // Sets the third byte in each group of four, so none of the 130,560 groups in the 522,240
    // bytes is all zero.
    for (std::size_t offset = 0; offset < bytes.size(); offset += 4) {
        bytes[offset + 2] = 0x20;  // 2^-62: small, finite
    }
    return bytes;
}

// A complete, installed English v3 folder below `models`, with its manifest, cached base index
// and pins; returns the files to hash.
std::vector<fs::path> installCompleteRelease(const fs::path& models, const fs::path& root,
                                             std::optional<v3::ScopedPins>& pins) {
    std::vector<fs::path> files;
    platform::json::Value manifestFiles = platform::json::Value::array();
    // The file must be written before its entry is built, because the digest is taken from the
    // bytes on disk. The seed is the number of files so far, read before the push: the first file
    // gets 0, the second 1, and the base files below carry the count on.
    const auto addRelease = [&](const std::string& path, std::size_t size) {
        writeFileOfSize(root / path, size, static_cast<char>(files.size()));
        files.push_back(root / path);
        manifestFiles.push_back(
            {{"path", path}, {"bytes", size}, {"sha256", sha256Of(root / path)}});
    };
    for (const char* package :
         {"fast/KokoroAlbert_32", "fast/KokoroAlbert_64", "fast/KokoroSourceGenerator",
          "decoder/KokoroDecoderPre_120", "decoder/KokoroDecoderPre_200"}) {
        addRelease(std::string(package) + ".mlpackage/Manifest.json", 700);
        addRelease(std::string(package) + ".mlpackage/Data/com.apple.CoreML/model.mlmodel", 200000);
        // Five weights of 36 MiB make 180 MiB, so they dominate the hashing time on both sides of
        // the ratio.
        addRelease(std::string(package) + ".mlpackage/Data/com.apple.CoreML/weights/weight.bin",
                   36u << 20);
    }
    addRelease("fast/native-source.json", 2000);

    std::vector<v3::TreeFile> index;
    for (const auto& model : v3::originalBaseModels()) {
        const auto prefix = v3::basePackagePrefix(model, "ANE");
        // The two bundle layouts hold different files, so the suffix of the prefix decides which
        // three names are written.
        const bool compiled = prefix.ends_with(".mlmodelc/");
        for (const char* name :
             compiled
                 ? std::vector<const char*>{"coremldata.bin", "model.mil", "weights/weight.bin"}
                 : std::vector<const char*>{"Manifest.json", "Data/com.apple.CoreML/model.mlmodel",
                                            "Data/com.apple.CoreML/weights/weight.bin"}) {
            const std::string path = prefix + name;
            // The index keeps the repository path, while the local copy drops its first four
            // characters, the length of "ANE/". For example, "ANE/X.mlmodelc/model.mil" is stored
            // as base/X.mlmodelc/model.mil. A folder name of another length would need another
            // offset.
            const fs::path local = root / "base" / path.substr(4);
            writeFileOfSize(local, std::string(name).ends_with("weight.bin") ? 3u << 20 : 5000,
                            static_cast<char>(files.size()));
            files.push_back(local);
            // Size and digest are read back from the local file, so the index agrees with the
            // disk. Base files are recorded only here, not in the manifest, yet they still join
            // the list that the peer hashes.
            index.push_back({"file", path, static_cast<std::int64_t>(fs::file_size(local)),
                             std::nullopt, v3::TreeFile::LFS{sha256Of(local)}});
        }
    }
    platform::files::writeAtomically(root / "base-index-v3.json", v3::encodeTreeFiles(index));

    // Two braces and 1,414 spaces make the 1,416 bytes pinned below; change the length in both
    // places.
    const std::string vocab = "{" + std::string(1414, ' ') + "}";
    platform::files::writeAtomically(root / "vocab.json", vocab);
    // The vocabulary and the voice are not added to `files`, so the peer does not hash them. At
    // about 0.5 MB together they hardly move the ratio.
    platform::files::createDirectory(root / "voices", true);
    platform::files::writeAtomically(root / "voices/af_heart.bin", voiceFile());

    const std::string revision(40, 'b');
    const platform::json::Value manifest{{"schema_version", 1},
                                         {"language", "en"},
                                         {"base",
                                          {{"repo_id", "Brintel/kokoro-82m-coreml"},
                                           {"revision", revision},
                                           {"directory", "ANE"},
                                           {"models", v3::originalBaseModels()}}},
                                         {"files", manifestFiles}};
    // Dumped once, so that the file on disk and the pinned digest come from the same string.
    const std::string manifestBytes = manifest.dump();
    platform::files::writeAtomically(root / "manifest.json", manifestBytes);
    const auto manifestDigest = platform::crypto::SHA256::hashHex(manifestBytes);
    // The pins go into the caller's optional and so outlive this function. `revision` must match
    // the one in the manifest. The other two languages reuse the English digest, as only the
    // English variant is run.
    pins.emplace(v3::Pins{.v3Revision = std::string(40, 'a'),
                          .baseRevision = revision,
                          .englishManifestSHA256 = manifestDigest,
                          .mandarinManifestSHA256 = manifestDigest,
                          .japaneseManifestSHA256 = manifestDigest,
                          .englishVocabBytes = 1416,
                          .englishVocabSHA256 = platform::crypto::SHA256::hashHex(vocab)});
    // Checked after the pins are set. It stops the run if the caller's hand-built root differs
    // from the folder the library computes, since `ensure` would then look elsewhere.
    if (v3::cacheDirectory(sonavex::RovizeRudVariant::english, models) != root) {
        throw std::runtime_error("the release lies outside the cache folder");
    }
    return files;
}

void BM_WarmV3EnsureAgainstHashingOnce(benchmark::State& state) {
    testsupport::TemporaryDirectory folder;
    // Declared after the folder, so it is destroyed first.
    testsupport::LoopbackHub hub(folder / "hub");
    ::setenv("REGISTRY_URL", hub.baseURL().c_str(), 1);
    const fs::path models = folder / "models";
    // The forty 'a' characters must equal the pinned v3Revision, or the check at the end of the
    // installation throws.
    const fs::path root = models / "kokoro-82m-coreml/ANE-v3" / std::string(40, 'a') / "en";
    std::optional<v3::ScopedPins> pins;
    const auto files = installCompleteRelease(models, root, pins);

    std::vector<double> ratios;
    std::vector<double> largestMegabytes;
    for (auto _ : state) {
        // The peer is timed afresh in each iteration, so each ratio compares two neighbouring runs
        // under similar load.
        auto start = Clock::now();
        for (const auto& file : files) {
            benchmark::DoNotOptimize(sha256Of(file));
        }
        const double hashing = bench::secondsSince(start);

        // Reset after the peer and right before `ensure`, so that allocations made by setup and
        // hashing do not count.
        bench::largestAllocation = 0;
        start = Clock::now();
        benchmark::DoNotOptimize(v3::ensure(sonavex::RovizeRudVariant::english, models));
        // With 0.10 s of hashing, an `ensure` of 0.12 s gives 1.2, inside the aim of 1.3.
        ratios.push_back(bench::secondsSince(start) / hashing);
        largestMegabytes.push_back(static_cast<double>(bench::largestAllocation) / (1 << 20));
    }
    bench::reportSpread(state, "ensure_over_hashing", ratios);
    bench::reportSpread(state, "largest_allocation_mb", largestMegabytes);
    // Read after the loop, so a request in any iteration shows; the aim is 0.
    state.counters["hub_requests"] = static_cast<double>(hub.requests().size());
}
BENCHMARK(BM_WarmV3EnsureAgainstHashingOnce)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WarmLegacyEnsureModels(benchmark::State& state) {
    testsupport::TemporaryDirectory folder;
    // The hub must exist before its address goes into the environment. The overwrite flag replaces
    // an address left there by the other benchmark.
    testsupport::LoopbackHub hub(folder / "hub");
    ::setenv("REGISTRY_URL", hub.baseURL().c_str(), 1);
    const fs::path models = folder / "models";
    const fs::path pack = models / "kokoro-82m-coreml/ANE";
    // The attribute halfway into each 1 MB program.
    std::string program(1 << 20, ' ');
    // The text is exactly 27 characters long, so the replacement keeps the program at 1 MiB.
    program.replace(program.size() / 2, 27, "[FlexibleShapeInformation =");
    // Bundle names come from the library's own list, so the pack follows any change to it.
    for (const auto& bundle : sonavex::ModelNames::RovizeRud::requiredCoreMLModels()) {
        platform::files::createDirectory(pack / bundle, true);
        platform::files::writeAtomically(pack / bundle / "model.mil", program);
    }
    platform::files::writeAtomically(pack / "vocab.json", "{}");
    // The voice lies directly in the pack here, not in a voices folder as in the v3 layout.
    platform::files::writeAtomically(pack / "af_heart.bin", voiceFile());

    std::vector<double> milliseconds;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(sonavex::RovizeRudResourceDownloader::ensureModels(
            sonavex::RovizeRudVariant::english, models));
        // Seconds become milliseconds, so 0.004 s is recorded as 4, under the aim of 5.
        milliseconds.push_back(bench::secondsSince(start) * 1000);
    }
    bench::reportSpread(state, "ensure_models_ms", milliseconds);
    state.counters["hub_requests"] = static_cast<double>(hub.requests().size());
}
// Each iteration adds one sample, so the spread is taken over 15 calls.
BENCHMARK(BM_WarmLegacyEnsureModels)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
