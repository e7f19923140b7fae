// The Silero window model seen as the detector's model of 256 ms chunks: over a scripted
// window model that records what it is given, and over the real weights.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelError.h"
#include "Platform/ML/OnnxRuntime/SileroVoiceActivityAdapter.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "TestSupport/MultiArrayValues.h"
#include "TestSupport/OnnxTestGraphs.h"
#include "TestSupport/RandomValues.h"
#include "TestSupport/TemporaryDirectory.h"

using namespace platform::ml;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testsupport::filled;
using testsupport::valuesOf;

namespace {

using Type = MLMultiArrayDataType;

// What the window model was given in one call.
struct WindowCall {
    // 576 samples in the chunk test: 64 of context and then the window's 512.
    std::vector<double> input;
    // The hidden values followed by the cell values, 128 of each, as the [2, 1, 128] tensor is
    // laid out.
    std::vector<double> state;
    std::int64_t sampleRate = 0;
};

// A window model with the public model's tensors: each call's probability is the next of
// `probabilities`, and its next state is the given one plus one everywhere.
struct ScriptedWindowModel {
    // Used in a circle when there are more calls than entries. It must not be empty, since the
    // call number is taken modulo its size.
    std::vector<float> probabilities{};
    // Shared with the registered function, so the test sees the calls made after `load` has
    // returned.
    std::shared_ptr<std::vector<WindowCall>> calls = std::make_shared<std::vector<WindowCall>>();
    // Tensors to drop from the description. The function still reads and returns all of them, so a
    // model with something left out is for being refused, not for predicting.
    std::vector<std::string> leftOut{};

    std::shared_ptr<MLModel> load(const testsupport::TemporaryDirectory& folder) const {
        std::vector<MLFeatureDescription> inputs{
            MLFeatureDescription::multiArray("input", Type::float32, {1, 576}),
            MLFeatureDescription::multiArray("state", Type::float32, {2, 1, 128}),
            MLFeatureDescription::scalar("sr", MLFeatureType::int64)};
        std::vector<MLFeatureDescription> outputs{
            MLFeatureDescription::multiArray("output", Type::float32, {1, 1}),
            MLFeatureDescription::multiArray("stateN", Type::float32, {2, 1, 128})};
        const auto kept = [&](const MLFeatureDescription& feature) {
            return std::ranges::find(leftOut, feature.name) == leftOut.end();
        };
        std::erase_if(inputs, std::not_fn(kept));
        std::erase_if(outputs, std::not_fn(kept));
        // Captures copies of the script and of the pointer to the log, not `this`, so the function
        // does not depend on the struct staying alive.
        auto function = [script = probabilities, log = calls](const MLFeatureProvider& input,
                                                              MLState*) {
            const auto state = valuesOf(*input.featureValue("state")->multiArrayValue());
            log->push_back({valuesOf(*input.featureValue("input")->multiArrayValue()), state,
                            input.featureValue("sr")->int64Value()});
            std::vector<double> next = state;
            std::ranges::for_each(next, [](double& value) { value += 1; });
            // The call is logged before this line, so the first one sees size 1 and takes entry 0.
            // With two entries, the third call takes (3 - 1) % 2 = 0 again.
            const auto probability = script[(log->size() - 1) % script.size()];
            return MLFeatureDictionary{
                {"output", MLFeatureValue::fromMultiArray(filled({1, 1}, {probability}))},
                {"stateN", MLFeatureValue::fromMultiArray(filled({2, 1, 128}, next))}};
        };
        // Gives every model in the process a name of its own; tests that load several into one
        // folder would otherwise reuse both the registered name and the path.
        static int models = 0;
        const std::string name = "silero-window-" + std::to_string(models++);
        // The registration and the folder must both be in place before the load, which is given
        // nothing but the folder's path.
        registerProgrammaticModel(
            name, {MLModelDescription::withFeatures(inputs, outputs), std::move(function)});
        writeProgrammaticModelFolder(folder / (name + ".mlmodelc"), name);
        return MLModel::load(folder / (name + ".mlmodelc"));
    }
};

// Consecutive numbers make each value tell its position, so a window cut at the wrong sample, or a
// hidden row swapped with a cell row, shows in the comparison.
std::vector<double> sequence(std::size_t count, double start) {
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = start + static_cast<double>(i);
    }
    return values;
}

