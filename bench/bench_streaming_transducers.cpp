// The end-of-utterance recognizer and the English streaming transducer around models that cost
// nothing: the encoders hand back the caches they got and a kept output, the prediction
// networks and joints return kept arrays, and a token comes every sixth encoder frame. What is
// measured is each recognizer's own pipeline: the mel front end, the inputs, the decoding loop
// and the bookkeeping.
//
// Reported, for every size:
// - BM_Chunk: one window or chunk of a running stream, as a share of the audio it advances and
//   as a ratio to the bare log-mel of the same samples in the same run; allocations of one
//   chunk at the start of a stream and after ten minutes, and the largest single allocation.
// - BM_Hour (160 ms end of utterance, 560 ms English): an hour in 20 ms buffers, the real-time
//   factor, and at minute 60 the cost of rebuilding the partial transcript as a share of a
//   chunk.
// - BM_FinishLatency: finish() with half a chunk buffered, in ms and as a share of the chunk.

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
#include "Sonavex/ASR/Parakeet/Streaming/EOU/StreamingEouAsrManager.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/StreamingNemotronAsrManager.h"
#include "Sonavex/ASR/Parakeet/Streaming/NemotronMelExtractor.h"
#include "Sonavex/Shared/LogMelFeatures.h"
#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

#include "CountedAllocations.h"
#include "ElapsedTime.h"

