// The unified recognizers around models that cost nothing: the encoder hands back a kept
// output of the window's frames (its valid length set from "mel_length"), the decoder kept
// arrays, and the joint a token every sixth encoder frame. What is measured is each
// recognizer's own pipeline: the window's normalised log-mel, the inputs, the decoding loop,
// the merge and the bookkeeping.
//
// Reported:
// - BM_StreamingWindow (every streaming layout): one window of a running stream as a ratio to
//   the bare log-mel of the same window in the same run and as a share of the window's new
//   audio; allocations of one window at the start of a stream and after ten minutes.
// - BM_StreamingHourWithBoosting (320 ms): an hour in 20 ms buffers with a vocabulary-boosting
//   session over scripted CTC models; the most received audio and the most rescoring audio held
//   at once, in seconds, beside the window (5.92 s) and the segment plus pre-roll (16 s).
// - BM_OfflineHour: an hour transcribed at once, its real-time factor, and the peak resident
//   memory above the recording's own size, in MiB, beside one window's (0.96 MB of samples).
// - BM_FinishLatency (every streaming layout): finish() right after the last full window, in ms
//   and as a share of the layout's latency.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Audio/PCMBuffer.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Platform/System/ProcessMemory.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModels.h"
#include "Sonavex/ASR/Parakeet/Streaming/NemotronMelExtractor.h"
#include "Sonavex/ASR/Parakeet/Streaming/Variants/StreamingModelVariant.h"
#include "Sonavex/ASR/Parakeet/Unified/StreamingUnifiedAsrManager.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedAsrManager.h"
#include "Sonavex/Shared/LogMelFeatures.h"
#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/CtcModelFolders.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "PeakMemory.h"

