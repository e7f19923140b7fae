// The option-choice classifier around a model that costs nothing: scoring a context of 1 MB
// against 32 options of 100 KB each, against scoring short texts in the same run. Only the
// first 225 and 97 bytes of the texts are ever read and the result views the chosen option
// without copying it, so the long texts should cost at most 1.2 times the short ones. The free
// model always chooses option 0; a second long case makes that one short, which should then
// change nothing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Sonavex/Decision/Selvane/SelvaneManager.h"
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

struct FreeClassifier {
    FreeClassifier() {
        auto logits = MLMultiArray::make({1, 32}, MLMultiArrayDataType::float32);
        auto probabilities = MLMultiArray::make({1, 32}, MLMultiArrayDataType::float32);
        probabilities->data<float>()[0] = 1.0f;
        const auto ints = [](const char* name, platform::ml::MLShape shape) {
            return MLFeatureDescription::multiArray(name, MLMultiArrayDataType::int32,
                                                    std::move(shape));
        };
        const auto floats = [](const char* name) {
            return MLFeatureDescription::multiArray(name, MLMultiArrayDataType::float32, {1, 32});
        };
        manager =
            std::make_unique<sonavex::SelvaneManager>(testsupport::parakeet::loadProgrammaticModel(
                folder.path(), "free-selvane",
                {MLModelDescription::withFeatures(
                     {ints("context_ids", {1, 224}), ints("option_ids", {1, 32, 96}),
                      ints("option_mask", {1, 32})},
                     {floats("logits"), floats("probabilities")}),
                 [=](const MLFeatureProvider&, platform::ml::MLState*) {
                     return MLFeatureDictionary{
                         {"logits", MLFeatureValue::fromMultiArray(logits)},
                         {"probabilities", MLFeatureValue::fromMultiArray(probabilities)}};
                 }}));
    }

    testsupport::TemporaryDirectory folder;
    std::unique_ptr<sonavex::SelvaneManager> manager;
};

double secondsPerScore(sonavex::SelvaneManager& manager, const std::string& context,
                       const std::vector<std::string>& options, int rounds) {
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        benchmark::DoNotOptimize(manager.score(context, options));
    }
    return bench::secondsSince(start) / rounds;
}

void BM_ScoreLongAgainstShortTexts(benchmark::State& state) {
    FreeClassifier free;
    const std::string longContext(1 << 20, 'c');
    const std::vector<std::string> longOptions(32, std::string(100 * 1024, 'o'));
    auto longButChosen = longOptions;
    longButChosen[0] = "option";
    const std::string shortContext = "Which one?";
    const std::vector<std::string> shortOptions(32, "option");
    // Each case's best batch: the cases take turns batch by batch, so that load from elsewhere
    // on the machine falls on all of them alike, and the best batch is the least disturbed.
    constexpr int batches = 40;
    constexpr int rounds = 100;
    double shortSeconds = std::numeric_limits<double>::infinity();
    double longSeconds = shortSeconds;
    double longButChosenSeconds = shortSeconds;
    for (auto _ : state) {
        for (int batch = 0; batch < batches; ++batch) {
            shortSeconds = std::min(
                shortSeconds, secondsPerScore(*free.manager, shortContext, shortOptions, rounds));
            longSeconds = std::min(
                longSeconds, secondsPerScore(*free.manager, longContext, longOptions, rounds));
            longButChosenSeconds =
                std::min(longButChosenSeconds,
                         secondsPerScore(*free.manager, longContext, longButChosen, rounds));
        }
    }
    state.counters["short_us"] = shortSeconds * 1e6;
    state.counters["long_us"] = longSeconds * 1e6;
    state.counters["long_x_short"] = longSeconds / shortSeconds;
    state.counters["long_chosen_short_us"] = longButChosenSeconds * 1e6;
    state.counters["long_chosen_short_x_short"] = longButChosenSeconds / shortSeconds;
}
BENCHMARK(BM_ScoreLongAgainstShortTexts)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