namespace {

using namespace testsupport::parakeet;
using Clock = std::chrono::steady_clock;
using sonavex::NemotronChunkSize;
using sonavex::StreamingChunkSize;

// Kept arrays of each model; the joint answers a token every sixth frame of an output, once.
struct FreeOutputs {
    std::shared_ptr<MLMultiArray> encoded;
    std::shared_ptr<MLMultiArray> projection;
    std::shared_ptr<MLMultiArray> hidden;
    std::shared_ptr<MLMultiArray> cell;
    std::shared_ptr<MLMultiArray> token;
    std::shared_ptr<MLMultiArray> logits;
    // Carries over from one joint call to the next whether the last answer was a token. The
    // joint's closure holds the struct by shared pointer, so recognizers loaded from the same
    // models would share this flag and upset each other's rhythm.
    bool emitted = false;
};

// The joints read the frame index back out of these arrays through frameOf, so the output has to
// carry it in feature 0; emitsAt places its tokens by nothing else.
std::shared_ptr<MLMultiArray> framesOf(int width, int frames) {
    return scriptedEncoderOutput(width, frames, frames);
}

// A cache-aware encoder: `encoded` and every cache handed back as it came.
ProgrammaticModel freeEncoder(std::vector<MLFeatureDescription> inputs,
                              std::vector<std::pair<std::string, std::string>> handedBack,
                              std::string encodedName, std::shared_ptr<MLMultiArray> encoded) {
    // The output list is derived from the pairs, so a cache added to `handedBack` is declared and
    // returned together. Its input name must also stand in `inputs`, which the caller lists
    // separately.
    std::vector<MLFeatureDescription> outputs = {floatArray(encodedName)};
    for (const auto& [in, out] : handedBack) {
        outputs.push_back(floatArray(out));
    }
    // The closure owns copies of the name pairs and a share of the encoded array, since it runs
    // long after this function has returned. Each call gives the same encoded array whatever the
    // audio, so frame numbers start again at 0 with every chunk.
    return {
        MLModelDescription::withFeatures(std::move(inputs), std::move(outputs)),
        [handedBack, encodedName, encoded](const MLFeatureProvider& input, platform::ml::MLState*) {
            MLFeatureDictionary result = {{encodedName, MLFeatureValue::fromMultiArray(encoded)}};
            for (const auto& [in, out] : handedBack) {
                // The value is dereferenced without a check, so the recognizer must supply each
                // cache named in the pairs, from its first call on.
                result.emplace(out, *input.featureValue(in));
            }
            return result;
        }};
}

// Fills three of the arrays in `kept` as a side effect, then answers each call with them and
// ignores the token and state it is given. The arrays are made once here, so a prediction step
// makes no new ones and the decoding loop around it dominates. `layers` only sets the first
// dimension of the state: 1 for the end-of-utterance model, 2 for the English one.
ProgrammaticModel freeNetwork(int layers, const std::string& token, const std::string& length,
                              const std::string& output, std::shared_ptr<FreeOutputs> kept) {
    const MLShape state = {layers, 1, predictionWidth};
    kept->projection = MLMultiArray::make({1, predictionWidth, 1}, MLMultiArrayDataType::float32);
    kept->hidden = MLMultiArray::make(state, MLMultiArrayDataType::float32);
    kept->cell = MLMultiArray::make(state, MLMultiArrayDataType::float32);
    return {MLModelDescription::withFeatures(
                {intArray(token, {1, 1}), intArray(length, {1}), floatArray("h_in", state),
                 floatArray("c_in", state)},
                {floatArray(output), floatArray("h_out", state), floatArray("c_out", state)}),
            [output, kept](const MLFeatureProvider&, platform::ml::MLState*) {
                return MLFeatureDictionary{
                    {output, MLFeatureValue::fromMultiArray(kept->projection)},
                    {"h_out", MLFeatureValue::fromMultiArray(kept->hidden)},
                    {"c_out", MLFeatureValue::fromMultiArray(kept->cell)}};
            }};
}

// The frame index is feature 0 of the frame.
int frameOf(const MLFeatureProvider& input, const char* name) {
    // A step input has shape {1, width, 1}, so element 0 is feature 0 at either width. The input
    // must be present and hold float32.
    return static_cast<int>(input.featureValue(name)->multiArrayValue()->data<float>()[0]);
}

// Answers yes once at frames 0, 6, 12 and so on, then no, so that the decoder moves on. At frame 6
// the first call finds the flag clear and emits; the second, after the token, finds it set,
// answers no and clears it; frame 7 fails the remainder test. Without the flag, frame 6 would
// yield tokens for as long as the decoder kept asking. A third call on the same frame would emit
// again.
bool emitsAt(FreeOutputs& kept, int frame) {
    const bool emits = frame % 6 == 0 && !kept.emitted;
    kept.emitted = emits;
    return emits;
}

// The decision comes back as a ready token id in a single int32 array that each call overwrites,
// so an answer holds only until the next call.
ProgrammaticModel freeTokenJoint(int width, std::shared_ptr<FreeOutputs> kept) {
    kept->token = MLMultiArray::make({1, 1, 1}, MLMultiArrayDataType::int32);
    return {
        MLModelDescription::withFeatures({floatArray("encoder_step", {1, width, 1}),
                                          floatArray("decoder_step", {1, predictionWidth, 1})},
                                         {intArray("token_id")}),
        [kept](const MLFeatureProvider& input, platform::ml::MLState*) {
            // 5 is the one id that vocab.json spells out; 1026 is the answer whenever no token is
            // due.
            kept->token->data<std::int32_t>()[0] =
                emitsAt(*kept, frameOf(input, "encoder_step")) ? 5 : 1026;
            return MLFeatureDictionary{{"token_id", MLFeatureValue::fromMultiArray(kept->token)}};
        }};
}

// Unlike freeTokenJoint, this one returns scores over 1025 entries and leaves the choice to the
// recognizer. The rhythm is the same, as both go through emitsAt.
ProgrammaticModel freeLogitsJoint(std::shared_ptr<FreeOutputs> kept) {
    kept->logits = MLMultiArray::make({1, 1, 1, 1025}, MLMultiArrayDataType::float32);
    return {
        MLModelDescription::withFeatures(
            {floatArray("encoder", {1, 1024, 1}), floatArray("decoder", {1, predictionWidth, 1})},
            {floatArray("logits")}),
        [kept](const MLFeatureProvider& input, platform::ml::MLState*) {
            float* logits = kept->logits->data<float>();
            const bool token = emitsAt(*kept, frameOf(input, "encoder"));
            // Both entries are written on every call because the array is kept: a 1 left at index
            // 5 from the last token would otherwise still stand when no token is due.
            logits[5] = token ? 1.0f : 0.0f;
            logits[1024] = token ? 0.0f : 1.0f;
            return MLFeatureDictionary{{"logits", MLFeatureValue::fromMultiArray(kept->logits)}};
        }};
}

void writeModel(const std::filesystem::path& file, ProgrammaticModel model) {
    // The whole path is part of the name, so the decoder.mlmodelc of one temporary folder does not
    // take the registered name of another's.
    const std::string name = "free:" + file.string();
    platform::ml::registerProgrammaticModel(name, std::move(model));
    platform::ml::writeProgrammaticModelFolder(file, name);
}

void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the text is written out
    // before a recognizer loads the folder.
    std::ofstream(file) << text;
}