// `audio` must hold 4160 samples, which is 64 of context plus eight windows of 512; `hidden` and
// `cell` hold 128 values each.
std::shared_ptr<MLFeatureProvider> predictChunk(const MLModel& model,
                                                const std::vector<double>& audio,
                                                const std::vector<double>& hidden,
                                                const std::vector<double>& cell) {
    return model.prediction(MLDictionaryFeatureProvider({
        {"audio_input", MLFeatureValue::fromMultiArray(filled({1, 4160}, audio))},
        {"hidden_state", MLFeatureValue::fromMultiArray(filled({1, 128}, hidden))},
        {"cell_state", MLFeatureValue::fromMultiArray(filled({1, 128}, cell))},
    }));
}

std::vector<double> outputValues(const MLFeatureProvider& outputs, const std::string& name) {
    return valuesOf(*outputs.featureValue(name)->multiArrayValue());
}

TEST(SileroVoiceActivityAdapterTest, RunsTheEightWindowsOfAChunkCarryingTheState) {
    testsupport::TemporaryDirectory folder;
    // The highest value, 0.9, belongs to the fourth window, so an adapter that gave the first, the
    // last or the mean probability would fail.
    ScriptedWindowModel window{.probabilities = {0.1f, 0.7f, 0.2f, 0.9f, 0.3f, 0.05f, 0.4f, 0.6f}};
    const auto adapter = adaptSileroVoiceActivityModel(window.load(folder));

    const auto& inputs = adapter->description().inputDescriptionsByName;
    EXPECT_EQ(inputs.at("audio_input").multiArrayConstraint->shape, (MLShape{1, 4160}));
    EXPECT_EQ(inputs.at("hidden_state").multiArrayConstraint->shape, (MLShape{1, 128}));

    // Sample i has the value i, while the states start at 1000 and 2000, so the two states cannot
    // be mistaken for each other.
    const auto audio = sequence(4160, 0);
    const auto hidden = sequence(128, 1000);
    const auto cell = sequence(128, 2000);
    const auto outputs = predictChunk(*adapter, audio, hidden, cell);

    const auto& calls = *window.calls;
    ASSERT_EQ(calls.size(), 8u);
    for (std::size_t k = 0; k < calls.size(); ++k) {
        SCOPED_TRACE("window " + std::to_string(k));
        // The 64 samples before the window, then its 512.
        EXPECT_THAT(calls[k].input, ElementsAreArray(sequence(576, 512.0 * k)));
        EXPECT_EQ(calls[k].sampleRate, 16000);
        // The scripted model adds one to the state in each call, so window k must be given the
        // first state plus k. A state that was not carried over would stay at 1000 and 2000.
        std::vector<double> state = sequence(128, 1000.0 + k);
        const auto cellRow = sequence(128, 2000.0 + k);
        state.insert(state.end(), cellRow.begin(), cellRow.end());
        EXPECT_THAT(calls[k].state, ElementsAreArray(state));
    }
    EXPECT_THAT(outputValues(*outputs, "vad_output"), ElementsAreArray({0.9f}));
    // Eight windows have each added one: the hidden values now start at 1008 and the cell values
    // at 2008.
    EXPECT_THAT(outputValues(*outputs, "new_hidden_state"), ElementsAreArray(sequence(128, 1008)));
    EXPECT_THAT(outputValues(*outputs, "new_cell_state"), ElementsAreArray(sequence(128, 2008)));
}

TEST(SileroVoiceActivityAdapterTest, ANotANumberAmongTheWindowsIsTheChunksProbability) {
    testsupport::TemporaryDirectory folder;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A comparison with NaN is false, so a running maximum keeps or loses it depending on the
    // order of its operands; the two lists cover both orders. The first repeats, putting NaN in
    // windows 0, 2, 4 and 6 with 0.9 last. The second has 0.9 first, NaN in window 5, and 0.9
    // again in window 6.
    for (const auto& probabilities :
         {std::vector<float>{nan, 0.9f}, std::vector<float>{0.9f, 0.1f, 0.1f, 0.1f, 0.1f, nan}}) {
        ScriptedWindowModel window{.probabilities = probabilities};
        const auto adapter = adaptSileroVoiceActivityModel(window.load(folder));
        const auto outputs = predictChunk(*adapter, std::vector<double>(4160),
                                          std::vector<double>(128), std::vector<double>(128));
        EXPECT_TRUE(std::isnan(outputValues(*outputs, "vad_output")[0]));
    }
}

