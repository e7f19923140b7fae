// The greedy decoder's own cost around models that cost nothing, and the proof that its
// decoding steps allocate nothing; and the recognizer's whole model pass over one window
// (input copy, front end, decoder) around front-end models that cost nothing too.
//
// The models here return at once: the joint model reads the frame index from its input and
// answers from a fixed pattern, and both models hand back arrays they keep, so what is measured
// is the decoder and the model runtime's call path. A full window is 15 s, 188 encoder frames.
//
// Allocations are counted by replacing the global operator new in this program. A decoding
// step makes one joint call, plus one prediction-network call when it emits a token; the
// runtime's own allocations per call are counted on bare predictions. The marginal
// allocations of a decode per extra frame must equal exactly what those calls allocate:
// anything more is the decoder's, and fails the benchmark.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <string>

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrManager.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderState.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderV3.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtModelInference.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtStepBuffers.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

#include "CountedAllocations.h"
#include "FreeFrontEnd.h"

namespace {

using namespace bench;
using platform::ml::MLModel;

constexpr int blankId = 8192;
constexpr int latinToken = 5;
constexpr int cyrillicToken = 6;

// How often the joint model emits: never, or a token on every other frame (speech runs at
// about one token per two or three frames).
enum class Pattern { silence, speech };

// The joint model: kept arrays refilled from the pattern; top-K candidates offer a Cyrillic
// token in place of the Latin one.
ProgrammaticModel freeJoint(Pattern pattern) {
    auto token = MLMultiArray::make({1, 1, 1}, MLMultiArrayDataType::int32);
    auto probability = MLMultiArray::make({1, 1, 1}, MLMultiArrayDataType::float32);
    auto duration = MLMultiArray::make({1, 1, 1}, MLMultiArrayDataType::int32);
    auto topKIds = MLMultiArray::make({1, 1, 2}, MLMultiArrayDataType::int32);
    auto topKLogits = MLMultiArray::make({1, 1, 2}, MLMultiArrayDataType::float32);
    topKIds->data<std::int32_t>()[0] = latinToken;
    topKIds->data<std::int32_t>()[1] = cyrillicToken;
    topKLogits->data<float>()[0] = 2.0f;
    topKLogits->data<float>()[1] = 1.0f;
    probability->data<float>()[0] = 0.9f;
    duration->data<std::int32_t>()[0] = 1;
    return {jointModelDescription(hiddenSize, true),
            [=](const MLFeatureProvider& input, platform::ml::MLState*) {
                const auto frame = static_cast<int>(
                    input.featureValue("encoder_step")->multiArrayValue()->data<float>()[0]);
                token->data<std::int32_t>()[0] =
                    pattern == Pattern::speech && frame % 2 == 0 ? latinToken : blankId;
                return MLFeatureDictionary{
                    {"token_id", MLFeatureValue::fromMultiArray(token)},
                    {"token_prob", MLFeatureValue::fromMultiArray(probability)},
                    {"duration", MLFeatureValue::fromMultiArray(duration)},
                    {"top_k_ids", MLFeatureValue::fromMultiArray(topKIds)},
                    {"top_k_logits", MLFeatureValue::fromMultiArray(topKLogits)}};
            }};
}

struct FreeModels {
    explicit FreeModels(Pattern pattern)
        : decoder(loadProgrammaticModel(folder.path(), "free-decoder", freePredictionNetwork())),
          joint(loadProgrammaticModel(folder.path(), "free-joint-" + std::to_string(int(pattern)),
                                      freeJoint(pattern))) {}

