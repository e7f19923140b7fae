// One hour of speech-like audio transcribed from a WAV file through the disk-backed path, on
// the default pool of four recognizers around models that cost nothing, so that what is
// measured is the long-audio path itself: converting the file into the memory-mapped sample
// file, laying the chunks out, scheduling them, merging and repairing.
//
// The hour is written to a temporary folder at start-up, one second at a time, so that making
// it never holds the hour in memory. The models return at once: the front end hands back
// arrays it keeps, and the joint model emits a token on every fourth frame of a window.
//
// Reported:
// - the whole transcription, with the process's peak resident memory after it (VmHWM, which
//   also counts the program's own setup) and the resident memory before it;
// - the chunk layout (speech end and quiet-point starts), the merging of the chunks' token
//   lists and the seam-gap repair's pass over the merged list (speech threshold included),
//   each timed on its own over the same hour, with its share of the whole transcription.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "Platform/Audio/AudioFileWriter.h"
#include "Platform/Audio/PCMBuffer.h"
#include "Sonavex/ASR/Parakeet/ChunkMerging.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrManager.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ChunkLayoutPlanning.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ChunkProcessor.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/SeamGapRepair.h"
#include "Sonavex/Shared/AudioSourceFactory.h"
#include "Sonavex/Shared/SystemInfo.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

#include "ElapsedTime.h"
#include "FreeFrontEnd.h"
#include "PeakMemory.h"

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

constexpr int sampleRate = 16000;
constexpr std::int64_t hourSamples = std::int64_t{3600} * sampleRate;
constexpr int firstToken = 5;
constexpr int tokenKinds = 7;

// Speech-like: bursts of a 220 Hz tone of 0.48 s, 0.32 s apart, and a pause of 1.6 s every
// 12 s.
float sampleAt(std::int64_t index) {
    const std::int64_t inPhrase = index % (12 * sampleRate);
    if (inPhrase >= 12 * sampleRate - 25600) {
        return 0.0f;
    }
    if (inPhrase % 12800 >= 7680) {
        return 0.0f;
    }
    const double time = static_cast<double>(index) / sampleRate;
    return static_cast<float>(0.2 * std::sin(2 * std::numbers::pi * 220 * time));
}

// The hour as a 16-bit WAV file in a temporary folder, written one second at a time.
struct HourRecording {
    HourRecording() {
        auto writer = platform::audio::AudioFileWriter::createWAV(
            file, {.sampleRate = sampleRate,
                   .channelCount = 1,
                   .encoding = platform::audio::WAVSampleEncoding::pcm16});
        auto second = *platform::audio::PCMBuffer::make(writer.processingFormat(), sampleRate);
        second.setFrameLength(sampleRate);
        for (std::int64_t start = 0; start < hourSamples; start += sampleRate) {
            float* samples = second.floatChannelData(0);
            for (int i = 0; i < sampleRate; ++i) {
                samples[i] = sampleAt(start + i);
            }
            writer.write(second);
        }
        writer.close();
    }

    testsupport::TemporaryDirectory folder;
    std::filesystem::path file = folder / "hour.wav";
};

const HourRecording& hour() {
    static const HourRecording recording;
    return recording;
}

sonavex::TokenVocabulary vocabulary() {
    sonavex::TokenVocabulary pieces;
    for (int id = firstToken; id < firstToken + tokenKinds; ++id) {
        pieces.emplace(id, "\xE2\x96\x81w" + std::to_string(id));
    }
    return pieces;
}

struct FreeRecognizer {
    FreeRecognizer() {
        const auto bundle = freeBundle(folder.path(), 4, firstToken, tokenKinds, vocabulary(),
                                       sonavex::AsrModelVersion::ultra);
        manager = sonavex::AsrManager::make({}, bundle);
    }

    testsupport::TemporaryDirectory folder;
    std::shared_ptr<sonavex::AsrManager> manager;
};

// Seconds of the whole transcription, for the shares of its parts.
double wholeTranscriptionSeconds = 0;

void BM_TranscribeAnHourFromDisk(benchmark::State& state) {
    const auto& recording = hour();
    FreeRecognizer recognizer;
    const double residentBefore =
        bench::megabytes(sonavex::SystemInfo::currentResidentMemoryBytes());
    std::size_t tokens = 0;
    for (auto _ : state) {
        auto decoderState = sonavex::TdtDecoderState::make(2);
        const auto start = Clock::now();
        const auto result = recognizer.manager->transcribe(recording.file, decoderState);
        wholeTranscriptionSeconds = bench::secondsSince(start);
        tokens = result.tokenTimings ? result.tokenTimings->size() : 0;
    }
    state.counters["peak_rss_mb"] =
        bench::megabytes(sonavex::SystemInfo::peakResidentMemoryBytes());
    state.counters["rss_before_mb"] = residentBefore;
    state.counters["tokens"] = static_cast<double>(tokens);
    state.counters["audio_x_realtime"] = 3600.0 / wholeTranscriptionSeconds;
}

