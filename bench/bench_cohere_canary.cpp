// The encoder-decoder recognizers' own work, around models that cost nothing (each hands back
// arrays it keeps):
// - the Cohere mel front end over 35 s against the bare transforms of its 3,501 frames in the
//   same run (aim at most 2 times), and its allocations per call, the same for 1 s and 35 s;
// - the Cohere cached decode: steps per second, a step against one pass over its 16,384 scores
//   in the same run (aim within 5 times), and the most heap in use during a decode of 99
//   tokens against the size of its caches, 16 × 8 × 108 × 128 half floats (aim at most 2
//   times);
// - a full Canary window (118 decoding steps over the whole 128-token sequence) as a share of
//   its 15 s (aim under 0.05%).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/DSP/RealDFTBatch.h"
#include "Platform/DSP/VectorSearch.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "ReadyAnswerModel.h"
#include "Sonavex/ASR/Canary/CanaryConfig.h"
#include "Sonavex/ASR/Canary/CanaryManager.h"
#include "Sonavex/ASR/Cohere/CohereCachedDecoder.h"
#include "Sonavex/ASR/Cohere/CohereLogMel.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Clock = std::chrono::steady_clock;

// Both the front end and the bare transforms advance 160 samples per frame, so a change to the 160
// here has to be repeated in `bareTransformSeconds`, or the two times no longer cover the same
// frames.
sonavex::CohereMelSpectrogram cohereMel() {
    return sonavex::CohereMelSpectrogram(
        {16000, 400, 160, 128, 0.0f, 8000.0f, 0.97f, 2.0f, 5.9604645e-8f, 1e-5f});
}

// The samples are fixed by their index, so each run measures the same input. The pattern repeats
// every 101 samples and stays between 0 and just under 0.1: sample 3 is 3 × 37 = 111, 111 mod 101
// = 10, hence 0.1 × 10 / 101 ≈ 0.0099.
std::vector<float> tone(std::size_t samples) {
    std::vector<float> audio(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        audio[i] = 0.1f * static_cast<float>((i * 37) % 101) / 101.0f;
    }
    return audio;
}

// The transforms alone, averaged over `repeats` runs: every frame's 512 samples into the
// transform, then the transform.
double bareTransformSeconds(const std::vector<float>& audio, std::size_t frames, int repeats) {
    // The transform and the padded copy are set up before the clock starts, so the time covers
    // only filling the frames and running the transforms.
    auto dft = platform::dsp::RealDFTBatch::forward(512, 64);
    // 256 zeros go before the audio and 256 after it, which lets the last frame end inside the
    // buffer. For 560,000 samples, frame 3,500 starts at 560,000 and ends at 560,512, exactly the
    // padded size. `frames` must therefore not exceed audio.size() / 160 + 1.
    std::vector<float> padded(audio.size() + 512, 0.0f);
    std::copy(audio.begin(), audio.end(), padded.begin() + 256);
    const auto start = Clock::now();
    for (int repeat = 0; repeat < repeats; ++repeat) {
        for (std::size_t first = 0; first < frames; first += 64) {
            // The last batch may be short: 3,501 frames make 54 full batches of 64 and one of 45,
            // which refills only its first 45 slots before the transform runs.
            const std::size_t count = std::min<std::size_t>(64, frames - first);
            for (std::size_t f = 0; f < count; ++f) {
                const auto frame = dft->frame(f);
                std::copy_n(padded.begin() + static_cast<std::ptrdiff_t>((first + f) * 160), 512,
                            frame.begin());
            }
            dft->execute();
            // Marks the result as used, so that the compiler cannot drop the work being timed.
            benchmark::DoNotOptimize(dft->real().data());
        }
    }
    return bench::secondsSince(start) / repeats;
}

