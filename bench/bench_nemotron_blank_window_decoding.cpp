// Speculative blank decoding against per-frame decoding of a multilingual stream, with decode
// models that cost a fixed time per call (each spins for callMicros), at the real sizes: 13,088
// logits, encoder frames of 1,024 features, projected frames of 640, decoder state [2, 1, 640],
// 14 frames a chunk, K = 8. The per-frame decoding steps the projected fused network (B3) on
// every frame; the speculative decoding runs the bare prediction network and the batched joint
// once a window and drains hit frames through the same B3.
//
// One stream of 10 chunks (140 frames) per pattern:
//   all blank: the aim is at least 3x faster (4 calls a chunk against 14);
//   90 % blank: a token on every tenth frame;
//   dense speech: a token on every frame, the price of speculating (3 calls a frame against 2).
// Reported, from one run, per pattern: per_frame_ms and speculative_ms for the stream, speedup
// (per-frame time over speculative time; below 1 is the price), and the model calls of each.

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronBlankWindowDecoder.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronFrameDecoder.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

#include "ElapsedTime.h"
#include "NemotronRealSizes.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using testsupport::parakeet::floatArray;
using testsupport::parakeet::intArray;

using namespace bench::nemotron;

constexpr int chunks = 10;
constexpr std::int64_t k = 8;
constexpr auto callMicros = std::chrono::microseconds(100);
// Tokens are 1000 + the frame they are emitted on.
constexpr std::int64_t firstToken = 1000;

enum class Pattern { silence, sparse, dense };

// A model call's fixed cost.
void spin() {
    const auto end = Clock::now() + callMicros;
    while (Clock::now() < end) {
    }
}

std::shared_ptr<MLMultiArray> floats(MLShape shape) {
    return MLMultiArray::make(std::move(shape), MLMultiArrayDataType::float32);
}

// The frame's token when it speaks and was not just fed it; else the blank.
std::int64_t answer(Pattern pattern, std::int64_t frame, std::int64_t fed) {
    const bool speaks =
        pattern == Pattern::dense || (pattern == Pattern::sparse && frame % 10 == 3);
    return speaks && fed != firstToken + frame ? firstToken + frame : blankId;
}

struct CostedModels {
    std::shared_ptr<std::atomic<long>> calls = std::make_shared<std::atomic<long>>(0);

    MLFeatureDictionary state(MLFeatureDictionary outputs) const {
        outputs.emplace("h_out", MLFeatureValue::fromMultiArray(floats({2, 1, 640})));
        outputs.emplace("c_out", MLFeatureValue::fromMultiArray(floats({2, 1, 640})));
        return outputs;
    }

    // B3 over the projected frame, whose element 0 holds the frame index.
    platform::ml::ProgrammaticModel projectedFused(Pattern pattern) const {
        auto logits = floats({1, 1, 1, classes});
        auto last = std::make_shared<std::int64_t>(blankId);
        return {platform::ml::MLModelDescription::withFeatures(
                    {intArray("token", {1, 1}), intArray("token_length", {1}),
                     floatArray("h_in", {2, 1, 640}), floatArray("c_in", {2, 1, 640}),
                     floatArray("encoder_proj", {1, 1, projectedWidth})},
                    {floatArray("logits", {1, 1, 1, classes}), floatArray("h_out", {2, 1, 640}),
                     floatArray("c_out", {2, 1, 640})}),
                [=, this](const MLFeatureProvider& input, platform::ml::MLState*) {
                    spin();
                    ++*calls;
                    const auto frame = static_cast<std::int64_t>(
                        input.featureValue("encoder_proj")->multiArrayValue()->data<float>()[0]);
                    const auto fed =
                        input.featureValue("token")->multiArrayValue()->data<std::int32_t>()[0];
                    logits->data<float>()[*last] = 0;
                    *last = answer(pattern, frame, fed);
                    logits->data<float>()[*last] = 1;
                    return state({{"logits", MLFeatureValue::fromMultiArray(logits)}});
                }};
    }

