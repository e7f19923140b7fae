// The Paraformer and SenseVoice recognizers around models that cost nothing (each hands back
// an array it keeps), at 512 and 1,800 frames of 60 ms (30.72 s and 108 s of audio): the time
// of transcribe, transcribeWithTimestamps and transcribeDetailed as a share of the audio's
// duration (aim under 0.02%), and the allocations of one call, which grow with the audio only
// in the arrays it sizes (their count stays the same from 512 to 1,800 frames).
//
// The vocabularies have the real models' sizes (8,404 and 25,055 pieces), so the argmax over
// the scores is what it would be; Paraformer recognizes at most 512 frames of either length.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "KeptArrays.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Sonavex/ASR/Paraformer/ParaformerManager.h"
#include "Sonavex/ASR/SenseVoice/SenseVoiceManager.h"
#include "Sonavex/Shared/AppLogger.h"
#include "TestSupport/RangedInputs.h"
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

// At the 16 kHz that measure divides by, 960 samples are 0.06 s, so a benchmark argument in frames
// becomes samples by one product: 512 gives 491,520.
constexpr std::int64_t samplesPerFrame = 960;
// Each vocabulary size serves twice, as the class count of the fake scores and as the number of
// pieces built, so that every best class has a piece. Change both uses together.
constexpr std::int64_t paraformerVocabulary = 8404;
constexpr std::int64_t senseVoiceVocabulary = 25055;

MLFeatureDescription any(const char* name) {
    return MLFeatureDescription::multiArray(name, MLMultiArrayDataType::float32, {});
}

MLFeatureDescription anyInt(const char* name) {
    return MLFeatureDescription::multiArray(name, MLMultiArrayDataType::int32, {});
}

MLFeatureDictionary output(const char* name, std::shared_ptr<MLMultiArray> array) {
    return MLFeatureDictionary{{name, MLFeatureValue::fromMultiArray(std::move(array))}};
}

// A weight of 0.3 per frame: a token every three or four frames, 128 at most.
void alphas(MLMultiArray& array) {
    // The running sum of 0.3 passes 1 at the fourth frame (1.2). Over 512 frames it would reach
    // 153.6, more than the 128 rows the fake decoder returns.
    std::fill_n(array.data<float>(), array.count(), 0.3f);
}

// Scores whose best class moves with the row, as a decoder's would.
void scores(MLMultiArray& array) {
    // Needs a three-dimensional array: rows are read from the second dimension and classes from
    // the third.
    const auto rows = array.shape()[1];
    const auto classes = array.shape()[2];
    float* data = array.data<float>();
    for (std::int64_t row = 0; row < rows; ++row) {
        // Row 0 peaks at class 5 and row 1 at class 42; the remainder keeps the index inside the
        // row, so with 25,055 classes row 678 wraps to 36. Neighbouring rows never share a best
        // class. One element per row is written and the others stay as they were.
        data[row * classes + (row * 37 + 5) % classes] = 1.0f;
    }
}

// The closure holds its own reference to the kept arrays, so they live on after the constructor
// that made them returns.
std::shared_ptr<platform::ml::MLModel> preprocessor(const std::filesystem::path& folder,
                                                    const std::string& name,
                                                    std::shared_ptr<bench::KeptArrays> kept) {
    return testsupport::parakeet::loadProgrammaticModel(
        folder, name,
        {MLModelDescription::withFeatures(
             {testsupport::rangedInput("waveform", platform::ml::MLMultiArrayDataType::float32,
                                       {{1, 1}, {1, -1}})},
             {any("features")}),
         [kept](const MLFeatureProvider& input, platform::ml::MLState*) {
             const auto samples = input.featureValue("waveform")->multiArrayValue()->shape()[1];
             // Only the waveform's length is used, never its samples. Whole division drops a
             // partial frame: 1,728,000 samples give 1,800 rows.
             return output("features", kept->of({1, samples / samplesPerFrame, 560}));
         }});
}

sonavex::PieceVocabulary vocabularyOf(std::int64_t size) {
    sonavex::PieceVocabulary vocabulary;
    for (std::int64_t id = 0; id < size; ++id) {
        // Every fifth id starts with the UTF-8 bytes of U+2581, the mark SentencePiece puts at the
        // start of a word; the others continue one. Since the best class is 37 times the row plus
        // 5, rows 0, 5, 10 and so on begin words until the index first wraps.
        vocabulary.emplace(
            id, id % 5 == 0 ? "\xE2\x96\x81w" + std::to_string(id) : "p" + std::to_string(id));
    }
    return vocabulary;
}

