// The Chatterbox foundations at the multilingual model's real sizes, each against its floor in
// the same round:
// - floatBuffer of a key cache (30 × 2,097,152 values) against one copy of the same bytes into
//   new memory, as the list it returns is (first touching a few hundred megabytes dominates
//   both on machines whose page faults are slow). Aim: within 2 times for float32, 3 times for
//   float16.
// - seedState of both caches: the peak memory it adds above the outputs and the state (whose
//   pages are touched before the run). Aim: under 64 MB.
// - the vocoder's 4,320,000 normals as a share of the 20 s of audio they drive (aim: under
//   1 %), and against the same count of bare draws.
// - loading the speech table (8,194 × 1,024 floats) against reading the file. Aim: within
//   1.5 times.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "PeakMemory.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/MLState.h"
#include "RoundSpread.h"
#include "Sonavex/TTS/Chatterbox/Assets/SafetensorsFile.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxConstants.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxMLSupport.h"
#include "Sonavex/TTS/Shared/SplitMix64.h"
#include "TestSupport/SafetensorsBytes.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
namespace constants = sonavex::ChatterboxConstants;

// The values one layer holds in one cache, 2,097,152: the product of every dimension in cache()
// after the layer. seedState receives it along with the layer count.
constexpr std::int64_t layerElements =
    2 * constants::kvHeads * constants::maxContext * constants::headDim;

// Filling every byte touches all pages before anything is timed, so reading the cache later causes
// no first-touch faults. The repeated byte 0x3c is an ordinary finite number in either type, about
// 1.06 as float16 and 0.0115 as float32, so no conversion meets NaNs, infinities or subnormals.
std::shared_ptr<MLMultiArray> cache(MLMultiArrayDataType type) {
    auto array = MLMultiArray::make(
        {constants::layerCount, 2, constants::kvHeads, constants::maxContext, constants::headDim},
        type);
    std::memset(array->dataPointer(), 0x3c, array->storageByteCount());
    return array;
}

// The copy moves the array's stored bytes, so its size follows the type: 62,914,560 values are 240
// MB as float32 but 120 MB as float16. The float16 ratio is therefore taken against a copy half as
// large.
void floatBufferAgainstCopy(benchmark::State& state, MLMultiArrayDataType type) {
    const auto keys = cache(type);
    const auto byteCount = keys->storageByteCount();
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        const auto values = sonavex::ChatterboxMLSupport::floatBuffer(*keys);
        benchmark::DoNotOptimize(values.data());
        const double read = bench::secondsSince(start);
        start = Clock::now();
        // Plain new char[] leaves the memory unwritten, so its pages are first touched by the
        // memcpy inside the timed span. A zeroing allocation such as std::make_unique<char[]>
        // would write everything twice and make the floor too slow. The values are still alive
        // here, so the copy cannot reuse their memory.
        const std::unique_ptr<char[]> copy(new char[byteCount]);
        std::memcpy(copy.get(), keys->dataPointer(), byteCount);
        benchmark::DoNotOptimize(copy.get());
        ratios.push_back(read / bench::secondsSince(start));
    }
    bench::reportSpread(state, "floatBuffer_over_copy", ratios);
}