void BM_CohereMel(benchmark::State& state) {
    const auto mel = cohereMel();
    const auto audio = tone(static_cast<std::size_t>(state.range(0)));
    double total = 0;
    long allocations = 0;
    std::size_t frames = 0;
    for (auto _ : state) {
        const long before = bench::allocationCount.load();
        const auto start = Clock::now();
        const auto output = mel.compute(audio);
        total += bench::secondsSince(start);
        // Overwritten rather than summed, so the counter shows the last call alone and not what a
        // first call may allocate once. The clock is read before the count, which keeps the
        // counting out of the measured time.
        allocations = bench::allocationCount.load() - before;
        // The frame count comes from the front end's own output, so the bare transforms run over
        // exactly as many frames as it produced.
        frames = output.mel.front().size();
    }
    const auto iterations = static_cast<int>(state.iterations());
    const double seconds = total / iterations;
    // At least 20 runs are averaged even when the long input gets only a few iterations, which
    // steadies the divisor of `x_bare`.
    const double bare = bareTransformSeconds(audio, frames, std::max(iterations, 20));
    state.counters["mel_ms"] = seconds * 1000;
    state.counters["bare_ms"] = bare * 1000;
    state.counters["x_bare"] = seconds / bare;
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["frames"] = static_cast<double>(frames);
}
// At 16,000 samples per second, 560,000 samples are the 35 s case.
BENCHMARK(BM_CohereMel)->Arg(16000)->Arg(560000)->Unit(benchmark::kMillisecond);