struct FreeParaformer {
    FreeParaformer() {
        // All four models share this one store through their closures.
        auto kept = std::make_shared<bench::KeptArrays>();
        sonavex::ParaformerModels models;
        models.preprocessor = preprocessor(folder.path(), "free-paraformer-preprocessor", kept);
        models.encoder = testsupport::parakeet::loadProgrammaticModel(
            folder.path(), "free-paraformer-encoder",
            {MLModelDescription::withFeatures({any("speech"), anyInt("speech_lengths")},
                                              {any("enc_out")}),
             [kept](const MLFeatureProvider& input, platform::ml::MLState*) {
                 // The row count follows whatever length the manager passes in, so the encoder's
                 // output always matches its input. The alphas model below takes its row count
                 // from this output in the same way.
                 const auto bucket = input.featureValue("speech")->multiArrayValue()->shape()[1];
                 return output("enc_out", kept->of({1, bucket, 512}));
             }});
        models.cifAlphas = testsupport::parakeet::loadProgrammaticModel(
            folder.path(), "free-paraformer-alphas",
            {MLModelDescription::withFeatures({any("enc_out")}, {any("alphas")}),
             [kept](const MLFeatureProvider& input, platform::ml::MLState*) {
                 const auto rows = input.featureValue("enc_out")->multiArrayValue()->shape()[1];
                 return output("alphas", kept->of({1, rows}, alphas));
             }});
        models.decoder = testsupport::parakeet::loadProgrammaticModel(
            folder.path(), "free-paraformer-decoder",
            {MLModelDescription::withFeatures({any("enc"), anyInt("elen"), any("ac"), anyInt("tn")},
                                              {any("logits")}),
             [kept](const MLFeatureProvider&, platform::ml::MLState*) {
                 // The inputs are ignored and 128 rows come back whatever token count was asked
                 // for, so the scores have the same size at both audio lengths.
                 return output("logits", kept->of({1, 128, paraformerVocabulary}, scores));
             }});
        models.vocabulary = vocabularyOf(paraformerVocabulary);
        manager = std::make_unique<sonavex::ParaformerManager>(std::move(models));
    }

    // Declared before the manager so that it exists while the constructor loads models into it,
    // and is destroyed after the manager that uses them.
    testsupport::TemporaryDirectory folder;
    std::unique_ptr<sonavex::ParaformerManager> manager;
};

struct FreeSenseVoice {
    FreeSenseVoice() {
        auto kept = std::make_shared<bench::KeptArrays>();
        sonavex::SenseVoiceModels models;
        models.preprocessor = preprocessor(folder.path(), "free-sensevoice-preprocessor", kept);
        models.encoder = testsupport::parakeet::loadProgrammaticModel(
            folder.path(), "free-sensevoice-encoder",
            {MLModelDescription::withFeatures(
                 {any("speech"), anyInt("speech_lengths"), anyInt("language"), anyInt("textnorm")},
                 {any("ctc_logits")}),
             [kept](const MLFeatureProvider& input, platform::ml::MLState*) {
                 const auto bucket = input.featureValue("speech")->multiArrayValue()->shape()[1];
                 // The output has four rows more than the speech input, so a bucket of 512 gives
                 // 516 rows of scores.
                 return output("ctc_logits",
                               kept->of({1, bucket + 4, senseVoiceVocabulary}, scores));
             }});
        models.vocabulary = vocabularyOf(senseVoiceVocabulary);
        manager = std::make_unique<sonavex::SenseVoiceManager>(std::move(models), 0, 15);
    }

    // Declared first for the same reason as in FreeParaformer: it must outlive the manager.
    testsupport::TemporaryDirectory folder;
    std::unique_ptr<sonavex::SenseVoiceManager> manager;
};

// Times the call (after one warm-up call) and reports its share of the audio and its
// allocations.
template <typename Call>
void measure(benchmark::State& state, Call call) {
    const std::int64_t frames = state.range(0);
    const std::vector<float> audio(static_cast<std::size_t>(frames * samplesPerFrame), 0.01f);
    // This untimed call lets the kept arrays be made and filled first, so that their cost and
    // their allocations stay out of the figures.
    call(audio);
    double seconds = 0;
    long allocations = 0;
    for (auto _ : state) {
        const long before = bench::allocationCount.load();
        const auto start = Clock::now();
        call(audio);
        // Assigned, not summed: the counters show the last iteration alone, while the library's
        // own time column averages over all of them.
        seconds = bench::secondsSince(start);
        allocations = bench::allocationCount.load() - before;
    }
    // The share is taken of all the audio passed in, even where the recognizer uses less. At 512
    // frames (30.72 s), a call of 3 ms is about 0.0098%, and the 0.02% aim is about 6.1 ms.
    const double audioSeconds = static_cast<double>(audio.size()) / 16000.0;
    state.counters["call_ms"] = seconds * 1000;
    state.counters["audio_s"] = audioSeconds;
    state.counters["share_pct"] = 100 * seconds / audioSeconds;
    state.counters["allocations"] = static_cast<double>(allocations);
}

void BM_ParaformerTranscribe(benchmark::State& state) {
    // Built before measure starts, so loading the models and making the vocabulary are not timed.
    FreeParaformer free;
    measure(state, [&](const std::vector<float>& audio) {
        // The result is destroyed inside the lambda, so freeing it counts towards the call's time.
        benchmark::DoNotOptimize(free.manager->transcribe(audio));
    });
}
BENCHMARK(BM_ParaformerTranscribe)->Arg(512)->Arg(1800)->Unit(benchmark::kMillisecond);

void BM_ParaformerTranscribeWithTimestamps(benchmark::State& state) {
    FreeParaformer free;
    measure(state, [&](const std::vector<float>& audio) {
        benchmark::DoNotOptimize(free.manager->transcribeWithTimestamps(audio));
    });
}
BENCHMARK(BM_ParaformerTranscribeWithTimestamps)
    ->Arg(512)
    ->Arg(1800)
    ->Unit(benchmark::kMillisecond);

void BM_SenseVoiceTranscribeDetailed(benchmark::State& state) {
    FreeSenseVoice free;
    measure(state, [&](const std::vector<float>& audio) {
        benchmark::DoNotOptimize(free.manager->transcribeDetailed(audio));
    });
}
BENCHMARK(BM_SenseVoiceTranscribeDetailed)->Arg(512)->Arg(1800)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out in place of BENCHMARK_MAIN because the logger must be silenced before any benchmark
// runs.
int main(int argc, char** argv) {
    // The Paraformer's warning for audio past 512 frames would print at every call.
    sonavex::AppLogger::setMirrorsToConsole(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