namespace {

using namespace testsupport::parakeet;
using Clock = std::chrono::steady_clock;
using sonavex::StreamingModelVariant;
using sonavex::UnifiedConfig;

// Length of one encoder frame, used both for the kept encoder output and for the "encoder_step"
// shape the joint declares, so the two agree. The 1024 the joint answers with is a separate
// literal and does not follow this constant.
constexpr int width = 1024;

// Arrays made once and handed out on each prediction, so that the models add as little as they can
// to the times and allocations measured. The model closures hold it by shared pointer and look up
// its members when they are called. Nothing guards it, so two managers must not decode at the same
// time.
struct FreeOutputs {
    std::shared_ptr<MLMultiArray> encoded;
    std::shared_ptr<MLMultiArray> encodedLength;
    std::shared_ptr<MLMultiArray> projection;
    std::shared_ptr<MLMultiArray> hidden;
    std::shared_ptr<MLMultiArray> cell;
    std::shared_ptr<MLMultiArray> token;
    std::shared_ptr<MLMultiArray> probability;
    // True just after the joint has given a token. It lives here and not in a manager, so it
    // carries over from one joint call to the next, whichever recognizer makes them.
    bool emitted = false;
};

// Makes an encoder that declares a mel input of `totalFrames` frames and answers without reading
// the mel values. Eight mel frames become one encoder frame, rounded up: 593 give (593 + 7) / 8 =
// 75. Each call replaces the encoder arrays in `kept`, also for encoders made earlier with the
// same `kept`.
ProgrammaticModel freeEncoder(int totalFrames, std::shared_ptr<FreeOutputs> kept) {
    const int frames = (totalFrames + 7) / 8;
    kept->encoded = scriptedEncoderOutput(width, frames, frames);
    kept->encodedLength = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    return {MLModelDescription::withFeatures(
                {floatArray("mel", {1, 128, totalFrames}), intArray("mel_length", {1})},
                {floatArray("encoder"), intArray("encoder_length", {1})}),
            [kept](const MLFeatureProvider& input, platform::ml::MLState*) {
                const auto melLength =
                    input.featureValue("mel_length")->multiArrayValue()->data<std::int32_t>()[0];
                // The array keeps its full size whatever the input; only this length tells the
                // recognizer how many frames count. It is rounded up as above, so a "mel_length"
                // of 9 gives 2 frames and one of 8 gives 1.
                kept->encodedLength->data<std::int32_t>()[0] = (melLength + 7) / 8;
                return MLFeatureDictionary{
                    {"encoder", MLFeatureValue::fromMultiArray(kept->encoded)},
                    {"encoder_length", MLFeatureValue::fromMultiArray(kept->encodedLength)}};
            }};
}

// Makes a decoder that ignores its inputs and returns the same projection and state arrays on each
// call. The scripted text therefore depends on the joint alone, while the decoding loop still has
// to pass tokens and states in the declared shapes.
ProgrammaticModel freeDecoder(std::shared_ptr<FreeOutputs> kept) {
    const MLShape state = {2, 1, predictionWidth};
    kept->projection = MLMultiArray::make({1, predictionWidth, 1}, MLMultiArrayDataType::float32);
    kept->hidden = MLMultiArray::make(state, MLMultiArrayDataType::float32);
    kept->cell = MLMultiArray::make(state, MLMultiArrayDataType::float32);
    return {MLModelDescription::withFeatures(
                {intArray("targets", {1, 1}), intArray("target_length", {1}),
                 floatArray("h_in", state), floatArray("c_in", state)},
                {floatArray("decoder"), floatArray("h_out", state), floatArray("c_out", state)}),
            [kept](const MLFeatureProvider&, platform::ml::MLState*) {
                return MLFeatureDictionary{
                    {"decoder", MLFeatureValue::fromMultiArray(kept->projection)},
                    {"h_out", MLFeatureValue::fromMultiArray(kept->hidden)},
                    {"c_out", MLFeatureValue::fromMultiArray(kept->cell)}};
            }};
}

// A token every sixth frame of an output, once.
ProgrammaticModel freeJoint(std::shared_ptr<FreeOutputs> kept) {
    kept->token = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    kept->probability = MLMultiArray::make({1}, MLMultiArrayDataType::float32);
    return {MLModelDescription::withFeatures({floatArray("encoder_step", {1, width, 1}),
                                              floatArray("decoder_step", {1, predictionWidth, 1})},
                                             {intArray("token_id"), floatArray("token_prob")}),
            [kept](const MLFeatureProvider& input, platform::ml::MLState*) {
                // The first value of the step is taken as the frame's number, so the encoder
                // output must carry that number there. Arrays filled in another way would change
                // which frames give a token.
                const auto frame = static_cast<int>(
                    input.featureValue("encoder_step")->multiArrayValue()->data<float>()[0]);
                // A transducer loop asks again on the same frame after a token. On frame 6 the
                // first call answers 5 and sets the flag; the second finds it set, answers 1024
                // and clears it, so that the loop can move on and frame 12 can emit again. Without
                // the flag, frame 6 would give a token on each call.
                const bool emits = frame % 6 == 0 && !kept->emitted;
                kept->emitted = emits;
                kept->token->data<std::int32_t>()[0] = emits ? 5 : 1024;
                return MLFeatureDictionary{
                    {"token_id", MLFeatureValue::fromMultiArray(kept->token)},
                    {"token_prob", MLFeatureValue::fromMultiArray(kept->probability)}};
            }};
}

// Registers the model in this process and writes a folder that refers to it by name, so a manager
// can load it by path like a model on disk. The name contains the whole path, which keeps the
// models of one folder apart.
void writeModel(const std::filesystem::path& file, ProgrammaticModel model) {
    const std::string name = "free:" + file.string();
    platform::ml::registerProgrammaticModel(name, std::move(model));
    platform::ml::writeProgrammaticModelFolder(file, name);
}

// One folder with the streaming encoders of every layout and the offline encoder.
struct FreeModels {
    // Fills the folder with what the managers look for when they load, so the file names have to
    // match theirs, including the "_int8" that goes with the precision asked for below.
    FreeModels() {
        for (const auto variant : sonavex::allCases<StreamingModelVariant>()) {
            // Variants that are not unified layouts have no config and get no encoder.
            if (const auto config = sonavex::unifiedConfig(variant)) {
                writeModel(folder.path() / ("parakeet_unified_encoder_streaming_" +
                                            config->contextSuffix() + "_int8.mlmodelc"),
                           freeEncoder(static_cast<int>(config->windowSamples() / 160 + 1), kept));
            }
        }
        // 1501 mel frames are 240,000 samples at 160 a frame, plus one: a 15 s window at 16 kHz.
        // This call comes last, so the shared output ends up with (1501 + 7) / 8 = 188 frames, and
        // the streaming encoders return that array too, under their own shorter lengths. Made
        // before the loop, the offline encoder would answer with a streaming layout's array.
        writeModel(folder / "parakeet_unified_encoder_int8.mlmodelc", freeEncoder(1501, kept));
        writeModel(folder / "parakeet_unified_decoder.mlmodelc", freeDecoder(kept));
        writeModel(folder / "parakeet_unified_joint_decision_single_step.mlmodelc",
                   freeJoint(kept));
        // The one entry is the id the joint emits. The doubled backslash puts a JSON escape into
        // the file, which the parser turns into the mark that begins a word.
        std::ofstream(folder / "vocab.json") << "{\"5\": \"\\u2581hello\"}";
    }