// Heap in use now, every allocator arena and mapped block included.
long long heapInUse() {
    // Large arrays are usually mapped on their own and missing from `uordblks`, so `hblkhd` has to
    // be added for them to count.
    const auto info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

// The model scores the tokens 100 to 207, one for each of the 108 positions that a cache holds.
constexpr std::size_t firstToken = 100;
constexpr std::size_t maxSeqLen = 108;

struct FreeCohereDecoder {
    FreeCohereDecoder() {
        // One key and one value array for each of 8 layers, stored in turn: layer 3 has its `k`
        // array at index 6 and its `v` array at 7. The answers below rely on this order.
        auto caches = std::make_shared<std::vector<std::shared_ptr<MLMultiArray>>>();
        for (int i = 0; i < 16; ++i) {
            caches->push_back(MLMultiArray::make({1, 8, 108, 128}, MLMultiArrayDataType::float16));
        }
        // The best score moves to a new token at every position, so that neither the no-repeat
        // rule nor the end token cuts the decode short.
        auto logits = MLMultiArray::make({16384}, MLMultiArrayDataType::float32);
        const auto any = [](const char* name, MLMultiArrayDataType type) {
            return MLFeatureDescription::multiArray(name, type, {});
        };
        std::vector<MLFeatureDescription> inputs{
            any("input_id", MLMultiArrayDataType::int32),
            any("position_id", MLMultiArrayDataType::int32),
            any("encoder_hidden_states", MLMultiArrayDataType::float32),
            any("cross_attention_mask", MLMultiArrayDataType::float16),
            any("attention_mask", MLMultiArrayDataType::float16)};
        std::vector<MLFeatureDescription> outputs{any("logits", MLMultiArrayDataType::float32)};
        for (int layer = 0; layer < 8; ++layer) {
            for (const char kind : {'k', 'v'}) {
                // Gives names such as `k_cache_0`, with `k_cache_0_out` as the matching output.
                // The answer builds the same output names again, so both places must change
                // together.
                const std::string name = std::string(1, kind) + "_cache_" + std::to_string(layer);
                inputs.push_back(MLFeatureDescription::multiArray(
                    name, MLMultiArrayDataType::float16, {1, 8, 108, 128}));
                outputs.push_back(MLFeatureDescription::multiArray(
                    name + "_out", MLMultiArrayDataType::float16, {}));
            }
        }
        // A local copy of the pointer lets the model share ownership of the value instead of
        // holding `this`, so the callback does not depend on the struct's lifetime.
        auto peak = this->peak;
        decoder = testsupport::parakeet::loadProgrammaticModel(
            folder.path(), "free-cohere-decoder",
            {MLModelDescription::withFeatures(std::move(inputs), std::move(outputs)),
             [caches, logits, peak](const MLFeatureProvider& provided, platform::ml::MLState*) {
                 // The heap is read on entry to a prediction, so the peak covers what the decode
                 // holds at that moment, not the answer built below.
                 if (*peak >= 0) {
                     *peak = std::max(*peak, heapInUse());
                 }
                 // The position picks the score to raise, so it must stay below 108; a larger one
                 // would write past the range that is cleared for the next step.
                 const auto position = static_cast<std::size_t>(
                     provided.featureValue("position_id")->multiArrayValue()->value(0));
                 float* scores = logits->data<float>();
                 // The score array is reused between steps, so the previous winner must be cleared
                 // first. Position 5 then leaves token 105 at 1 and the other 107 at 0. Clearing
                 // just this range, not all 16,384 scores, keeps the model's own cost small.
                 std::fill_n(scores + firstToken, maxSeqLen, 0.0f);
                 scores[firstToken + position] = 1.0f;
                 MLFeatureDictionary answer{{"logits", MLFeatureValue::fromMultiArray(logits)}};
                 for (int layer = 0; layer < 8; ++layer) {
                     answer.emplace("k_cache_" + std::to_string(layer) + "_out",
                                    MLFeatureValue::fromMultiArray((*caches)[2 * layer]));
                     answer.emplace("v_cache_" + std::to_string(layer) + "_out",
                                    MLFeatureValue::fromMultiArray((*caches)[2 * layer + 1]));
                 }
                 return answer;
             }});
    }

    // Declared before `decoder`, so the folder exists before the model is loaded from it and is
    // removed only after this struct has let go of the model.
    testsupport::TemporaryDirectory folder;
    // The most heap in use seen by a prediction; below 0 while not watched, since asking
    // the allocator takes longer than a step of the decode.
    std::shared_ptr<long long> peak = std::make_shared<long long>(-1);
    std::shared_ptr<platform::ml::MLModel> decoder;
};

// Works in three stages: timed decodes with the heap unwatched, one untimed decode with it
// watched, then the timing of the bare search. Watching during the first stage would distort the
// step time.
void BM_CohereCachedDecode(benchmark::State& state) {
    FreeCohereDecoder free;
    // The 438 here is passed to the decoder again as a length, so the two must agree.
    const auto hidden = MLMultiArray::make({1, 438, 1280}, MLMultiArrayDataType::float32);
    platform::concurrency::ActorExecutor actor;
    const sonavex::CohereDecodeSettings settings{98, 1.1f, 3};
    const auto decode = [&] {
        return actor
            .isolated([&] {
                return sonavex::decodeCacheExternal(hidden, 438,
                                                    sonavex::CohereAsrConfig::Language::english,
                                                    settings, *free.decoder, true, actor);
            })
            .size();
    };
    std::size_t tokens = 0;
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        tokens = decode();
        total += bench::secondsSince(start);
    }
    const double seconds = total / static_cast<double>(state.iterations());
    // Read after the model, its caches and the hidden states exist, so the difference taken later
    // is only what the decode adds to them. Storing it in the peak also switches the watching on,
    // because it is no longer negative.
    const long long before = heapInUse();
    *free.peak = before;
    // Run for its effect on the peak alone; the token count is not needed again.
    decode();
    const long long peakAbove = *free.peak - before;
    // Every prediction, the ten prompt steps included.
    const double steps = static_cast<double>(tokens) + 9;
    // One pass over a step's scores: the search for their best.
    const std::vector<float> scores(16384, 0.5f);
    const int passes = 2000;
    const auto start = Clock::now();
    for (int pass = 0; pass < passes; ++pass) {
        benchmark::DoNotOptimize(platform::dsp::maximumWithIndex(scores));
    }
    const double pass = bench::secondsSince(start) / passes;
    // Two bytes per half float: 16 × 8 × 108 × 128 × 2 = 3,538,944 bytes, about 3.5 MB, so the aim
    // of 2 times allows about 7.1 MB.
    const double cacheBytes = 16.0 * 8 * 108 * 128 * 2;
    state.counters["tokens"] = static_cast<double>(tokens);
    // The last of the ten prompt steps already yields the first token, hence tokens + 9: 99 tokens
    // take 108 predictions, as many as the caches have positions.
    state.counters["steps_per_s"] = steps / seconds;
    state.counters["step_us"] = seconds / steps * 1e6;
    state.counters["pass_us"] = pass * 1e6;
    state.counters["x_pass"] = seconds / steps / pass;
    state.counters["peak_MB"] = static_cast<double>(peakAbove) / 1e6;
    state.counters["caches_MB"] = cacheBytes / 1e6;
    state.counters["x_caches"] = static_cast<double>(peakAbove) / cacheBytes;
}
BENCHMARK(BM_CohereCachedDecode)->Unit(benchmark::kMillisecond);

