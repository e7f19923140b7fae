// Supertonic-3 against its peers in the same round:
// - one chunk (T = 128 latent frames of C = 144 channels, eight denoising steps) around models
//   that cost nothing: the synthesizer's own time as a share of the chunk's 8.9 s of audio
//   (aim: under 1%), and the allocations each denoising step adds, counted between one and
//   two steps and between eight and sixteen (aim: flat across steps);
// - `preprocess` and `chunk` of 1 MB of text against `compatibilityDecomposition` of the same
//   text, in CPU time (aim: within 5 times each).

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "PickedWords.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLFeatureValue.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Platform/Text/Normalization.h"
#include "ProcessCpuClock.h"
#include "RoundSpread.h"
#include "Sonavex/ModelNames/ModelNamesSupertonic3.h"
#include "Sonavex/TTS/Supertonic3/Pipeline/Preprocess/Supertonic3TextChunker.h"
#include "Sonavex/TTS/Supertonic3/Pipeline/Preprocess/Supertonic3UnicodeProcessor.h"
#include "Sonavex/TTS/Supertonic3/Pipeline/Synthesize/Supertonic3Synthesizer.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

namespace ml = platform::ml;
namespace names = sonavex::ModelNames::Supertonic3;
using Clock = std::chrono::steady_clock;

// The prepared audio is 128 * 3,072 = 393,216 samples long. The predicted 8.91 s is 392,931
// samples at 44,100 Hz, or 127.9 frames, which rounds up to 128. Change the duration along with
// these numbers.
constexpr std::int64_t latentFrames = 128;
constexpr std::int64_t samplesPerFrame = 3072;
// Just under 128 frames of 3,072 samples at 44,100 Hz.
constexpr float chunkSeconds = 8.91f;

// A model of the given inputs that answers one prepared output, or passes an input through.
ml::ProgrammaticModel freeModel(const std::vector<std::string>& inputs, std::string output,
                                std::shared_ptr<ml::MLMultiArray> answer,
                                std::string passedInput = {}) {
    // All inputs start out declared as float32 with an empty shape; the one exception is patched
    // below.
    std::vector<ml::MLFeatureDescription> declared;
    for (const auto& input : inputs) {
        declared.push_back(
            ml::MLFeatureDescription::multiArray(input, ml::MLMultiArrayDataType::float32, {}));
    }
    // Token ids are integers, so their entry is replaced. Only the first position is looked at, so
    // a caller must list text_ids first. The empty test comes before front(), which is undefined
    // on an empty vector.
    if (!inputs.empty() && inputs.front() == "text_ids") {
        declared.front() =
            ml::MLFeatureDescription::multiArray("text_ids", ml::MLMultiArrayDataType::int32, {});
    }
    auto description = ml::MLModelDescription::withFeatures(
        declared,
        {ml::MLFeatureDescription::multiArray(output, ml::MLMultiArrayDataType::float32, {})});
    // The lambda holds its own copies of the names and a shared pointer to the answer, so the
    // array lives as long as the registered model does.
    return {
        std::move(description),
        [output, answer, passedInput](const ml::MLFeatureProvider& input, ml::MLState*) {
            // Passing through returns the input's value under the output name, so the answer may
            // be null in this mode. The named input must be present in every prediction, since its
            // value is dereferenced directly.
            if (!passedInput.empty()) {
                return ml::MLFeatureDictionary{{output, *input.featureValue(passedInput)}};
            }
            return ml::MLFeatureDictionary{{output, ml::MLFeatureValue::fromMultiArray(answer)}};
        }};
}

// A loaded store over free models in a folder of its own.
struct FreeSupertonic3 {
    // Declared before the store so that it is destroyed after it, and the files stay on disk for
    // the store's whole life.
    testsupport::TemporaryDirectory folder;
    std::shared_ptr<sonavex::Supertonic3ModelStore> store;