    // Each call gives a manager with a stream of its own, owned by the caller, over the same
    // folder and kept arrays.
    std::unique_ptr<sonavex::StreamingUnifiedAsrManager> streaming(const UnifiedConfig& config) {
        auto manager = std::make_unique<sonavex::StreamingUnifiedAsrManager>(
            std::nullopt, config, sonavex::UnifiedEncoderPrecision::int8);
        manager->loadModels(folder.path());
        return manager;
    }

    testsupport::TemporaryDirectory folder;
    std::shared_ptr<FreeOutputs> kept = std::make_shared<FreeOutputs>();
};

// Built on first use and kept until the process ends, so the benchmarks share one set of models
// and the folder outlasts the managers that load from it.
FreeModels& freeModels() {
    static FreeModels models;
    return models;
}

// The benchmark's argument is the numeric value of a variant. It must name a unified layout,
// because the optional config is dereferenced unchecked; if the enumerators move, the ranges
// registered at the end must move with them.
UnifiedConfig layoutOf(benchmark::State& state) {
    return *sonavex::unifiedConfig(static_cast<StreamingModelVariant>(state.range(0)));
}

// One channel at 16 kHz holding a ramp that repeats every 37 samples, from -0.18 at i = 0 through
// 0 at i = 18 to 0.18 at i = 36. The input is the same in each run and is not silence.
platform::audio::PCMBuffer samplesBuffer(std::size_t samples) {
    std::vector<float> values(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        values[i] = static_cast<float>((i % 37) * 0.01 - 0.18);
    }
    return audiotest::floatBuffer(16000, {values});
}

void BM_StreamingWindow(benchmark::State& state) {
    const UnifiedConfig config = layoutOf(state);
    auto manager = freeModels().streaming(config);
    const auto chunk = samplesBuffer(static_cast<std::size_t>(config.chunkSamples()));
    const auto decodeOne = [&] {
        manager->appendAudio(chunk);
        manager->processBufferedAudio();
    };
    // The look-ahead goes in first. From then on each chunk completes exactly one window, so one
    // decodeOne() is one window.
    manager->appendAudio(samplesBuffer(static_cast<std::size_t>(config.rightSamples())));
    // The first window is left out of the count, since it may carry set-up that later ones do not
    // repeat.
    decodeOne();
    const long before = bench::allocationCount.load();
    decodeOne();
    const long firstAllocations = bench::allocationCount.load() - before;

    double pipeline = 0;
    long iterations = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        decodeOne();
        pipeline += bench::secondsSince(start);
        ++iterations;
    }
    // Ten minutes into the stream.
    const long windowsPerTenMinutes = 600 * 16000 / config.chunkSamples();
    // The timed windows count towards the ten minutes, and this loop adds the rest untimed. With
    // chunks of 5,120 samples that is 9,600,000 / 5,120 = 1,875 windows together.
    for (long w = iterations; w < windowsPerTenMinutes; ++w) {
        decodeOne();
    }
    const long later = bench::allocationCount.load();
    decodeOne();
    const long laterAllocations = bench::allocationCount.load() - later;

    // The peer: the same front end over the same window, without normalising, encoding or
    // decoding.
    sonavex::AudioMelSpectrogram mel(sonavex::NemotronMelExtractor::frontEnd(config.melFeatures));
    const std::vector<float> window(static_cast<std::size_t>(config.windowSamples()), 0.1f);
    const auto bareStart = Clock::now();
    // As many passes as there were timed windows, so the two totals can be divided directly for
    // the ratio.
    for (long i = 0; i < iterations; ++i) {
        benchmark::DoNotOptimize(
            mel.computeFlatTransposed(window, 0.0f,
                                      sonavex::AudioMelSpectrogram::PaddingMode::center,
                                      config.windowSamples() / 160 + 1)
                .melLength);
    }
    const double bare = bench::secondsSince(bareStart);
    const double perWindow = pipeline / static_cast<double>(iterations);
    state.counters["window_us"] = perWindow * 1e6;
    state.counters["ratio_to_log_mel"] = pipeline / bare;
    // Only the chunk is new audio; the rest of the window is context shared with its neighbours. A
    // window taking 3.2 ms for a chunk of 0.32 s gives 0.01.
    state.counters["share_of_new_audio"] =
        perWindow / (static_cast<double>(config.chunkSamples()) / 16000);
    state.counters["allocs_window_start"] = static_cast<double>(firstAllocations);
    state.counters["allocs_window_10min"] = static_cast<double>(laterAllocations);
    state.SetLabel(config.contextSuffix());
}

