// Corvina's own work around models that cost nothing.
//
// One chunk of 4000 frames (200 tokens of 20 frames: 100 s of audio, 2,400,000 noise values)
// through text and acoustic models that answer with ready-made arrays: the synthesizer's time
// (expansion, noise, the copies in and out) as a share of the audio, aim under 0.5 %; the
// allocations of the hundredth chunk against the first, aim 1 (flat); and the peak memory one
// chunk adds above what the models hold, aim under 64 MB.
//
// Cutting 1 MB of text into sentences and each sentence into chunks of 510 scalars, against
// the user-perceived characters of the same text measured in the same round, aim within 3
// times.

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "PeakMemory.h"
#include "ReadyAnswerModel.h"
#include "RoundSpread.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Sonavex/TTS/Corvina/Pipeline/CorvinaSentenceSplitter.h"
#include "Sonavex/TTS/Corvina/Pipeline/CorvinaSynthesizer.h"
#include "Sonavex/TTS/Shared/PhonemeChunker.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t tokens = 200;
constexpr std::int64_t framesPerToken = 20;
constexpr std::int64_t frames = tokens * framesPerToken;
constexpr std::int64_t samples = frames * 600;
constexpr double audioSeconds = static_cast<double>(samples) / 24000.0;

// A model that answers every prediction with the same ready-made float32 arrays.
std::shared_ptr<platform::ml::MLModel> freeModel(
    const testsupport::TemporaryDirectory& folder, const std::string& name,
    const std::vector<std::pair<std::string, MLShape>>& outputs, float value) {
    MLFeatureDictionary answer;
    for (const auto& [output, shape] : outputs) {
        auto array = MLMultiArray::make(shape, MLMultiArrayDataType::float32);
        std::fill_n(array->data<float>(), array->count(), value);
        answer.emplace(output, MLFeatureValue::fromMultiArray(array));
    }
    return testsupport::parakeet::loadProgrammaticModel(folder.path(), name,
                                                        bench::readyAnswerModel(std::move(answer)));
}

void BM_CorvinaChunkOf4000Frames(benchmark::State& state) {
    testsupport::TemporaryDirectory folder;
    // Every output of the text model is 20: the durations of 20 frames, and features.
    const auto text = freeModel(
        folder, "free-corvina-text",
        {{"duration", {1, tokens}}, {"d", {1, 224, tokens}}, {"asr_tok", {1, 512, tokens}}},
        static_cast<float>(framesPerToken));
    const auto acoustic =
        freeModel(folder, "free-corvina-acoustic", {{"audio", {1, 1, samples}}}, 0.0f);
    std::vector<std::int32_t> ids(tokens, 5);
    ids.front() = ids.back() = 0;

    std::vector<double> ownPercents;
    long firstAllocations = 0;
    long lastAllocations = 0;
    double peakAddedMegabytes = 0;
    for (auto _ : state) {
        for (int chunk = 1; chunk <= 100; ++chunk) {
            if (chunk == 1) {
                bench::resetPeakResidentMemory();
            }
            const double residentBefore = bench::peakResidentMegabytes();
            const long allocationsBefore = bench::allocationCount.load();
            const auto start = Clock::now();
            const auto audio =
                sonavex::CorvinaSynthesizer::synthesize(ids, 1.0f, chunk, *text, *acoustic);
            ownPercents.push_back(bench::secondsSince(start) / audioSeconds * 100.0);
            const long allocations = bench::allocationCount.load() - allocationsBefore;
            benchmark::DoNotOptimize(audio.data());
            if (audio.size() != static_cast<std::size_t>(samples)) {
                state.SkipWithError("the chunk is not 4000 frames long");
                return;
            }
            if (chunk == 1) {
                firstAllocations = allocations;
                peakAddedMegabytes = bench::peakResidentMegabytes() - residentBefore;
            }
            lastAllocations = allocations;
        }
    }
    bench::reportSpread(state, "own_percent_of_audio", ownPercents);
    state.counters["allocations_first"] = static_cast<double>(firstAllocations);
    state.counters["allocations_hundredth_x_first"] =
        static_cast<double>(lastAllocations) / static_cast<double>(firstAllocations);
    state.counters["peak_added_MB"] = peakAddedMegabytes;
}
BENCHMARK(BM_CorvinaChunkOf4000Frames)->Unit(benchmark::kMillisecond)->Iterations(1);

// Sentences of a few words with numbers, abbreviations, ellipses and line breaks.
std::string corvinaText(std::size_t bytes) {
    const std::vector<std::string> words = {"the",  "quick", "Dr.",  "3.5",  "brown", "fox",
                                            "café", "jumps", "over", "lazy", "dog's", "—"};
    const std::vector<std::string> marks = {" ", " ", " ", ", ", ". ", "! ", "\u2026 ", "\n"};
    std::string text;
    std::uint32_t seed = 1;
    while (text.size() < bytes) {
        seed = seed * 1664525u + 1013904223u;
        text += words[(seed >> 8) % words.size()];
        text += marks[(seed >> 16) % marks.size()];
    }
    return text;
}

void BM_CorvinaSentencesAndChunksAgainstCharacters(benchmark::State& state) {
    const std::string text = corvinaText(1 << 20);
    std::vector<double> ratios;
    std::size_t chunks = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        chunks = 0;
        for (const auto& sentence : sonavex::CorvinaSentenceSplitter::sentences(text)) {
            chunks +=
                sonavex::PhonemeChunker::chunk(
                    sentence, 510, sonavex::PhonemeChunker::defaultBoundaryPunctuation(), true)
                    .size();
        }
        const double splitting = bench::secondsSince(start);

        start = Clock::now();
        benchmark::DoNotOptimize(platform::text::graphemeClusters(text).size());
        ratios.push_back(splitting / bench::secondsSince(start));
    }
    bench::reportSpread(state, "split_over_characters", ratios);
    state.counters["chunks"] = static_cast<double>(chunks);
}
BENCHMARK(BM_CorvinaSentencesAndChunksAgainstCharacters)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