void BM_FloatBufferFloat32(benchmark::State& state) {
    floatBufferAgainstCopy(state, MLMultiArrayDataType::float32);
}
BENCHMARK(BM_FloatBufferFloat32)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FloatBufferFloat16(benchmark::State& state) {
    floatBufferAgainstCopy(state, MLMultiArrayDataType::float16);
}
BENCHMARK(BM_FloatBufferFloat16)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SeedStatePeakMemory(benchmark::State& state) {
    // One key and one value buffer per layer, 60 for 30 layers, each shaped like a single layer of
    // cache().
    std::map<std::string, platform::ml::MLFeatureDescription> descriptions;
    for (std::int64_t layer = 0; layer < constants::layerCount; ++layer) {
        for (const std::string prefix : {"kv_k_", "kv_v_"}) {
            const auto name = prefix + std::to_string(layer);
            descriptions.emplace(
                name, platform::ml::MLFeatureDescription::state(
                          name, MLMultiArrayDataType::float16,
                          {2, constants::kvHeads, constants::maxContext, constants::headDim}));
        }
    }
    platform::ml::MLState seeded(descriptions);
    // Writing each buffer makes its pages resident now; otherwise their first touch inside
    // seedState would count as memory it added.
    for (const auto& name : seeded.stateNames()) {
        const auto buffer = seeded.multiArray(name);
        std::memset(buffer->dataPointer(), 0, buffer->storageByteCount());
    }
    // The sources are float32 and the state float16, so seeding has to convert. A whole cache
    // converted at once would take 120 MB, which the peak would show.
    const auto keys = cache(MLMultiArrayDataType::float32);
    const auto values = cache(MLMultiArrayDataType::float32);
    std::vector<double> added;
    for (auto _ : state) {
        // The reset comes before the baseline is read, so each round measures its own peak.
        // Because a peak is compared and not current use, buffers that seedState frees before
        // returning still count.
        bench::resetPeakResidentMemory();
        const double before = bench::peakResidentMegabytes();
        sonavex::ChatterboxMLSupport::seedState(seeded, *keys, *values, constants::layerCount,
                                                layerElements);
        added.push_back(bench::peakResidentMegabytes() - before);
    }
    bench::reportSpread(state, "added_peak_MB", added);
}
BENCHMARK(BM_SeedStatePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_VocoderNoise(benchmark::State& state) {
    constexpr std::int64_t normals =
        constants::hiftHarmonics * constants::melFrameBucket * constants::samplesPerMelFrame;
    std::vector<float> noise(normals);
    std::vector<double> shares;
    std::vector<double> overDraws;
    for (auto _ : state) {
        // The same seed every round gives the same sequence, so rounds differ only in timing.
        sonavex::SplitMix64 rng(7);
        auto start = Clock::now();
        for (auto& value : noise)
            value = rng.nextNormal();
        benchmark::DoNotOptimize(noise.data());
        const double generating = bench::secondsSince(start);
        start = Clock::now();
        std::uint64_t sink = 0;
        // Two bare draws for each normal, 8,640,000 in all, continuing from where the generator
        // stands. Folding them into sink keeps the loop from being optimized away.
        for (std::int64_t i = 0; i < 2 * normals; ++i)
            sink ^= rng.next();
        benchmark::DoNotOptimize(sink);
        const double drawing = bench::secondsSince(start);
        // Against 20 s of audio, 100 ms of generating is 0.5 %.
        shares.push_back(100.0 * generating / 20.0);
        overDraws.push_back(generating / drawing);
    }
    bench::reportSpread(state, "percent_of_20s", shares);
    bench::reportSpread(state, "normals_over_draws", overDraws);
}
BENCHMARK(BM_VocoderNoise)->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_SpeechTableLoad(benchmark::State& state) {
    const testsupport::TemporaryDirectory folder;
    const auto path = folder / "tables.safetensors";
    // 8,194 × 1,024 floats make about 32 MB of table data, written once before the rounds; both
    // sides then read the same file.
    const std::vector<float> values(constants::outputVocabSize * constants::hiddenSize, 0.25f);
    testsupport::writeSafetensors(path, {{"speech_emb",
                                          "F32",
                                          {constants::outputVocabSize, constants::hiddenSize},
                                          testsupport::float32Bytes(values)}});
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        // The file object is constructed anew each round, so the ratio includes opening the file
        // as well as extracting the table.
        const auto table = sonavex::SafetensorsFile(path).table("speech_emb");
        benchmark::DoNotOptimize(table.values.data());
        const double load = bench::secondsSince(start);
        start = Clock::now();
        const auto bytes = platform::files::readContents(path);
        benchmark::DoNotOptimize(bytes.data());
        ratios.push_back(load / bench::secondsSince(start));
    }
    bench::reportSpread(state, "load_over_read", ratios);
}
BENCHMARK(BM_SpeechTableLoad)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