// Writes a complete model folder on construction, which recognizer() then loads. The default
// initializers of `folder` and `kept` run before the constructor body, which needs both. The
// benchmarks declare this object before the manager, so it is destroyed after it.
struct EouModels {
    explicit EouModels(StreamingChunkSize size) : size(size) {
        // One frame more than validOutputLen, so reading that many frames stays inside the array.
        const int frames = sonavex::validOutputLen(size) + 1;
        writeModel(folder / "streaming_encoder.mlmodelc",
                   freeEncoder({floatArray("audio_signal"), intArray("audio_length"),
                                floatArray("pre_cache"), floatArray("cache_last_channel"),
                                floatArray("cache_last_time"), intArray("cache_last_channel_len")},
                               {{"pre_cache", "new_pre_cache"},
                                {"cache_last_channel", "new_cache_last_channel"},
                                {"cache_last_time", "new_cache_last_time"},
                                {"cache_last_channel_len", "new_cache_last_channel_len"}},
                               "encoded_output", framesOf(512, frames)));
        writeModel(folder / "decoder.mlmodelc",
                   freeNetwork(1, "targets", "target_length", "decoder", kept));
        writeModel(folder / "joint_decision.mlmodelc", freeTokenJoint(512, kept));
        writeText(folder / "vocab.json", "{\"5\": \"\\u2581hello\"}");
    }

    std::shared_ptr<sonavex::StreamingEouAsrManager> recognizer() const {
        auto manager = std::make_shared<sonavex::StreamingEouAsrManager>(
            platform::ml::MLModelConfiguration{}, size);
        manager->loadModels(folder.path());
        return manager;
    }

    StreamingChunkSize size;
    testsupport::TemporaryDirectory folder;
    std::shared_ptr<FreeOutputs> kept = std::make_shared<FreeOutputs>();
};

struct NemotronModels {
    explicit NemotronModels(NemotronChunkSize size) : size(size) {
        // A mel frame is 10 ms and the encoder output has one frame for every 8 of them. For 560
        // ms that is 56 mel frames, 65 with the 9 extra, and 7 encoder frames, of which 0 and 6
        // carry a token.
        const int melFrames = sonavex::rawValue(size) / 10;
        const int total = melFrames + 9;
        writeModel(
            folder / "encoder" / "encoder_int8.mlmodelc",
            freeEncoder({floatArray("mel"), intArray("mel_length"), floatArray("cache_channel"),
                         floatArray("cache_time"), intArray("cache_len")},
                        {{"cache_channel", "cache_channel_out"},
                         {"cache_time", "cache_time_out"},
                         {"cache_len", "cache_len_out"}},
                        "encoded", framesOf(1024, melFrames / 8)));
        writeModel(folder / "decoder.mlmodelc",
                   freeNetwork(2, "token", "token_length", "decoder_out", kept));
        writeModel(folder / "joint.mlmodelc", freeLogitsJoint(kept));
        writeText(folder / "tokenizer.json", "{\"5\": \"\\u2581hello\"}");
        // The sizes must agree with the encoder written above. For 560 ms the file says chunk_ms
        // 560, chunk_mel_frames 56 and total_mel_frames 65.
        writeText(folder / "metadata.json",
                  "{\"chunk_ms\": " + std::to_string(sonavex::rawValue(size)) +
                      ", \"chunk_mel_frames\": " + std::to_string(melFrames) +
                      ", \"total_mel_frames\": " + std::to_string(total) + "}");
    }

    std::shared_ptr<sonavex::StreamingNemotronAsrManager> recognizer() const {
        auto manager = std::make_shared<sonavex::StreamingNemotronAsrManager>(std::nullopt, size);
        manager->loadModels(folder.path());
        return manager;
    }

    NemotronChunkSize size;
    testsupport::TemporaryDirectory folder;
    std::shared_ptr<FreeOutputs> kept = std::make_shared<FreeOutputs>();
};

