// Per-frame decoding of one multilingual chunk (14 encoder frames, 1.12 s of audio) at the real
// sizes: 13,088 logits, encoder frames of 1,024 features, projected frames of 640, decoder state
// [2, 1, 640]. The decode models cost nothing: they read the frame index from their frame input,
// answer from a fixed pattern in arrays they keep, and hand their state arrays back, so what is
// measured is the decoding and the model runtime's call path. Two patterns: all blank (one
// step a frame), and a token on every other frame (two steps on those frames).
//
// Reported, from one run, per arrangement and pattern:
//   chunk_us: decoding the chunk; share_pct: that time as a share of the chunk's 1.12 s (aim:
//     under 0.2 %); own_share_pct: the same less the bare model calls the chunk makes;
//   runtime_allocs_per_call: allocations of one bare prediction through the runtime, with the
//     same inputs and options;
//   decoder_allocs_per_step: the decoding's own allocations per extra step, the marginal
//     allocations of a longer chunk less what its extra model calls allocate (aim: 0; the
//     benchmark fails otherwise).
// Allocations are counted by replacing the global operator new in this program.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronFrameDecoder.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronPredictionOptions.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "NemotronRealSizes.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using testsupport::parakeet::floatArray;
using testsupport::parakeet::intArray;

using namespace bench::nemotron;

// Tokens are 1000 + the frame they are emitted on.
constexpr std::int64_t firstToken = 1000;

enum class Pattern { silence, speech };
// B3 over the projected frame, giving logits; B2 over the encoder frame, giving the token.
enum class Arrangement { projectedFused, argmaxFused };

std::shared_ptr<MLMultiArray> floats(platform::ml::MLShape shape) {
    return MLMultiArray::make(std::move(shape), MLMultiArrayDataType::float32);
}

// Frame t's feature 0 holds t.
std::shared_ptr<MLMultiArray> encoderFrames(bool projected) {
    auto frames =
        projected ? floats({1, chunkFrames, projectedWidth}) : floats({1, encoderDim, chunkFrames});
    for (std::int64_t t = 0; t < chunkFrames; ++t) {
        frames->setValue(
            projected ? platform::ml::MLShape{0, t, 0} : platform::ml::MLShape{0, 0, t},
            static_cast<double>(t));
    }
    return frames;
}

// The fused step: on an even frame with the speech pattern, the frame's token unless it was
// just fed, else the blank; kept logits (one-hot) or token id, and kept state arrays.
platform::ml::ProgrammaticModel freeFusedStep(Arrangement arrangement, Pattern pattern) {
    const bool projected = arrangement == Arrangement::projectedFused;
    const std::string frameInput = projected ? "encoder_proj" : "encoder";
    auto logits = floats({1, 1, 1, classes});
    auto tokenId = MLMultiArray::make({1, 1, 1}, MLMultiArrayDataType::int32);
    auto hidden = floats({2, 1, 640});
    auto cell = floats({2, 1, 640});
    auto lastAnswer = std::make_shared<std::int64_t>(blankId);
    return {
        platform::ml::MLModelDescription::withFeatures(
            {intArray("token", {1, 1}), intArray("token_length", {1}),
             floatArray("h_in", {2, 1, 640}), floatArray("c_in", {2, 1, 640}),
             floatArray(frameInput, projected ? platform::ml::MLShape{1, 1, projectedWidth}
                                              : platform::ml::MLShape{1, encoderDim, 1})},
            {projected ? floatArray("logits", {1, 1, 1, classes}) : intArray("token_id", {1, 1, 1}),
             floatArray("h_out", {2, 1, 640}), floatArray("c_out", {2, 1, 640})}),
        [=](const platform::ml::MLFeatureProvider& input, platform::ml::MLState*) {
            const auto frame = static_cast<std::int64_t>(
                input.featureValue(frameInput)->multiArrayValue()->data<float>()[0]);
            const auto fed =
                input.featureValue("token")->multiArrayValue()->data<std::int32_t>()[0];
            const std::int64_t token =
                pattern == Pattern::speech && frame % 2 == 0 && fed != firstToken + frame
                    ? firstToken + frame
                    : blankId;
            MLFeatureDictionary outputs = {{"h_out", MLFeatureValue::fromMultiArray(hidden)},
                                           {"c_out", MLFeatureValue::fromMultiArray(cell)}};
            if (projected) {
                logits->data<float>()[*lastAnswer] = 0;
                logits->data<float>()[token] = 1;
                *lastAnswer = token;
                outputs.emplace("logits", MLFeatureValue::fromMultiArray(logits));
            } else {
                tokenId->data<std::int32_t>()[0] = static_cast<std::int32_t>(token);
                outputs.emplace("token_id", MLFeatureValue::fromMultiArray(tokenId));
            }
            return outputs;
        }};
}