    // The bare prediction network: "decoder_out" holds the token fed in element 0.
    platform::ml::ProgrammaticModel decoder() const {
        return {platform::ml::MLModelDescription::withFeatures(
                    {intArray("token", {1, 1}), intArray("token_length", {1}),
                     floatArray("h_in", {2, 1, 640}), floatArray("c_in", {2, 1, 640})},
                    {floatArray("decoder_out", {1, 640, 1}), floatArray("h_out", {2, 1, 640}),
                     floatArray("c_out", {2, 1, 640})}),
                [=, this](const MLFeatureProvider& input, platform::ml::MLState*) {
                    spin();
                    ++*calls;
                    auto out = floats({1, 640, 1});
                    out->data<float>()[0] = static_cast<float>(
                        input.featureValue("token")->multiArrayValue()->data<std::int32_t>()[0]);
                    return state({{"decoder_out", MLFeatureValue::fromMultiArray(out)}});
                }};
    }

    // The batched joint: a row is a frame when its element 1 is set (zero rows answer blank).
    platform::ml::ProgrammaticModel batchedJoint(Pattern pattern) const {
        auto logits = floats({1, k, 1, classes});
        // The one-hot entries of the last answer, cleared before the next.
        auto last = std::make_shared<std::array<std::int64_t, k>>();
        return {platform::ml::MLModelDescription::withFeatures(
                    {floatArray("encoder_proj", {1, k, projectedWidth}),
                     floatArray("decoder", {1, 640, 1})},
                    {floatArray("logits", {1, k, 1, classes})}),
                [=, this](const MLFeatureProvider& input, platform::ml::MLState*) {
                    spin();
                    ++*calls;
                    const float* rows =
                        input.featureValue("encoder_proj")->multiArrayValue()->data<float>();
                    const auto fed = static_cast<std::int64_t>(
                        input.featureValue("decoder")->multiArrayValue()->data<float>()[0]);
                    float* values = logits->data<float>();
                    for (std::int64_t row = 0; row < k; ++row) {
                        values[row * classes + (*last)[row]] = 0;
                        const float* frame = rows + row * projectedWidth;
                        const auto token =
                            frame[1] == 0
                                ? blankId
                                : answer(pattern, static_cast<std::int64_t>(frame[0]), fed);
                        values[row * classes + token] = 1;
                        (*last)[row] = token;
                    }
                    return MLFeatureDictionary{{"logits", MLFeatureValue::fromMultiArray(logits)}};
                }};
    }
};

// One stream's decoding, per-frame or speculative, over its own context and counted models.
struct CostedDecoding {
    CostedDecoding(Pattern pattern, bool speculative) : speculative(speculative) {
        const std::string name = std::to_string(static_cast<int>(pattern)) +
                                 (speculative ? "-speculative" : "-per-frame");
        auto load = [&](const std::string& stem, platform::ml::ProgrammaticModel model) {
            return testsupport::parakeet::loadProgrammaticModel(folder.path(), stem + name,
                                                                std::move(model));
        };
        context.models.decoderJointNoEncProj = load("b3-", models.projectedFused(pattern));
        if (speculative) {
            context.models.decoder = load("decoder-", models.decoder());
            context.models.jointNoEncProjBatched = load("batched-", models.batchedJoint(pattern));
            context.models.jointNoEncProjBatchedK = k;
        }
        context.options = sonavex::NemotronMultilingualPredictionOptions::makeFor(context.models);
        context.stepBuffers = sonavex::NemotronMultilingualStepBuffers::make(encoderDim);
        std::ofstream(folder.path() / "tokenizer.json") << "{\"1000\": \"\xE2\x96\x81w\"}";
        tokenizer.emplace(folder.path() / "tokenizer.json", std::set<std::int64_t>{});
        for (int chunk = 0; chunk < chunks; ++chunk) {
            auto encoded = floats({1, encoderDim, chunkFrames});
            auto projected = floats({1, chunkFrames, projectedWidth});
            for (std::int64_t t = 0; t < chunkFrames; ++t) {
                const auto frame = static_cast<double>(chunk * chunkFrames + t);
                encoded->setValue(MLShape{0, 0, t}, frame);
                projected->setValue(MLShape{0, t, 0}, frame);
                projected->setValue(MLShape{0, t, 1}, 1);
            }
            frames[chunk] = {encoded, projected, chunkFrames};
        }
    }