    // Models are registered first, then the folders and files that refer to them are written, and
    // the store loads last, when all of it is in place.
    FreeSupertonic3() {
        // This single value is the predicted length in seconds for the whole text, so the chunk's
        // size does not depend on what is said.
        auto duration = ml::MLMultiArray::make({1}, ml::MLMultiArrayDataType::float32);
        *duration->data<float>() = chunkSeconds;
        ml::registerProgrammaticModel(
            "bench-supertonic3-duration",
            freeModel({"text_ids", "text_mask", "style_dp"}, "duration", duration));
        ml::registerProgrammaticModel(
            "bench-supertonic3-encoder",
            freeModel({"text_ids", "text_mask", "style_ttl"}, "text_emb",
                      ml::MLMultiArray::make({1, 256, 128}, ml::MLMultiArrayDataType::float32)));
        ml::registerProgrammaticModel(
            "bench-supertonic3-estimator",
            freeModel({"noisy_latent", "text_emb", "style_ttl", "latent_mask", "text_mask",
                       "current_step", "total_step"},
                      "denoised_latent", nullptr, "noisy_latent"));
        // The waveform length is fixed at 393,216 samples and does not follow the latent it is
        // given.
        ml::registerProgrammaticModel(
            "bench-supertonic3-vocoder",
            freeModel({"latent"}, "wav",
                      ml::MLMultiArray::make({1, latentFrames * samplesPerFrame},
                                             ml::MLMultiArrayDataType::float32)));
        const auto repository = folder.path() / "supertonic-3";
        ml::writeProgrammaticModelFolder(repository / names::textEncoderFile,
                                         "bench-supertonic3-encoder");
        ml::writeProgrammaticModelFolder(repository / names::durationPredictorFile,
                                         "bench-supertonic3-duration");
        ml::writeProgrammaticModelFolder(repository / names::vocoderFile,
                                         "bench-supertonic3-vocoder");
        // The "int8" here has to name the same variant as the quantization passed to the store
        // below, or the store would look for a different file.
        ml::writeProgrammaticModelFolder(repository / names::vectorEstimatorFile("int8"),
                                         "bench-supertonic3-estimator");
        platform::files::writeAtomically(repository / names::configFile,
                                         sonavex::Supertonic3Config::defaults().encoded());
        // An empty JSON list is enough here, because freeSynthesizer builds its text processor
        // from a table in memory.
        platform::files::writeAtomically(repository / names::unicodeIndexerFile, "[]");
        store = std::make_shared<sonavex::Supertonic3ModelStore>(
            folder.path(), ml::MLComputeUnits::cpuOnly,
            sonavex::Supertonic3VectorEstimator::dynamic(sonavex::Supertonic3Quantization::int8));
        store->loadIfNeeded();
    }
};

// The table maps each code from 0 to 127 to itself, so "A" (65) becomes id 65. That covers the
// plain ASCII sentences used by the benchmarks. The synthesizer shares the store, while the model
// folder still belongs to the FreeSupertonic3 object, which should outlive it.
sonavex::Supertonic3Synthesizer freeSynthesizer(const FreeSupertonic3& models) {
    std::vector<std::int64_t> indexer(128);
    for (std::size_t value = 0; value < indexer.size(); ++value) {
        indexer[value] = static_cast<std::int64_t>(value);
    }
    return sonavex::Supertonic3Synthesizer(models.store,
                                           sonavex::Supertonic3UnicodeProcessor(indexer));
}

// Each data vector must hold as many values as its shape multiplies to: 50 * 256 = 12,800 for the
// first and 8 * 16 = 128 for the second.
sonavex::Supertonic3VoiceStyle benchVoice() {
    return {"M1",
            std::vector<float>(50 * 256, 0.1f),
            {1, 50, 256},
            std::vector<float>(128, 0.1f),
            {1, 8, 16}};
}

void BM_ChunkShareOfItsAudio(benchmark::State& state) {
    const FreeSupertonic3 models;
    const auto synthesizer = freeSynthesizer(models);
    const auto voice = benchVoice();
    // The integer product is converted before dividing, so the result keeps its fraction: about
    // 8.92 s.
    const double audioSeconds = static_cast<double>(latentFrames * samplesPerFrame) /
                                sonavex::Supertonic3Constants::sampleRate;
    std::vector<double> shares;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto result =
            synthesizer.infer("The quick brown fox jumps over the lazy dog.", "en", voice, 8, 1.0f);
        // The clock is read while the result is still alive, so freeing the samples is not timed.
        // A run of 44.6 ms would score about 0.5 percent.
        shares.push_back(bench::secondsSince(start) / audioSeconds * 100.0);
        benchmark::DoNotOptimize(result.samples.data());
    }
    bench::reportSpread(state, "percent_of_audio", shares);
}
BENCHMARK(BM_ChunkShareOfItsAudio)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_AllocationsPerDenoisingStep(benchmark::State& state) {
    const FreeSupertonic3 models;
    const auto synthesizer = freeSynthesizer(models);
    const auto voice = benchVoice();
    // Counts every allocation of one whole call, including those that do not depend on the number
    // of steps. Only differences between two such counts say something about a single step.
    const auto allocationsOf = [&](int steps) {
        const long before = bench::allocationCount.load();
        benchmark::DoNotOptimize(synthesizer.infer("Hello there.", "en", voice, steps, 1.0f));
        return bench::allocationCount.load() - before;
    };
    std::vector<double> early;
    std::vector<double> late;
    for (auto _ : state) {
        // Text, voice and speed are the same in both calls, so the fixed costs cancel and what
        // remains is the second step's share.
        early.push_back(static_cast<double>(allocationsOf(2) - allocationsOf(1)));
        // Sixteen steps less eight leaves eight, hence the division: a difference of 24
        // allocations would mean 3 per step. A figure close to the early one shows that later
        // steps cost no more.
        late.push_back(static_cast<double>(allocationsOf(16) - allocationsOf(8)) / 8.0);
    }
    bench::reportSpread(state, "allocations_step_2", early);
    bench::reportSpread(state, "allocations_per_step_9_to_16", late);
}
BENCHMARK(BM_AllocationsPerDenoisingStep)->Unit(benchmark::kMillisecond)->Iterations(9);

