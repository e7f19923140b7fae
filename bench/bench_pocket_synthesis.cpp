// Pocket synthesis's own costs around models that cost nothing (each hands back outputs made
// once, or its own inputs), each against its peer from the same run:
// - the frame loop: the time between consecutive frames of a chunk as a share of the frame's
//   80 ms (aim: under 0.1%), and the allocations between them, the same in the tenth minute of
//   a ten-minute text as in the first (the count is process-wide, so a log line delivered
//   meanwhile on another thread adds to it);
// - one chunk's fresh cache and its prefill (a cloned voice of 125 frames and 50 text tokens)
//   on the 6- and 24-layer packs, as a share of the audio such a chunk speaks, about 14 s
//   (50 English tokens are some 38 words, at 160 words a minute) (aim: under 1%);
// - ten minutes of text through synthesize: the peak memory above the returned samples and WAV
//   bytes, in caches of the 6-layer pack (aim: under two), and the de-esser's time as a share of
//   the ten minutes it filters (aim: under 0.05%);
// - a whole text through synthesize, in two variants: each chunk's speech ending at its first
//   step (three frames a chunk), so that the call's own work over the text shows, and each
//   chunk decoding the whole of its estimate, as a user's request does (every frame through the
//   loop, the join and the WAV bytes): the wall time per kilobyte of text, with the process's
//   user and system CPU time per kilobyte apart, at 1, 10 and 100 kB, each against the same at
//   10 kB measured in the same round (aim: within 1.3 times, a call that grows as its text
//   does).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "FreePocketPack.h"
#include "PeakMemory.h"
#include "ProcessCpuClock.h"
#include "RoundSpread.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsConditioning.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsDeEsser.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsStreamingSynthesis.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSynthesisContext.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsWholeTextSynthesis.h"
#include "TestSupport/ScriptedParakeetModels.h"

namespace {

namespace ml = platform::ml;
namespace pocket = sonavex::PocketTtsSynthesizer;
using bench::pocket::Clock;
using bench::pocket::FrameMarks;
using bench::pocket::freeConditioner;
using bench::pocket::FreePack;
using sonavex::PocketTtsLanguage;

constexpr double frameSeconds = 0.08;
constexpr double tenMinutes = 600.0;
constexpr std::int64_t tenMinutesOfFrames = 7500;
constexpr std::int64_t firstMinuteEnd = 750;
constexpr std::int64_t tenthMinuteStart = 6750;
// A unified cache layer: [2, 1, 512, 16, 64] float32.
constexpr double cacheLayerBytes = 2.0 * 512 * 1024 * 4;
constexpr double chunkAudioSeconds = 14.0;

// Sentences of five words, packed into chunks that each decode their estimate (the models never
// signal end of speech): some ten minutes of frames.
std::string tenMinutesOfText() {
    std::string text;
    for (int sentence = 0; sentence < 112; ++sentence) {
        text += "A a a a a. ";
    }
    return text;
}

void BM_FrameLoopShareOfFrame(benchmark::State& state) {
    FreePack pack;
    const std::string text = tenMinutesOfText();
    std::vector<double> firstMinutePercent, tenthMinutePercent;
    std::vector<double> firstMinuteAllocations, tenthMinuteAllocations;
    for (auto _ : state) {
        const sonavex::PocketTtsSynthesizer::Context::ScopedModelStore binding(*pack.store);
        std::vector<std::int64_t> frameIndices;
        frameIndices.reserve(20000);
        {
            auto stream = pocket::synthesizeStreaming(text, pack.store->voiceData("alba"), 0.7F, 1,
                                                      50, PocketTtsLanguage::english);
            while (auto frame = stream.next()) {
                frameIndices.push_back(frame->frameIndex);
            }
        }
        const FrameMarks& marks = *pack.marks;
        for (std::size_t k = 1; k < frameIndices.size() && k < marks.times.size(); ++k) {
            // The first frame of a chunk follows its prefill.
            if (frameIndices[k] == 0) {
                continue;
            }
            const double percent =
                std::chrono::duration<double>(marks.times[k] - marks.times[k - 1]).count() /
                frameSeconds * 100.0;
            const auto made = static_cast<double>(marks.allocations[k] - marks.allocations[k - 1]);
            if (static_cast<std::int64_t>(k) < firstMinuteEnd) {
                firstMinutePercent.push_back(percent);
                firstMinuteAllocations.push_back(made);
            } else if (static_cast<std::int64_t>(k) >= tenthMinuteStart &&
                       static_cast<std::int64_t>(k) < tenMinutesOfFrames) {
                tenthMinutePercent.push_back(percent);
                tenthMinuteAllocations.push_back(made);
            }
        }
    }
    bench::reportSpread(state, "first_minute_percent_of_80ms", firstMinutePercent);
    bench::reportSpread(state, "tenth_minute_percent_of_80ms", tenthMinutePercent);
    bench::reportSpread(state, "first_minute_allocations", firstMinuteAllocations);
    bench::reportSpread(state, "tenth_minute_allocations", tenthMinuteAllocations);
}
BENCHMARK(BM_FrameLoopShareOfFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ChunkPrefillShareOfChunkAudio(benchmark::State& state) {
    const auto layers = state.range(0);
    testsupport::TemporaryDirectory folder;
    const auto model = testsupport::parakeet::loadProgrammaticModel(
        folder.path(), "bench-free-prefill", freeConditioner(layers));
    const auto keys = sonavex::PocketTtsLayerKeys::discover(
        model->description(), sonavex::PocketTtsLayerKeys::ModelKind::cond, layers, "cond_prefill");
    const sonavex::PocketTtsVoiceData voice{std::vector<float>(125 * 1024, 0.1F), 125, {}};
    const std::vector<std::vector<float>> text(50, std::vector<float>(1024, 0.2F));
    const std::optional<std::vector<float>> bosBeforeVoice(std::vector<float>(1024, 0.3F));
    std::vector<double> percent;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto cache = pocket::prefillKVCache(voice, text, bosBeforeVoice, *model, keys,
                                            {model.get(), &keys, true});
        benchmark::DoNotOptimize(cache);
        percent.push_back(bench::secondsSince(start) / chunkAudioSeconds * 100.0);
    }
    bench::reportSpread(state, "percent_of_chunk_audio", percent);
}
BENCHMARK(BM_ChunkPrefillShareOfChunkAudio)
    ->Arg(6)
    ->Arg(24)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

void BM_TenMinutesThroughSynthesize(benchmark::State& state) {
    FreePack pack;
    const std::string text = tenMinutesOfText();
    std::vector<double> peakInCaches;
    std::vector<double> deEsserPercent;
    for (auto _ : state) {
        const sonavex::PocketTtsSynthesizer::Context::ScopedModelStore binding(*pack.store);
        bench::resetPeakResidentMemory();
        const double before = bench::peakResidentMegabytes();
        const auto result =
            pocket::synthesize(text, "alba", 0.7F, 1, false, 50, PocketTtsLanguage::english);
        const double peak = bench::peakResidentMegabytes();
        const double kept =
            static_cast<double>(result.samples.size() * sizeof(float) + result.audio.size()) /
            (1024.0 * 1024.0);
        peakInCaches.push_back((peak - before - kept) * 1024.0 * 1024.0 / (6 * cacheLayerBytes));
        state.counters["minutes"] = static_cast<double>(result.samples.size()) / 24000.0 / 60.0;

        std::vector<float> samples = result.samples;
        const auto start = Clock::now();
        pocket::deEss(samples);
        benchmark::DoNotOptimize(samples.data());
        deEsserPercent.push_back(bench::secondsSince(start) /
                                 (static_cast<double>(samples.size()) / 24000.0) * 100.0);
    }
    bench::reportSpread(state, "peak_above_result_in_caches", peakInCaches);
    bench::reportSpread(state, "deesser_percent_of_audio", deEsserPercent);
}
BENCHMARK(BM_TenMinutesThroughSynthesize)->Unit(benchmark::kMillisecond)->Iterations(3);

// Five-word sentences until the text holds `bytes`.
std::string sentencesOf(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 11);
    while (text.size() < bytes) {
        text += "A a a a a. ";
    }
    return text;
}