    testsupport::TemporaryDirectory folder;
    std::shared_ptr<MLModel> decoder;
    std::shared_ptr<MLModel> joint;
};

const sonavex::TokenVocabulary vocabulary = {
    {latinToken, "\xE2\x96\x81hello"}, {cyrillicToken, "\xE2\x96\x81\xD0\xBC\xD0\xB8\xD1\x80"}};

struct Window {
    std::shared_ptr<MLMultiArray> encoderOutput =
        scriptedEncoderOutput(hiddenSize, windowFrames, windowFrames);
};

sonavex::TdtHypothesis decode(const FreeModels& models, const Window& window, int frames,
                              std::optional<sonavex::Language> language) {
    sonavex::TdtDecoderV3 decoder{sonavex::ASRConfig{}};
    auto state = sonavex::TdtDecoderState::make(2);
    return decoder.decodeWithTimings({.encoderOutput = window.encoderOutput,
                                      .encoderSequenceLength = windowFrames,
                                      .actualAudioFrames = frames,
                                      .decoderModel = models.decoder,
                                      .jointModel = models.joint,
                                      .language = language,
                                      .vocabulary = &vocabulary},
                                     state);
}

// Allocations of one bare joint call and one bare prediction-network call, as the decoder
// makes them (same buffers, options and backings).
struct PerCallAllocations {
    long joint;
    long predictionNetwork;
};

PerCallAllocations bareCallAllocations(const FreeModels& models, const Window& window,
                                       bool needsTopK) {
    const sonavex::EncoderFrameView frames(window.encoderOutput, windowFrames, hiddenSize);
    sonavex::TdtJointBuffers buffers(hiddenSize, models.joint->description());
    sonavex::TdtPredictionNetworkInputs inputs(models.decoder->description());
    auto state = sonavex::TdtDecoderState::make(2);
    sonavex::TdtModelInference inference;
    sonavex::TdtJointDecision decision;
    // Warm up: the decision's lists and the bound inputs reach their size once per call.
    inference.runJointPrepared(frames, 1, *models.joint, buffers, needsTopK, decision);
    inference.runPredictionNetwork(latinToken, state, *models.decoder, inputs);
    return {
        bench::allocationsDuring([&] {
            inference.runJointPrepared(frames, 1, *models.joint, buffers, needsTopK, decision);
        }),
        bench::allocationsDuring(
            [&] { inference.runPredictionNetwork(latinToken, state, *models.decoder, inputs); }),
    };
}

// Decodes the window and checks the decoder's own allocations per frame.
void decodeWindow(benchmark::State& state, Pattern pattern,
                  std::optional<sonavex::Language> language) {
    const FreeModels models(pattern);
    const Window window;
    const auto perCall = bareCallAllocations(models, window, language.has_value());

    const int half = windowFrames / 2;
    decode(models, window, windowFrames, language);  // first use of every code path
    const long full =
        bench::allocationsDuring([&] { decode(models, window, windowFrames, language); });
    const long halfWindow =
        bench::allocationsDuring([&] { decode(models, window, half, language); });
    const auto fullTokens = decode(models, window, windowFrames, language).ySequence.size();
    const auto halfTokens = decode(models, window, half, language).ySequence.size();
    const long modelCalls = (windowFrames - half) * perCall.joint +
                            static_cast<long>(fullTokens - halfTokens) * perCall.predictionNetwork;
    const double decoderAllocationsPerFrame =
        static_cast<double>(full - halfWindow - modelCalls) / (windowFrames - half);

    for (auto _ : state) {
        auto hypothesis = decode(models, window, windowFrames, language);
        benchmark::DoNotOptimize(hypothesis.ySequence.data());
    }
    state.counters["frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * windowFrames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["tokens"] = static_cast<double>(fullTokens);
    state.counters["joint_allocs_per_call"] = static_cast<double>(perCall.joint);
    state.counters["network_allocs_per_call"] = static_cast<double>(perCall.predictionNetwork);
    state.counters["decoder_allocs_per_frame"] = decoderAllocationsPerFrame;
    if (decoderAllocationsPerFrame != 0) {
        state.SkipWithError("a decoding step allocated beyond its model calls");
    }
}

void BM_DecodeSilentWindow(benchmark::State& state) {
    decodeWindow(state, Pattern::silence, std::nullopt);
}

void BM_DecodeSpeechWindow(benchmark::State& state) {
    decodeWindow(state, Pattern::speech, std::nullopt);
}

void BM_DecodeSpeechWindowWithScriptFilter(benchmark::State& state) {
    decodeWindow(state, Pattern::speech, sonavex::Language::russian);
}

// One prediction through the model runtime: checks, the model function, backed outputs.
void BM_JointPredictionThroughTheRuntime(benchmark::State& state) {
    const FreeModels models(Pattern::speech);
    const Window window;
    const sonavex::EncoderFrameView frames(window.encoderOutput, windowFrames, hiddenSize);
    sonavex::TdtJointBuffers buffers(hiddenSize, models.joint->description());
    sonavex::TdtModelInference inference;
    sonavex::TdtJointDecision decision;
    for (auto _ : state) {
        inference.runJointPrepared(frames, 1, *models.joint, buffers, false, decision);
        benchmark::DoNotOptimize(decision.token);
    }
    state.counters["allocs_per_call"] =
        static_cast<double>(bareCallAllocations(models, window, false).joint);
}

void BM_PredictionNetworkThroughTheRuntime(benchmark::State& state) {
    const FreeModels models(Pattern::speech);
    sonavex::TdtPredictionNetworkInputs inputs(models.decoder->description());
    auto decoderState = sonavex::TdtDecoderState::make(2);
    sonavex::TdtModelInference inference;
    for (auto _ : state) {
        auto projection =
            inference.runPredictionNetwork(latinToken, decoderState, *models.decoder, inputs);
        benchmark::DoNotOptimize(projection.get());
    }
}

struct FreeRecognizer {
    explicit FreeRecognizer(Pattern pattern) : models(pattern) {
        sonavex::AsrModels bundle;
        bundle.preprocessor =
            loadProgrammaticModel(models.folder.path(), "free-preprocessor", freePreprocessor());
        bundle.encoder = loadProgrammaticModel(models.folder.path(), "free-encoder", freeEncoder());
        bundle.decoder = models.decoder;
        bundle.joint = models.joint;
        bundle.vocabulary = vocabulary;
        bundle.version = sonavex::AsrModelVersion::ultra;
        manager = sonavex::AsrManager::make({}, bundle);
    }

    FreeModels models;
    std::shared_ptr<sonavex::AsrManager> manager;
};

// One full window of a single-window transcription. With speech in the audio but none in
// the joint model's answers, every window runs the five recovery passes as well.
void inferWindow(benchmark::State& state, Pattern pattern, float level) {
    const FreeRecognizer recognizer(pattern);
    const std::vector<float> window(maxWindowSamples, level);
    auto decoderState = sonavex::TdtDecoderState::make(2);
    const sonavex::AsrManager::InferenceArguments arguments{.originalLength = maxWindowSamples,
                                                            .isLastChunk = true};
    const auto infer = [&] {
        return recognizer.manager->executeMLInferenceWithTimings(window, decoderState, arguments);
    };
    infer();  // the shared array cache now holds the window's input array
    const long allocations = bench::allocationsDuring(infer);
    const auto tokens = infer().hypothesis.ySequence.size();

    for (auto _ : state) {
        auto result = infer();
        benchmark::DoNotOptimize(result.hypothesis.ySequence.data());
    }
    state.counters["window"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["tokens"] = static_cast<double>(tokens);
    state.counters["allocs_per_window"] = static_cast<double>(allocations);
}

void BM_InferSpeechWindow(benchmark::State& state) {
    inferWindow(state, Pattern::speech, 0.0f);
}

void BM_InferEmptyDecodeWithRecovery(benchmark::State& state) {
    inferWindow(state, Pattern::silence, 0.1f);
}

}  // namespace

BENCHMARK(BM_DecodeSilentWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeSpeechWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeSpeechWindowWithScriptFilter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JointPredictionThroughTheRuntime);
BENCHMARK(BM_PredictionNetworkThroughTheRuntime);
BENCHMARK(BM_InferSpeechWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InferEmptyDecodeWithRecovery)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