// The hour's memory-mapped sample file, made once for the timings of the parts.
struct MappedHour {
    MappedHour()
        : prepared(sonavex::AudioSourceFactory().makeDiskBackedSource(hour().file, sampleRate)) {}
    ~MappedHour() { prepared.source.cleanup(); }

    sonavex::ChunkProcessor processor() const {
        return sonavex::ChunkProcessor::over(prepared.source);
    }

    sonavex::AudioSourceFactory::DiskBackedSource prepared;
};

const MappedHour& mappedHour() {
    static const MappedHour mapped;
    return mapped;
}

void reportShare(benchmark::State& state, double seconds) {
    state.counters["share_of_transcription"] =
        wholeTranscriptionSeconds > 0 ? seconds / wholeTranscriptionSeconds : -1;
}

using Starts = std::vector<sonavex::ChunkProcessor::ChunkStartDecision>;

Starts layOut(const sonavex::ChunkProcessor& processor) {
    using namespace sonavex::ChunkLayoutPlanning;
    const auto layout = chunkLayout(processor, false, sonavex::AsrModelVersion::ultra);
    speechEndSamples(processor);
    return silenceAlignedChunkStarts(processor, layout.chunkSamples, layout.strideSamples, false);
}

void BM_LayOutTheHour(benchmark::State& state) {
    const auto processor = mappedHour().processor();
    double seconds = 0;
    std::size_t chunks = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        chunks = layOut(processor).size();
        seconds = bench::secondsSince(start);
    }
    state.counters["chunks"] = static_cast<double>(chunks);
    reportShare(state, seconds);
}

// What the free joint model gives each chunk: a token on every fourth frame of its window.
std::vector<std::vector<sonavex::ChunkToken>> chunkTokens(const Starts& starts) {
    std::vector<std::vector<sonavex::ChunkToken>> chunks;
    for (const auto& decision : starts) {
        const auto first = static_cast<int>(decision.start / 1280);
        std::vector<sonavex::ChunkToken> tokens;
        for (int frame = 0; frame < windowFrames - 1; frame += 4) {
            tokens.push_back({firstToken + frame / 4 % tokenKinds, first + frame, 0.9f, 1});
        }
        chunks.push_back(std::move(tokens));
    }
    return chunks;
}

std::vector<sonavex::ChunkToken> merged(
    const sonavex::ChunkProcessor& processor,
    const std::vector<std::vector<sonavex::ChunkToken>>& chunks) {
    const auto pieces = vocabulary();
    return sonavex::ChunkMerging::joinedChunks(
        chunks, pieces, sonavex::ChunkMerging::spliceSafeTokenIds(pieces),
        sonavex::ChunkMerging::caseVariantCanonicalIds(pieces), processor.overlapSeconds);
}

void BM_MergeTheHoursChunks(benchmark::State& state) {
    const auto processor = mappedHour().processor();
    const auto chunks = chunkTokens(layOut(processor));
    double seconds = 0;
    std::size_t tokens = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        tokens = merged(processor, chunks).size();
        seconds = bench::secondsSince(start);
    }
    state.counters["tokens"] = static_cast<double>(tokens);
    reportShare(state, seconds);
}

void BM_RepairTheHoursSeams(benchmark::State& state) {
    const auto processor = mappedHour().processor();
    const auto tokens = merged(processor, chunkTokens(layOut(processor)));
    FreeRecognizer recognizer;
    const auto pieces = vocabulary();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto repaired = sonavex::SeamGapRepair::repairSeamGaps(
            processor, tokens, *recognizer.manager, 2, 240000, 1.5,
            sonavex::SeamGapRepair::adaptiveSpeechRmsThreshold(processor),
            sonavex::ChunkMerging::spliceSafeTokenIds(pieces), pieces, std::nullopt);
        seconds = bench::secondsSince(start);
        benchmark::DoNotOptimize(repaired.data());
    }
    reportShare(state, seconds);
}

}  // namespace

BENCHMARK(BM_TranscribeAnHourFromDisk)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_LayOutTheHour)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MergeTheHoursChunks)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RepairTheHoursSeams)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // The hour exists before anything is measured.
    hour();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