void BM_StreamingHourWithBoosting(benchmark::State& state) {
    const UnifiedConfig config =
        *sonavex::unifiedConfig(StreamingModelVariant::parakeetUnified320ms);
    auto manager = freeModels().streaming(config);
    testsupport::TemporaryDirectory ctcFolder;
    testsupport::ctc::writeCtcModelFolder(ctcFolder.path());
    auto ctcModels =
        sonavex::CtcModels::loadDirect(ctcFolder.path(), sonavex::CtcModelVariant::ctc110m);
    ctcModels.tokenizerFolder = ctcFolder.path();
    sonavex::CustomVocabularyContext vocabulary;
    vocabulary.terms.emplace_back("Kalvaine");
    manager->configureVocabularyBoosting(vocabulary, ctcModels);
    const auto buffer = samplesBuffer(320);
    std::int64_t mostReceived = 0;
    std::int64_t mostRescoring = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // 320 samples are 20 ms, so 50 buffers make a second and 180,000 an hour.
        for (int b = 0; b < 3600 * 50; ++b) {
            manager->appendAudio(buffer);
            manager->processBufferedAudio();
            // One reading per second of audio, taken after processing, so the maxima show what is
            // kept between calls and not what a call holds while it runs.
            if (b % 50 == 0) {
                mostReceived = std::max(mostReceived, manager->retainedSamples());
                mostRescoring = std::max(mostRescoring, manager->retainedRescoringSamples());
            }
        }
        // Assigned, not added up: the rate below holds for one iteration, as registered. A second
        // would also go on with the same stream, as nothing resets the manager.
        seconds = bench::secondsSince(start);
    }
    state.counters["audio_x_realtime"] = 3600 / seconds;
    state.counters["most_received_s"] = static_cast<double>(mostReceived) / 16000;
    state.counters["most_rescoring_s"] = static_cast<double>(mostRescoring) / 16000;
}

void BM_OfflineHour(benchmark::State& state) {
    sonavex::UnifiedAsrManager manager(
        std::nullopt, *sonavex::unifiedConfig(StreamingModelVariant::parakeetUnified2080ms),
        sonavex::UnifiedEncoderPrecision::int8);
    manager.loadModels(freeModels().folder.path());
    // Allocated and filled before the first memory reading, so its pages are already resident and
    // fall out of the difference: 57,600,000 floats, about 220 MiB.
    std::vector<float> hour(3600 * 16000);
    for (std::size_t i = 0; i < hour.size(); ++i) {
        hour[i] = static_cast<float>((i % 37) * 0.01 - 0.18);
    }
    double seconds = 0;
    double aboveRecordingMiB = 0;
    for (auto _ : state) {
        const auto before = platform::system::currentResidentBytes().value_or(0);
        // The peak is reset after the recording is in place, so that earlier benchmarks' higher
        // peaks do not show up in this one.
        bench::resetPeakResidentMemory();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(manager.transcribe(hour));
        seconds = bench::secondsSince(start);
        const auto peak = platform::system::peakResidentBytes().value_or(0);
        // Taking the smaller of the two keeps the difference from going below zero, and a peak
        // that cannot be read gives 0.
        aboveRecordingMiB = static_cast<double>(peak - std::min(peak, before)) / (1024.0 * 1024.0);
    }
    state.counters["audio_x_realtime"] = 3600 / seconds;
    state.counters["recording_mib"] =
        static_cast<double>(hour.size() * sizeof(float)) / (1024.0 * 1024.0);
    state.counters["peak_above_recording_mib"] = aboveRecordingMiB;
}

void BM_FinishLatency(benchmark::State& state) {
    const UnifiedConfig config = layoutOf(state);
    auto manager = freeModels().streaming(config);
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // finish() ends the stream, so each iteration starts a new one, outside the library's
        // timing.
        manager->reset();
        // The look-ahead plus four chunks fill four whole windows. Once they are processed, what
        // is left for finish() is the tail that was waiting for audio after it.
        manager->appendAudio(samplesBuffer(
            static_cast<std::size_t>(config.rightSamples() + 4 * config.chunkSamples())));
        manager->processBufferedAudio();
        state.ResumeTiming();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(manager->finish());
        // Overwritten each time, so the counters below show the last iteration, while the
        // library's own time averages them.
        seconds = bench::secondsSince(start);
    }
    state.counters["latency_ms"] = seconds * 1000;
    state.counters["share_of_latency"] = seconds * 1000 / static_cast<double>(config.latencyMs());
    state.SetLabel(config.contextSuffix());
}

}  // namespace

// The arguments 6 to 9 are the variant values that layoutOf() turns into configs.
BENCHMARK(BM_StreamingWindow)->DenseRange(6, 9)->Unit(benchmark::kMicrosecond);
// A single iteration already covers an hour of audio, and the counters of both hour benchmarks are
// worked out for one.
BENCHMARK(BM_StreamingHourWithBoosting)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_OfflineHour)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_FinishLatency)->DenseRange(6, 9)->Iterations(20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