platform::audio::PCMBuffer samplesBuffer(std::size_t samples) {
    std::vector<float> values(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        // The sign flips at every sample, an 8 kHz tone at this 16 kHz rate, so the front end gets
        // a signal and not silence.
        values[i] = i % 2 == 0 ? 0.1f : -0.1f;
    }
    return audiotest::floatBuffer(16000, {values});
}

// One chunk of a running stream: `advance` samples more, then the decoding they complete.
template <typename Recognizer>
void chunkBenchmark(benchmark::State& state, Recognizer& manager, std::size_t advance,
                    const std::function<void(std::span<const float>)>& bareLogMel) {
    const auto buffer = samplesBuffer(advance);
    const auto decodeOne = [&] {
        manager.appendAudio(buffer);
        manager.processBufferedAudio();
    };
    // Three rounds go uncounted so that first-use allocations stay out of the "start" figure. They
    // also let a window fill whose length exceeds one advance.
    for (int i = 0; i < 3; ++i) {
        decodeOne();
    }
    const long before = bench::allocationCount.load();
    decodeOne();
    const long firstAllocations = bench::allocationCount.load() - before;

    double pipeline = 0;
    long iterations = 0;
    for (auto _ : state) {
        // Only decodeOne lies between the clock readings; the loop's own overhead stays out of
        // `pipeline`.
        const auto start = Clock::now();
        decodeOne();
        pipeline += bench::secondsSince(start);
        ++iterations;
    }
    bench::largestAllocation = 0;
    const long later = bench::allocationCount.load();
    decodeOne();
    const long laterAllocations = bench::allocationCount.load() - later;

    const std::vector<float> samples(std::max<std::size_t>(advance, 1), 0.1f);
    const auto bareStart = Clock::now();
    // Runs as often as the timed loop did, so the two totals can be divided directly and the
    // iteration count cancels out.
    for (long i = 0; i < iterations; ++i) {
        bareLogMel(samples);
    }
    const double bare = bench::secondsSince(bareStart);
    const double perChunk = pipeline / static_cast<double>(iterations);
    state.counters["chunk_us"] = perChunk * 1e6;
    // Seconds of work over seconds of audio: 2.8 ms for an advance of 8960 samples, 0.56 s, gives
    // 0.005.
    state.counters["share_of_audio"] = perChunk / (static_cast<double>(advance) / 16000);
    state.counters["ratio_to_log_mel"] = pipeline / bare;
    state.counters["allocs_chunk_start"] = static_cast<double>(firstAllocations);
    state.counters["allocs_chunk_later"] = static_cast<double>(laterAllocations);
    state.counters["largest_alloc_kb"] =
        static_cast<double>(bench::largestAllocation.load()) / 1024;
}

void BM_EouChunk(benchmark::State& state) {
    // The argument is the enumerator's own value, 0 to 2 here; BM_NemotronChunk passes
    // milliseconds instead.
    const auto size = static_cast<StreamingChunkSize>(state.range(0));
    const EouModels models(size);
    const auto manager = models.recognizer();
    sonavex::AudioMelSpectrogram mel;
    const auto window = static_cast<std::size_t>(sonavex::chunkSamples(size));
    const std::vector<float> windowSamples(window, 0.1f);
    // The stream moves by shiftSamples, but the bare pass ignores the samples it is handed and
    // computes a full window of chunkSamples, the span one decoding step covers.
    chunkBenchmark(state, *manager, static_cast<std::size_t>(sonavex::shiftSamples(size)),
                   [&](std::span<const float>) {
                       benchmark::DoNotOptimize(mel.computeFlat(windowSamples).melLength);
                   });
    state.SetLabel(std::to_string(sonavex::durationMs(size)) + " ms window");
}

void BM_NemotronChunk(benchmark::State& state) {
    const auto size = static_cast<NemotronChunkSize>(state.range(0));
    const NemotronModels models(size);
    const auto manager = models.recognizer();
    sonavex::NemotronMelExtractor mel;
    // 16 samples per millisecond at 16 kHz: 560 ms gives 8960.
    chunkBenchmark(state, *manager, static_cast<std::size_t>(sonavex::rawValue(size)) * 16,
                   [&](std::span<const float> samples) {
                       benchmark::DoNotOptimize(mel.melSpectrogram(samples));
                   });
    state.SetLabel(std::to_string(sonavex::rawValue(size)) + " ms chunk");
}