// A recognizer's decode context around the free model, and one stream's results.
struct FreeDecoding {
    FreeDecoding(Arrangement arrangement, Pattern pattern) : arrangement(arrangement) {
        auto model = testsupport::parakeet::loadProgrammaticModel(
            folder.path(),
            "free-" + std::to_string(static_cast<int>(arrangement)) + "-" +
                std::to_string(static_cast<int>(pattern)),
            freeFusedStep(arrangement, pattern));
        (arrangement == Arrangement::projectedFused ? context.models.decoderJointNoEncProj
                                                    : context.models.decoderJointArgmax) = model;
        context.options = sonavex::NemotronMultilingualPredictionOptions::makeFor(context.models);
        context.stepBuffers = sonavex::NemotronMultilingualStepBuffers::make(encoderDim);
        std::ofstream(folder.path() / "tokenizer.json")
            << "{\"1000\": \"\xE2\x96\x81w1000\", \"1002\": \"\xE2\x96\x81w1002\"}";
        tokenizer.emplace(folder.path() / "tokenizer.json", std::set<std::int64_t>{});
    }

    // Decodes the chunk's first `frames` frames as a new stream would, keeping the storage of
    // its result lists as a long stream's lists have it.
    std::size_t decode(std::int64_t frames) {
        stream.accumulatedTokenIds.clear();
        stream.accumulatedTokenTimings.clear();
        state.newTokens.clear();
        state.currentToken = static_cast<std::int32_t>(blankId);
        state.currentH = initialState;
        state.currentC = initialState;
        sonavex::NemotronTokenEmission emission(stream, nullptr, *tokenizer, 0);
        sonavex::NemotronFrameDecoder decoder(context, config, nullptr, emission);
        decoder.decodeFrames({encoded, projected, frames}, state);
        return state.newTokens.size();
    }

    // One bare prediction of the model with the inputs and options the decoding gives it.
    void bareCall() {
        const auto& model = arrangement == Arrangement::projectedFused
                                ? *context.models.decoderJointNoEncProj
                                : *context.models.decoderJointArgmax;
        const auto& options = arrangement == Arrangement::projectedFused
                                  ? *context.options.decoderJointNoEncProj
                                  : *context.options.decoderJointArgmax;
        benchmark::DoNotOptimize(model.prediction(inputs, options));
    }

    Arrangement arrangement;
    testsupport::TemporaryDirectory folder;
    sonavex::NemotronMultilingualDecodeContext context;
    const sonavex::NemotronMultilingualStreamingConfig config{};
    std::optional<sonavex::NemotronMultilingualTokenizer> tokenizer;
    std::shared_ptr<MLMultiArray> encoded = encoderFrames(false);
    std::shared_ptr<MLMultiArray> projected = encoderFrames(true);
    std::shared_ptr<MLMultiArray> initialState = floats({2, 1, 640});
    sonavex::NemotronEmittedTokens stream;
    sonavex::NemotronDecoderWorkingState state;
    sonavex::NemotronStepFeatureProvider inputs;
};

// Steps of a chunk of `frames` frames: one a frame, and one more on each frame with a token.
std::int64_t stepsOf(std::int64_t frames, std::size_t tokens) {
    return frames + static_cast<std::int64_t>(tokens);
}