    // Decodes the stream from its start; gives the tokens emitted.
    std::size_t decodeStream() {
        stream = {};
        state = {.currentToken = static_cast<std::int32_t>(blankId),
                 .currentH = floats({2, 1, 640}),
                 .currentC = floats({2, 1, 640})};
        for (int chunk = 0; chunk < chunks; ++chunk) {
            sonavex::NemotronTokenEmission emission(stream, nullptr, *tokenizer,
                                                    chunk * chunkFrames);
            if (speculative) {
                sonavex::NemotronBlankWindowDecoder decoder(context, config, nullptr, emission);
                decoder.decodeFrames(frames[chunk], state);
            } else {
                sonavex::NemotronFrameDecoder decoder(context, config, nullptr, emission);
                decoder.decodeFrames(frames[chunk], state);
            }
        }
        return stream.accumulatedTokenIds.size();
    }

    bool speculative;
    CostedModels models;
    testsupport::TemporaryDirectory folder;
    sonavex::NemotronMultilingualDecodeContext context;
    const sonavex::NemotronMultilingualStreamingConfig config{};
    std::optional<sonavex::NemotronMultilingualTokenizer> tokenizer;
    sonavex::NemotronFrameDecoder::EncoderFrames frames[chunks];
    sonavex::NemotronEmittedTokens stream;
    sonavex::NemotronDecoderWorkingState state;
};

// Times one decoding of the stream; gives seconds and counts its calls into `calls`.
double timedStream(CostedDecoding& decoding, long& calls, std::size_t& tokens) {
    const long before = decoding.models.calls->load();
    const auto start = Clock::now();
    tokens = decoding.decodeStream();
    const double seconds = bench::secondsSince(start);
    calls = decoding.models.calls->load() - before;
    return seconds;
}

void compare(benchmark::State& state, Pattern pattern) {
    CostedDecoding perFrame(pattern, false);
    CostedDecoding speculative(pattern, true);
    double perFrameSeconds = 0;
    double speculativeSeconds = 0;
    long perFrameCalls = 0;
    long speculativeCalls = 0;
    std::size_t perFrameTokens = 0;
    std::size_t speculativeTokens = 0;
    for (auto _ : state) {
        perFrameSeconds += timedStream(perFrame, perFrameCalls, perFrameTokens);
        speculativeSeconds += timedStream(speculative, speculativeCalls, speculativeTokens);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["per_frame_ms"] = 1e3 * perFrameSeconds / iterations;
    state.counters["speculative_ms"] = 1e3 * speculativeSeconds / iterations;
    state.counters["speedup"] = perFrameSeconds / speculativeSeconds;
    state.counters["per_frame_calls"] = static_cast<double>(perFrameCalls);
    state.counters["speculative_calls"] = static_cast<double>(speculativeCalls);
    state.counters["tokens"] = static_cast<double>(speculativeTokens);
    if (perFrame.stream.accumulatedTokenIds != speculative.stream.accumulatedTokenIds) {
        state.SkipWithError("the two decodings emitted different tokens");
    }
}

void BM_AllBlankStream(benchmark::State& state) {
    compare(state, Pattern::silence);
}

void BM_NinetyPercentBlankStream(benchmark::State& state) {
    compare(state, Pattern::sparse);
}

void BM_DenseSpeechStream(benchmark::State& state) {
    compare(state, Pattern::dense);
}

}  // namespace

BENCHMARK(BM_AllBlankStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NinetyPercentBlankStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseSpeechStream)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