TEST(SileroVoiceActivityAdapterTest, AModelWithoutTheWindowModelsTensorsIsRefused) {
    testsupport::TemporaryDirectory folder;
    for (const std::string missing : {"input", "state", "sr", "output", "stateN"}) {
        ScriptedWindowModel window{.probabilities = {0.5f}, .leftOut = {missing}};
        // Loaded outside the try block, so a failure to load the scripted model is not taken for
        // the adapter's refusal.
        const auto model = window.load(folder);
        try {
            adaptSileroVoiceActivityModel(model);
            // Records the failure without ending the test, so the remaining tensors are still
            // tried.
            ADD_FAILURE() << "adapted a model without '" << missing << "'";
        } catch (const MLModelError& error) {
            // The window model itself did load; its refusal by the adapter is still reported as a
            // load failure, naming the tensor and the model's location.
            EXPECT_EQ(error.errorCase(), MLModelError::Case::modelLoadFailed);
            EXPECT_THAT(error.what(), HasSubstr("'" + missing + "'"));
            EXPECT_THAT(error.what(), HasSubstr(model->location().string()));
        }
    }
}

// The adapter over the real weights gives what the public model gives window by window.
TEST(SileroVoiceActivityAdapterTest, RealWeightsGiveTheHighestOfTheirWindowProbabilities) {
    // One file is loaded twice: as the plain window model, which gives the expected values, and
    // through the adapter under test.
    const auto path = testsupport::sileroVoiceActivityModel();
    const auto windowModel = MLModel::load(path);
    const auto adapter = loadSileroVoiceActivityAdapter(path);

    // A chirp with noise, so that the windows differ.
    std::vector<double> audio(4160);
    const auto noise = testsupport::uniformRandomValues(audio.size(), 7, 0.05f);
    for (std::size_t i = 0; i < audio.size(); ++i) {
        const double t = static_cast<double>(i) / 16000;
        // The phase is 2π(150 + 900t)t, so the frequency at time t is 150 + 1800t: it rises from
        // 150 Hz to about 618 Hz over the chunk's 0.26 s.
        audio[i] = 0.4 * std::sin(2 * M_PI * (150 + 900 * t) * t) + noise[i];
    }
    // States that are not zero, drawn from two seeds, so that dropping them or swapping hidden and
    // cell would change the result.
    const auto randomState = [](unsigned seed) {
        const auto values = testsupport::uniformRandomValues(128, seed, 0.5f);
        return std::vector<double>(values.begin(), values.end());
    };
    const auto hidden = randomState(1);
    const auto cell = randomState(2);

    const auto outputs = predictChunk(*adapter, audio, hidden, cell);

    // The window model takes both states in one tensor, the hidden row first and the cell row
    // second; the last checks split the final state in the same order.
    std::vector<double> stateValues = hidden;
    stateValues.insert(stateValues.end(), cell.begin(), cell.end());
    auto state = filled({2, 1, 128}, stateValues);
    // Zero is a sound start for the maximum because the values compared are probabilities.
    double highest = 0;
    for (int k = 0; k < 8; ++k) {
        // Steps by 512 and takes 576, so neighbouring windows overlap by 64 samples; for k = 7 the
        // end is 3584 + 576 = 4160, exactly the end of the audio.
        const std::vector<double> window(audio.begin() + 512 * k, audio.begin() + 512 * k + 576);
        const auto windowOutputs = windowModel->prediction(MLDictionaryFeatureProvider({
            {"input", MLFeatureValue::fromMultiArray(filled({1, 576}, window))},
            {"state", MLFeatureValue::fromMultiArray(state)},
            {"sr", MLFeatureValue::fromInt64(16000)},
        }));
        highest =
            std::max(highest, windowOutputs->featureValue("output")->multiArrayValue()->value(0));
        // The next window starts from this one's state, so the windows must run in order.
        state = windowOutputs->featureValue("stateN")->multiArrayValue();
    }
    const auto finalState = valuesOf(*state);

    EXPECT_FLOAT_EQ(static_cast<float>(outputValues(*outputs, "vad_output")[0]),
                    static_cast<float>(highest));
    // Compared without a tolerance: the adapter must give the very state that running the windows
    // one by one gives.
    EXPECT_THAT(outputValues(*outputs, "new_hidden_state"),
                ElementsAreArray(finalState.begin(), finalState.begin() + 128));
    EXPECT_THAT(outputValues(*outputs, "new_cell_state"),
                ElementsAreArray(finalState.begin() + 128, finalState.end()));
}

TEST(SileroVoiceActivityAdapterTest, AFileThatIsNoModelFailsToLoad) {
    testsupport::TemporaryDirectory folder;
    const auto path = folder.write("damaged.onnx", "not a graph");
    EXPECT_THROW(loadSileroVoiceActivityAdapter(path), MLModelError);
    // A real graph of other tensors.
    EXPECT_THROW(loadSileroVoiceActivityAdapter(testsupport::onnxTestGraph("double_int64")),
                 MLModelError);
}

}  // namespace