std::shared_ptr<platform::ml::MLModel> kept(const std::filesystem::path& folder, const char* name,
                                            std::vector<MLFeatureDescription> inputs,
                                            MLFeatureDictionary answer) {
    return testsupport::parakeet::loadProgrammaticModel(
        folder, name, bench::readyAnswerModel(std::move(answer), std::move(inputs)));
}

// `folder` is declared first and so destroyed last, after the manager and the models loaded from
// it.
void BM_CanaryWindow(benchmark::State& state) {
    testsupport::TemporaryDirectory folder;
    const auto f32 = [](const char* name) {
        return MLFeatureDescription::multiArray(name, MLMultiArrayDataType::float32, {});
    };
    const auto i32 = [](const char* name) {
        return MLFeatureDescription::multiArray(name, MLMultiArrayDataType::int32, {});
    };
    auto length = MLMultiArray::make({1}, MLMultiArrayDataType::float32);
    // Must equal the last dimension of the `processed` array below, since the two outputs describe
    // the same features.
    length->setValue(std::int64_t{0}, 1501);
    auto logits = MLMultiArray::make({1, 16384}, MLMultiArrayDataType::float32);
    // Token 100 gets the raised score at every step. It is also the one entry in the vocabulary
    // written below, so changing the number here means changing it there.
    logits->data<float>()[100] = 1.0f;
    sonavex::CanaryModels models;
    models.preprocessor =
        kept(folder.path(), "free-canary-preprocessor", {f32("audio_signal"), i32("audio_length")},
             {{"processed", MLFeatureValue::fromMultiArray(
                                MLMultiArray::make({1, 128, 1501}, MLMultiArrayDataType::float32))},
              {"processed_length", MLFeatureValue::fromMultiArray(length)}});
    models.encoder =
        kept(folder.path(), "free-canary-encoder", {f32("features"), i32("features_length")},
             {{"encoder", MLFeatureValue::fromMultiArray(
                              MLMultiArray::make({1, 1024, 188}, MLMultiArrayDataType::float32))}});
    // The 128 positions are those of the decoder's answer below, {1, 128, 1024}, so both shapes
    // must change together.
    auto ids = MLFeatureDescription::multiArray("input_ids", MLMultiArrayDataType::int32, {1, 128});
    models.decoder =
        kept(folder.path(), "free-canary-decoder",
             {ids, f32("decoder_mask"), f32("encoder_embeddings"), f32("encoder_mask")},
             {{"decoder", MLFeatureValue::fromMultiArray(
                              MLMultiArray::make({1, 128, 1024}, MLMultiArrayDataType::float32))}});
    models.projection = kept(folder.path(), "free-canary-projection", {f32("hidden")},
                             {{"logits", MLFeatureValue::fromMultiArray(logits)}});
    models.tokenizer = std::make_shared<const sonavex::Tokenizer>(
        folder.write("vocab.json", R"({"100": "\u2581word"})"));
    const auto& prompt = sonavex::CanaryConfig::promptEnTranscribePnc;
    sonavex::CanaryManager manager(models, std::vector<std::int32_t>(prompt.begin(), prompt.end()));
    // 240,000 samples are 15 s at 16,000 per second. The 15.0 in `share_pct` repeats that length
    // and must follow any change here.
    const std::vector<float> window(240000, 0.01f);
    double total = 0;
    std::size_t words = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        words = manager.transcribe(window).size();
        total += bench::secondsSince(start);
    }
    const double seconds = total / static_cast<double>(state.iterations());
    state.counters["window_ms"] = seconds * 1000;
    // The aim of 0.05% of 15 s comes to 7.5 ms for the whole window.
    state.counters["share_pct"] = 100 * seconds / 15.0;
    state.counters["text_bytes"] = static_cast<double>(words);
}
BENCHMARK(BM_CanaryWindow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