void decodeChunk(benchmark::State& state, Arrangement arrangement, Pattern pattern) {
    FreeDecoding decoding(arrangement, pattern);
    const bool projected = arrangement == Arrangement::projectedFused;
    decoding.inputs.set(sonavex::NemotronStepFeatureProvider::token,
                        decoding.context.stepBuffers.tokenInputBuf);
    decoding.inputs.set(sonavex::NemotronStepFeatureProvider::tokenLength,
                        decoding.context.stepBuffers.tokenLenBuf);
    decoding.inputs.set(sonavex::NemotronStepFeatureProvider::hIn, decoding.initialState);
    decoding.inputs.set(sonavex::NemotronStepFeatureProvider::cIn, decoding.initialState);
    decoding.inputs.set(projected ? sonavex::NemotronStepFeatureProvider::encoderProj
                                  : sonavex::NemotronStepFeatureProvider::encoder,
                        projected ? decoding.context.stepBuffers.encoderProjStepBuf
                                  : decoding.context.stepBuffers.encoderStepBuf);
    decoding.context.stepBuffers.tokenInputBuf->data<std::int32_t>()[0] =
        static_cast<std::int32_t>(blankId);

    // First use of every code path and of the lists' storage.
    decoding.decode(chunkFrames);
    decoding.bareCall();
    const long perCall = bench::allocationsDuring([&] { decoding.bareCall(); });
    std::size_t fullTokens = 0;
    std::size_t halfTokens = 0;
    const long full = bench::allocationsDuring([&] { fullTokens = decoding.decode(chunkFrames); });
    const long half =
        bench::allocationsDuring([&] { halfTokens = decoding.decode(chunkFrames / 2); });
    const std::int64_t extraSteps =
        stepsOf(chunkFrames, fullTokens) - stepsOf(chunkFrames / 2, halfTokens);
    const double decoderAllocationsPerStep =
        static_cast<double>(full - half - extraSteps * perCall) / static_cast<double>(extraSteps);

    constexpr int bareRounds = 2000;
    const auto bareStart = Clock::now();
    for (int round = 0; round < bareRounds; ++round) {
        decoding.bareCall();
    }
    const double bareCallSeconds = bench::secondsSince(bareStart) / bareRounds;

    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(decoding.decode(chunkFrames));
        seconds += bench::secondsSince(start);
    }
    const double chunkTime = seconds / static_cast<double>(state.iterations());
    const double ownTime =
        chunkTime - static_cast<double>(stepsOf(chunkFrames, fullTokens)) * bareCallSeconds;
    state.counters["chunk_us"] = chunkTime * 1e6;
    state.counters["share_pct"] = 100 * chunkTime / chunkSeconds;
    state.counters["own_share_pct"] = 100 * ownTime / chunkSeconds;
    state.counters["tokens"] = static_cast<double>(fullTokens);
    state.counters["runtime_allocs_per_call"] = static_cast<double>(perCall);
    state.counters["decoder_allocs_per_step"] = decoderAllocationsPerStep;
    if (decoderAllocationsPerStep != 0) {
        state.SkipWithError("a decoding step allocated beyond its model calls");
    }
}

void BM_SilentChunkThroughB3(benchmark::State& state) {
    decodeChunk(state, Arrangement::projectedFused, Pattern::silence);
}

void BM_SpeechChunkThroughB3(benchmark::State& state) {
    decodeChunk(state, Arrangement::projectedFused, Pattern::speech);
}

void BM_SilentChunkThroughB2(benchmark::State& state) {
    decodeChunk(state, Arrangement::argmaxFused, Pattern::silence);
}

void BM_SpeechChunkThroughB2(benchmark::State& state) {
    decodeChunk(state, Arrangement::argmaxFused, Pattern::speech);
}

}  // namespace

BENCHMARK(BM_SilentChunkThroughB3);
BENCHMARK(BM_SpeechChunkThroughB3);
BENCHMARK(BM_SilentChunkThroughB2);
BENCHMARK(BM_SpeechChunkThroughB2);

BENCHMARK_MAIN();