// One call's cost per kilobyte of its text, in milliseconds.
struct PerKilobyte {
    double wall = 0;
    double user = 0;
    double system = 0;
};

PerKilobyte speakPerKilobyte(const std::string& text, std::int64_t kilobytes, double& minutes) {
    const auto cpuStart = bench::ProcessCpuTimes::now();
    const auto start = Clock::now();
    const auto result =
        pocket::synthesize(text, "alba", 0.7F, 1, false, 50, PocketTtsLanguage::english);
    const double wall = bench::secondsSince(start);
    const auto cpu = bench::ProcessCpuTimes::now() - cpuStart;
    benchmark::DoNotOptimize(result.samples.data());
    minutes = static_cast<double>(result.samples.size()) / 24000.0 / 60.0;
    const auto perKilobyte = [&](double seconds) {
        return seconds * 1000.0 / static_cast<double>(kilobytes);
    };
    return {perKilobyte(wall), perKilobyte(cpu.user), perKilobyte(cpu.system)};
}

// Arguments: the text's kilobytes, and whether each chunk's speech ends at its first step (1)
// or decodes its whole estimate (0). Each round speaks its peer of 10 kB first.
void BM_WholeTextTimePerKilobyte(benchmark::State& state) {
    constexpr std::int64_t peerKilobytes = 10;
    const std::int64_t kilobytes = state.range(0);
    const bool firstStepOnly = state.range(1) == 1;
    FreePack pack(firstStepOnly ? std::optional<std::int64_t>(1) : std::nullopt);
    const std::string peer = sentencesOf(peerKilobytes * 1000);
    const std::string text = sentencesOf(static_cast<std::size_t>(kilobytes) * 1000);
    std::vector<double> peerPerKilobyte, wall, user, system, ratios;
    double minutes = 0;
    for (auto _ : state) {
        const sonavex::PocketTtsSynthesizer::Context::ScopedModelStore binding(*pack.store);
        double peerMinutes = 0;
        peerPerKilobyte.push_back(speakPerKilobyte(peer, peerKilobytes, peerMinutes).wall);
        const auto measured = speakPerKilobyte(text, kilobytes, minutes);
        wall.push_back(measured.wall);
        user.push_back(measured.user);
        system.push_back(measured.system);
        ratios.push_back(measured.wall / peerPerKilobyte.back());
    }
    state.counters["minutes"] = minutes;
    bench::reportSpread(state, "ms_per_kb_at_10kb", peerPerKilobyte);
    bench::reportSpread(state, "ms_per_kb", wall);
    bench::reportSpread(state, "user_ms_per_kb", user);
    bench::reportSpread(state, "system_ms_per_kb", system);
    bench::reportSpread(state, "per_kb_x_10kb", ratios);
}
BENCHMARK(BM_WholeTextTimePerKilobyte)
    ->ArgNames({"kb", "first_step_only"})
    ->Args({1, 1})
    ->Args({10, 1})
    ->Args({100, 1})
    ->Args({1000, 1})
    ->Args({1, 0})
    ->Args({10, 0})
    ->Args({100, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