// An hour in 20 ms buffers, then the partial transcript's rebuild at minute 60.
template <typename Recognizer>
void hourBenchmark(benchmark::State& state, Recognizer& manager, std::size_t chunkAdvance) {
    const auto buffer = samplesBuffer(320);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // 50 buffers of 320 samples make a second, 180,000 an hour. Most calls complete no chunk,
        // since one of 8960 samples takes 28 buffers, so the cost of those idle calls is included.
        // Nothing resets the manager between iterations, so the stream is one hour long only with
        // a single iteration.
        for (int b = 0; b < 3600 * 50; ++b) {
            manager.appendAudio(buffer);
            manager.processBufferedAudio();
        }
        seconds = bench::secondsSince(start);
    }
    const auto rebuildStart = Clock::now();
    benchmark::DoNotOptimize(manager.getPartialTranscript());
    const double rebuild = bench::secondsSince(rebuildStart);
    // Turns the hour's time into an average per chunk: 57.6 million samples at 1280 each are
    // 45,000 chunks, so a 45 s run means 1 ms per chunk, and a rebuild of 0.1 ms reports 0.1.
    const double chunks = 3600.0 * 16000 / static_cast<double>(chunkAdvance);
    state.counters["audio_x_realtime"] = 3600 / seconds;
    state.counters["rebuild_share_of_chunk"] = rebuild / (seconds / chunks);
}

void BM_HourEou160(benchmark::State& state) {
    const EouModels models(StreamingChunkSize::ms160);
    const auto manager = models.recognizer();
    // 1280 samples are 80 ms, the advance per window and not the 160 ms in the name.
    hourBenchmark(state, *manager, 1280);
}

void BM_HourNemotron560(benchmark::State& state) {
    const NemotronModels models(NemotronChunkSize::ms560);
    const auto manager = models.recognizer();
    hourBenchmark(state, *manager, 8960);
}

template <typename Recognizer>
void finishLatency(benchmark::State& state, Recognizer& manager, std::size_t chunk) {
    const auto half = samplesBuffer(chunk / 2);
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round starts a new stream, decodes one full chunk so that finish() meets a
        // recognizer already running, then appends half a chunk without processing it. That half
        // is what finish() has to deal with.
        manager.reset();
        manager.appendAudio(samplesBuffer(chunk));
        manager.processBufferedAudio();
        manager.appendAudio(half);
        state.ResumeTiming();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(manager.finish());
        // Overwritten each round, so the counters describe the last iteration.
        seconds = bench::secondsSince(start);
    }
    state.counters["latency_ms"] = seconds * 1000;
    state.counters["share_of_chunk"] = seconds / (static_cast<double>(chunk) / 16000);
}

void BM_FinishLatencyEou(benchmark::State& state) {
    const auto size = static_cast<StreamingChunkSize>(state.range(0));
    const EouModels models(size);
    const auto manager = models.recognizer();
    // Here the chunk is the whole window, not the shift that BM_EouChunk advances by, so half a
    // window is left buffered.
    finishLatency(state, *manager, static_cast<std::size_t>(sonavex::chunkSamples(size)));
}

void BM_FinishLatencyNemotron(benchmark::State& state) {
    const auto size = static_cast<NemotronChunkSize>(state.range(0));
    const NemotronModels models(size);
    const auto manager = models.recognizer();
    finishLatency(state, *manager, static_cast<std::size_t>(sonavex::rawValue(size)) * 16);
}

}  // namespace

BENCHMARK(BM_EouChunk)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NemotronChunk)->Arg(2240)->Arg(1120)->Arg(560)->Unit(benchmark::kMicrosecond);
// One iteration is required, as hourBenchmark never resets the stream and reads the transcript at
// its end.
BENCHMARK(BM_HourEou160)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_HourNemotron560)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_FinishLatencyEou)->DenseRange(0, 2)->Iterations(20)->Unit(benchmark::kMillisecond);
// The arguments are the chunk lengths in milliseconds, cast straight to NemotronChunkSize, so each
// must be one of its values.
BENCHMARK(BM_FinishLatencyNemotron)
    ->Arg(2240)
    ->Arg(1120)
    ->Arg(560)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