// About 1 MB of prose: paragraphs, sentences, abbreviations, commas, quotes and accents.
std::string megabyteOfProse() {
    // The mix gives each stage something to do: accented letters for decomposition, full stops
    // inside "Dr." and "e.g.," that do not end a sentence, and a blank line after "more." for
    // paragraph breaks.
    const std::vector<std::string> pool = {"The",        "quick",        "brown,",
                                           "fox",        "jumps.",       "Dr.",
                                           "Smith",      "said",         "\u201Chello\u201D",
                                           "to",         "the",          "caf\u00E9",
                                           "na\u00EFve", "e.g.,",        "over",
                                           "lazy",       "dogs!",        "Really?",
                                           "\u2014",     "mail@example", "(etc.)",
                                           "and",        "more.\n\n"};
    std::string text;
    // The size is in bytes, not characters. Words are added a thousand at a time, so the text
    // passes the limit by at most one batch. The trailing space keeps the last word of a batch
    // apart from the next one's first.
    while (text.size() < 1'000'000) {
        text += bench::spaceJoined(bench::pickedWords(1000, pool)) + " ";
    }
    return text;
}

void BM_PreprocessAndChunkAgainstDecomposition(benchmark::State& state) {
    // Built once before the loop, so all iterations and all three operations work on the same
    // text.
    const std::string text = megabyteOfProse();
    std::vector<double> preprocessing;
    std::vector<double> chunking;
    std::vector<double> decompositionMilliseconds;
    for (auto _ : state) {
        // The text timings compare CPU time: a wait for a core on the shared machine counts for
        // neither.
        auto start = bench::ProcessCpuClock::now();
        benchmark::DoNotOptimize(platform::text::compatibilityDecomposition(text));
        // This time is the divisor for both ratios of the round, so decomposition has to run
        // first.
        const double decomposing = bench::secondsSince(start);
        decompositionMilliseconds.push_back(decomposing * 1000.0);
        start = bench::ProcessCpuClock::now();
        benchmark::DoNotOptimize(sonavex::Supertonic3UnicodeProcessor::preprocess(text, "en"));
        // If decomposition took 10 ms and preprocessing 40 ms, the ratio would be 4, inside the
        // aim of 5.
        preprocessing.push_back(bench::secondsSince(start) / decomposing);
        start = bench::ProcessCpuClock::now();
        // Chunking gets the raw text and not the preprocessed one, so its ratio is measured on the
        // same input as the divisor. The low limit of 70 splits the text into a great many chunks.
        benchmark::DoNotOptimize(sonavex::Supertonic3TextChunker::chunk(text, 70));
        chunking.push_back(bench::secondsSince(start) / decomposing);
    }
    bench::reportSpread(state, "preprocess_over_nfkd", preprocessing);
    bench::reportSpread(state, "chunk_over_nfkd", chunking);
    // The plain time is reported next to the ratios, so a shift in them can be traced to the
    // divisor or to the measured step.
    bench::reportSpread(state, "nfkd_ms", decompositionMilliseconds);
}
// Nine iterations give nine ratios per counter for the spread.
BENCHMARK(BM_PreprocessAndChunkAgainstDecomposition)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace

// Placed after the unnamed namespace closes, since the main it defines must have global scope.
BENCHMARK_MAIN();
