/*
 * Loads small ONNX graphs through MLModel and checks what comes back: the described tensors, the
 * predicted values, and the errors for bad models, configurations and inputs. Most tests take one
 * path: `array` turns literal doubles into a feature, `predict` hands it to the model under its
 * input name, and `output` with `valuesOf` brings the result back to doubles for comparison. Calls
 * that must fail go through `errorOf`, which returns the caught error so that its case and message
 * can be checked. Every test loads its own models, so whatever a model keeps between predictions
 * is shared only within one test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelError.h"
#include "TestSupport/MultiArrayValues.h"
#include "TestSupport/OnnxTestGraphs.h"
#include "TestSupport/TemporaryDirectory.h"

using namespace platform::ml;
using testing::HasSubstr;
using testsupport::filled;
using testsupport::onnxTestGraph;
using testsupport::valuesOf;

namespace {

using Type = MLMultiArrayDataType;

// The feature provider is a temporary that is gone when this returns, so callers read the outputs
// without it.
std::shared_ptr<MLFeatureProvider> predict(const MLModel& model, MLFeatureDictionary features,
                                           const MLPredictionOptions& options = {}) {
    return model.prediction(MLDictionaryFeatureProvider(std::move(features)), options);
}

// There is no check on the way, so the name must be an output that holds an array; rank-0 outputs
// are read with doubleValue or int64Value instead.
std::shared_ptr<MLMultiArray> output(const MLFeatureProvider& outputs, const std::string& name) {
    return outputs.featureValue(name)->multiArrayValue();
}

// Values are given as doubles whatever the element type. Tests pass an empty list where only the
// shape or type matters, or where the elements are expected to be zero.
MLFeatureValue array(MLShape shape, const std::vector<double>& values, Type type = Type::float32) {
    return MLFeatureValue::fromMultiArray(filled(std::move(shape), values, type));
}

// The error a call gives, which must be an MLModelError.
template <typename Call>
MLModelError errorOf(Call call) {
    // Only MLModelError is caught; an exception of another type leaves this function and fails the
    // test by itself.
    try {
        call();
    } catch (const MLModelError& error) {
        // Returned by value, so the error outlives the exception being handled.
        return error;
    }
    ADD_FAILURE() << "no MLModelError";
    return MLModelError::invalidState("none");
}

TEST(OnnxModelBackendTest, DescribesEveryTensorWithItsElementTypeAndDimensions) {
    const auto doubling = MLModel::load(onnxTestGraph("double_int64"));
    const auto& x = doubling->description().inputDescriptionsByName.at("x");
    // Fatal on a mismatch, because the lines below dereference the array constraint.
    ASSERT_EQ(x.type, MLFeatureType::multiArray);
    EXPECT_EQ(x.multiArrayConstraint->dataType, Type::int64);
    // The graph's first dimension is open: the plain shape shows it as 1 and the accepted shapes
    // as "0...", so [7, 3] fits. The last dimension must be 3 and the rank must be 2, which rules
    // out [7, 4] and [3].
    EXPECT_EQ(x.multiArrayConstraint->shape, (MLShape{1, 3}));
    EXPECT_EQ(x.multiArrayConstraint->acceptedShapes(), "[0..., 3]");
    EXPECT_TRUE(x.multiArrayConstraint->accepts({7, 3}));
    EXPECT_FALSE(x.multiArrayConstraint->accepts({7, 4}));
    EXPECT_FALSE(x.multiArrayConstraint->accepts({3}));

    const auto affine = MLModel::load(onnxTestGraph("affine"));
    const auto& fixed = affine->description().inputDescriptionsByName.at("x");
    EXPECT_EQ(fixed.multiArrayConstraint->acceptedShapes(), "[2, 3]");
    EXPECT_EQ(affine->description().outputDescriptionsByName.at("y").multiArrayConstraint->shape,
              (MLShape{2, 4}));

    // Rank-0 tensors travel as numbers: integers as int64 features, floats as doubles.
    const auto scalars = MLModel::load(onnxTestGraph("scalars"));
    EXPECT_EQ(scalars->description().inputDescriptionsByName.at("k").type, MLFeatureType::int64);
    EXPECT_EQ(scalars->description().outputDescriptionsByName.at("count").type,
              MLFeatureType::int64);
    const auto recurrent = MLModel::load(onnxTestGraph("recurrent"));
    EXPECT_EQ(recurrent->description().outputDescriptionsByName.at("output").type,
              MLFeatureType::double_);
    // The recurrent graph's state is an ordinary input and output, so nothing is described as
    // model state; the caller feeds it back, as a later test does.
    EXPECT_TRUE(recurrent->description().stateDescriptionsByName.empty());
}

TEST(OnnxModelBackendTest, PassesEveryElementTypeThroughUnconverted) {
    const std::pair<const char*, Type> cases[] = {
        {"double_float16", Type::float16}, {"double_float32", Type::float32},
        {"double_float64", Type::float64}, {"double_int32", Type::int32},
        {"double_int64", Type::int64},
    };
    // Each value and its double is exact even in float16 (1024 becomes 2048), so the results can
    // be compared for equality.
    const std::vector<double> values = {0.5, -1.25, 3, 1024, -7, 0};
    for (const auto& [graph, type] : cases) {
        SCOPED_TRACE(graph);
        const auto model = MLModel::load(onnxTestGraph(graph));
        // Integer arrays are expected to hold the values cut toward zero before the graph doubles
        // them: -1.25 becomes -1 and then -2, where the float graphs give -2.5.
        const bool integers = type == Type::int32 || type == Type::int64;
        std::vector<double> expected;
        for (const auto value : values) {
            expected.push_back(2 * (integers ? std::trunc(value) : value));
        }
        const auto outputs = predict(*model, {{"x", array({2, 3}, values, type)}});
        const auto y = output(*outputs, "y");
        EXPECT_EQ(y->dataType(), type);
        EXPECT_EQ(y->shape(), (MLShape{2, 3}));
        EXPECT_EQ(valuesOf(*y), expected);
    }
}

TEST(OnnxModelBackendTest, LargeIntegersKeepEveryBit) {
    const auto model = MLModel::load(onnxTestGraph("double_int64"));
    const auto x = MLMultiArray::make({1, 3}, Type::int64);
    // 2^60 + 1 needs 61 bits and a double's significand has 53, so a detour through double would
    // lose the final 1. Twice the value, 2^61 + 2, still fits in int64.
    const std::int64_t large = (std::int64_t{1} << 60) + 1;
    x->data<std::int64_t>()[0] = large;
    x->data<std::int64_t>()[1] = -large;
    const auto y = output(*predict(*model, {{"x", MLFeatureValue::fromMultiArray(x)}}), "y");
    // Read through the typed pointer, since `valuesOf` gives doubles and would round away the bit
    // under test. The third element is neither set nor checked.
    EXPECT_EQ(y->data<std::int64_t>()[0], 2 * large);
    EXPECT_EQ(y->data<std::int64_t>()[1], -2 * large);
}

TEST(OnnxModelBackendTest, StridedInputsAreReadThroughTheirStrides) {
    const auto model = MLModel::load(onnxTestGraph("double_float32"));
    // Rows of three values padded to five, the padding holding values the model must not see.
    std::vector<float> storage = {1, 2, 3, 99, 99, 4, 5, 6, 99, 99};
    // Strides count elements: item (r, c) is storage[5r + c], so the second row starts at
    // storage[5], which is 4. Reading the storage as dense would double the 99s.
    const auto padded = MLMultiArray::wrapping(storage.data(), {2, 3}, Type::float32, {5, 1});
    const auto outputs = predict(*model, {{"x", MLFeatureValue::fromMultiArray(padded)}});
    EXPECT_EQ(valuesOf(*output(*outputs, "y")), (std::vector<double>{2, 4, 6, 8, 10, 12}));
}

// Predictions keep what they handed the runtime for the next prediction over the same arrays;
// each still reads what the arrays hold then, whether dense, seen under another shape or
// strided.
TEST(OnnxModelBackendTest, ArraysPredictedOverAgainAreReadAgain) {
    const auto model = MLModel::load(onnxTestGraph("double_float32"));
    std::vector<float> storage = {1, 2, 3, 99, 99, 4, 5, 6, 99, 99};
    const auto doubled = [&](const std::shared_ptr<MLMultiArray>& x) {
        return valuesOf(*output(*predict(*model, {{"x", MLFeatureValue::fromMultiArray(x)}}), "y"));
    };
    // Three views start at the same address: two dense ones that differ in shape, and one that
    // differs from `rows` only in its strides. Anything kept from an earlier prediction must
    // therefore be told apart by more than the data pointer.
    const auto row = MLMultiArray::wrapping(storage.data(), {1, 3}, Type::float32, {3, 1});
    const auto rows = MLMultiArray::wrapping(storage.data(), {2, 3}, Type::float32, {3, 1});
    const auto padded = MLMultiArray::wrapping(storage.data(), {2, 3}, Type::float32, {5, 1});

    EXPECT_EQ(doubled(row), (std::vector<double>{2, 4, 6}));
    // Written through the storage after the array was wrapped and predicted over, so a kept copy
    // of the old contents would still give 2.
    storage[0] = 10;
    EXPECT_EQ(doubled(row), (std::vector<double>{20, 4, 6}));
    // The dense view takes the first six stored values, 10, 2, 3, 99, 99, 4, so here the 99s are
    // rightly part of the input.
    EXPECT_EQ(doubled(rows), (std::vector<double>{20, 4, 6, 198, 198, 8}));
    EXPECT_EQ(doubled(padded), (std::vector<double>{20, 4, 6, 8, 10, 12}));
    // storage[6] is item (1, 1) of the padded view, 5 * 1 + 1, and lies beyond the six values the
    // dense views cover. Only the padded result changes, from 10 to 100.
    storage[6] = 50;
    EXPECT_EQ(doubled(padded), (std::vector<double>{20, 4, 6, 8, 100, 12}));
    EXPECT_EQ(doubled(row), (std::vector<double>{20, 4, 6}));
}

// y = x . W + b with W[i][j] = i + 2j / 10 and b[j] = j, computed here in double.
std::vector<double> affineOf(const std::vector<double>& x) {
    std::vector<double> y;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 4; ++column) {
            // Starts from b[column], so an all-zero x gives 0, 1, 2, 3 in each row.
            double sum = column;
            for (int inner = 0; inner < 3; ++inner) {
                // x is row-major with three values a row. For a row of 1, -2, 0.5 and column 1 the
                // weights are 0.2, 1.2 and 2.2, so y = 1 + 0.2 - 2.4 + 1.1 = -0.1.
                sum += x[row * 3 + inner] * (inner + 2.0 * column / 10.0);
            }
            y.push_back(sum);
        }
    }
    return y;
}

TEST(OnnxModelBackendTest, WeightsInsideTheGraphOrInAFileBesideItGiveTheSameArithmetic) {
    const std::vector<double> x = {1, -2, 0.5, 3, 0.25, -1};
    for (const auto* graph : {"affine", "affine_external"}) {
        SCOPED_TRACE(graph);
        const auto model = MLModel::load(onnxTestGraph(graph));
        const auto y = valuesOf(*output(*predict(*model, {{"x", array({2, 3}, x)}}), "y"));
        const auto expected = affineOf(x);
        // Fatal on a mismatch, because the loop indexes both vectors by the size of y.
        ASSERT_EQ(y.size(), expected.size());
        for (std::size_t i = 0; i < y.size(); ++i) {
            // The tolerance is needed because weights such as 0.2 have no exact float32 form,
            // while the expected values are computed in double.
            EXPECT_NEAR(y[i], expected[i], 1e-5) << i;
        }
    }
}

TEST(OnnxModelBackendTest, AnOutputCanGoToTheCallersArrayWhileTheOtherIsLeftAside) {
    const auto model = MLModel::load(onnxTestGraph("two_outputs"));
    const auto total = MLMultiArray::make({1, 1}, Type::float32);
    MLPredictionOptions options;
    // Only one of the two outputs gets a backing; the other must still arrive, in an array the
    // caller did not supply.
    options.outputBackings["total"] = total;
    const auto outputs = predict(*model, {{"x", array({1, 4}, {1, 2, 3, 4.5})}}, options);
    // Compares shared pointers, not contents: the provider must return the very array that was
    // passed in.
    EXPECT_EQ(output(*outputs, "total"), total);
    // 1 + 2 + 3 + 4.5, exact in float32, so no tolerance is needed.
    EXPECT_EQ(total->value(0), 10.5);
    EXPECT_EQ(valuesOf(*output(*outputs, "negated")), (std::vector<double>{-1, -2, -3, -4.5}));
}

TEST(OnnxModelBackendTest, AnOutputTheCallerKeepsIsNeverWrittenByALaterPrediction) {
    // The fixed-shape output of each prediction is kept while later ones run, from one thread
    // and then while another thread predicts; each keeps its own values.
    const auto model = MLModel::load(onnxTestGraph("affine"));
    std::vector<std::shared_ptr<MLFeatureProvider>> kept;
    std::vector<std::vector<double>> inputs;
    // Holding some outputs while dropping others gives a model that reuses released buffers the
    // chance to pick a wrong one. Every odd round drops the oldest, so six rounds leave the
    // outputs of rounds 3, 4 and 5.
    for (int round = 0; round < 6; ++round) {
        inputs.push_back({1.0 * round, -2, 0.5, 3, 0.25 * round, -1});
        kept.push_back(predict(*model, {{"x", array({2, 3}, inputs.back())}}));
        if (round % 2 == 1) {
            kept.erase(kept.begin());
            // Dropped together with its output, so that kept[i] and inputs[i] stay a pair for the
            // checks below.
            inputs.erase(inputs.begin());
        }
    }
    // The nines give results unlike those of any kept input, so an overwritten output would show.
    std::thread other([&] { predict(*model, {{"x", array({2, 3}, {9, 9, 9, 9, 9, 9})}}); });
    // Joined before the kept outputs are read, so the checks see whatever that prediction may have
    // written.
    other.join();
    for (std::size_t index = 0; index < kept.size(); ++index) {
        const auto y = valuesOf(*output(*kept[index], "y"));
        const auto expected = affineOf(inputs[index]);
        ASSERT_EQ(y.size(), expected.size());
        for (std::size_t i = 0; i < y.size(); ++i) {
            EXPECT_NEAR(y[i], expected[i], 1e-5) << index << " " << i;
        }
    }
}

TEST(OnnxModelBackendTest, OutputsThatBreakTheirDeclaredShapeStillArrive) {
    // The graph declares y as [2, 3] but reshapes to whatever its second input says.
    const auto model = MLModel::load(onnxTestGraph("reshape_to"));
    // Takes the wanted shape as doubles, like all test values, and passes it to the graph as an
    // int64 array.
    const auto shapeOf = [&](std::vector<double> shape) {
        const auto outputs = predict(*model, {{"x", array({6}, {1, 2, 3, 4, 5, 6})},
                                              {"shape", array({2}, shape, Type::int64)}});
        return output(*outputs, "y")->shape();
    };
    // All three shapes hold six elements, so an element count alone could not tell them apart.
    // Going back to the declared [2, 3] checks that the prediction which broke it leaves nothing
    // behind.
    EXPECT_EQ(shapeOf({2, 3}), (MLShape{2, 3}));
    EXPECT_EQ(shapeOf({3, 2}), (MLShape{3, 2}));
    EXPECT_EQ(shapeOf({2, 3}), (MLShape{2, 3}));
}

TEST(OnnxModelBackendTest, ARecurrentStateFedBackFollowsTheRecurrence) {
    const auto model = MLModel::load(onnxTestGraph("recurrent"));
    // The expected state is carried forward in double from its own last value, never from the
    // model's output, so the model's drift over the five steps has to stay within the tolerance
    // too.
    std::vector<double> state(4, 0.0);
    auto stateArray = filled({1, 4}, state);
    for (int step = 0; step < 5; ++step) {
        const std::vector<double> x = {0.1 * step, -0.2, 0.3 * step, 1.0};
        const auto outputs = predict(
            *model,
            {{"x", array({1, 4}, x)}, {"state", MLFeatureValue::fromMultiArray(stateArray)}});
        double sum = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            // Each element depends only on its own former value, so updating in place is sound. In
            // step 0 the inputs 0, -0.2, 0, 1 give about 0, -0.0997, 0, 0.4621, whose sum, about
            // 0.3624, is what "output" must hold.
            state[i] = std::tanh(0.5 * x[i] + 0.25 * state[i]);
            sum += state[i];
        }
        // The array the model returned becomes the next input as it is. The shared pointer keeps
        // it alive after `outputs` goes at the end of the step.
        stateArray = output(*outputs, "state_out");
        const auto fedBack = valuesOf(*stateArray);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(fedBack[i], state[i], 1e-6) << "step " << step;
        }
        EXPECT_NEAR(outputs->featureValue("output")->doubleValue(), sum, 1e-5) << "step " << step;
    }
}

TEST(OnnxModelBackendTest, ScalarsTravelAsNumbers) {
    const auto model = MLModel::load(onnxTestGraph("scalars"));
    const auto outputs =
        predict(*model, {{"x", array({3}, {1, -2, 0.5})}, {"k", MLFeatureValue::fromInt64(3)}});
    EXPECT_EQ(valuesOf(*output(*outputs, "scaled")), (std::vector<double>{3, -6, 1.5}));
    EXPECT_EQ(outputs->featureValue("count")->int64Value(), 3);
}

TEST(OnnxModelBackendTest, PredictionsRunFromSeveralThreadsAtOnce) {
    const auto model = MLModel::load(onnxTestGraph("double_float32"));
    std::vector<std::thread> threads;
    // One element for each thread, so the threads count without a lock.
    std::vector<int> mismatches(4, 0);
    for (int thread = 0; thread < 4; ++thread) {
        // `thread` is captured by value because the loop goes on changing it while the threads
        // run; the rest is captured by reference and outlives them through the joins below.
        threads.emplace_back([&, thread] {
            for (int round = 0; round < 50; ++round) {
                // No two predictions share a value: thread 2 in round 7 sends 2007 and expects
                // 4014. An answer meant for another thread or round therefore counts as a
                // mismatch, and float32 holds these numbers exactly.
                const double value = thread * 1000 + round;
                const auto y =
                    output(*predict(*model, {{"x", array({1, 3}, {value, value, value})}}), "y");
                mismatches[thread] += valuesOf(*y) != std::vector<double>(3, 2 * value);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(OnnxModelBackendTest, DamagedModelsFailToLoadWithTheRuntimesReason) {
    testsupport::TemporaryDirectory directory;
    // Works on copies in the temporary directory, so the truncation below leaves the shared test
    // graph whole.
    const auto copy = [&](const std::string& file) {
        std::filesystem::copy_file(onnxTestGraph("affine").parent_path() / file, directory / file);
        return directory / file;
    };
    const auto truncated = copy("affine.onnx");
    std::filesystem::resize_file(truncated, std::filesystem::file_size(truncated) / 2);
    // A fixed seed gives the same bytes in every run.
    std::mt19937 random(7);
    std::string noise(4096, '\0');
    for (auto& byte : noise) {
        byte = static_cast<char>(random());
    }
    const auto randomBytes = directory.write("noise.onnx", noise);
    // The graph alone, without the weights file it names.
    const auto withoutWeights = copy("affine_external.onnx");
    std::filesystem::create_directories(directory / "folder.onnx");

    struct Case {
        std::filesystem::path path;
        // Text the message must hold besides the common "Failed to load the model at" and the
        // path.
        const char* reason;
    };
    const Case cases[] = {
        {directory / "missing.onnx", "no such file"},
        {directory / "folder.onnx", "not a file"},
        {truncated, ""},
        {randomBytes, ""},
        {withoutWeights, ""},
        {onnxTestGraph("boolean_output"), "output 'positive' holds bool elements"},
        // A model from the network must not make us read files outside its folder.
        {onnxTestGraph("escaping_weights"), "escapes model directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto error = errorOf([&] { MLModel::load(c.path); });
        EXPECT_EQ(error.errorCase(), MLModelError::Case::modelLoadFailed);
        // The error carries the path as the caller gave it.
        EXPECT_EQ(error.path(), c.path);
        EXPECT_THAT(error.what(), HasSubstr("Failed to load the model at " + c.path.string()));
        EXPECT_THAT(error.what(), HasSubstr(c.reason));
    }
}

TEST(OnnxModelBackendTest, ConfigurationsTheBackendCannotHonourFailToLoad) {
    MLModelConfiguration noThreads;
    noThreads.threadCount = 0;
    MLModelConfiguration namedFunction;
    namedFunction.functionName = "decode";
    // The same graph loads with other settings below, so these refusals come from the
    // configuration and not from the model.
    for (const auto& configuration : {noThreads, namedFunction}) {
        EXPECT_EQ(
            errorOf([&] { MLModel::load(onnxTestGraph("affine"), configuration); }).errorCase(),
            MLModelError::Case::modelLoadFailed);
    }
    MLModelConfiguration twoThreads;
    twoThreads.threadCount = 2;
    twoThreads.computeUnits = MLComputeUnits::cpuAndNeuralEngine;
    const auto model = MLModel::load(onnxTestGraph("affine"), twoThreads);
    EXPECT_EQ(model->configuration().computeUnits, MLComputeUnits::cpuAndNeuralEngine);
    // With x all zeros only the bias is left, so y[0][1] is b[1] = 1.
    EXPECT_EQ(output(*predict(*model, {{"x", array({2, 3}, {})}}), "y")->value(1), 1);
}

TEST(OnnxModelBackendTest, InputsThatMissTheDescriptionAreRefusedNamingModelInputAndExpectation) {
    const auto model = MLModel::load(onnxTestGraph("affine"));
    const auto location = onnxTestGraph("affine").string();
    struct Case {
        const char* label;
        MLFeatureDictionary inputs;
        MLModelError::Case expected;
        const char* detail;
    };
    // Each wrong input departs from the description in one respect. The float64 array has the
    // right shape and is still refused, not converted; the [6] array has as many elements as [2,
    // 3] and is still refused, not reshaped.
    const Case cases[] = {
        {"missing", {}, MLModelError::Case::missingInput, "'x'"},
        {"element type",
         {{"x", array({2, 3}, {}, Type::float64)}},
         MLModelError::Case::inputTypeMismatch,
         "expected float32"},
        {"rank",
         {{"x", array({6}, {})}},
         MLModelError::Case::inputShapeMismatch,
         "[6] given, [2, 3] accepted"},
        {"fixed dimension",
         {{"x", array({2, 4}, {})}},
         MLModelError::Case::inputShapeMismatch,
         "[2, 4] given, [2, 3] accepted"},
        {"not an array",
         {{"x", MLFeatureValue::fromInt64(2)}},
         MLModelError::Case::inputTypeMismatch,
         "expected multiArray"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // `predict` takes the dictionary by value, so the const case is copied here and not moved
        // from.
        const auto error = errorOf([&] { predict(*model, c.inputs); });
        EXPECT_EQ(error.errorCase(), c.expected);
        EXPECT_THAT(error.what(), HasSubstr("'x'"));
        EXPECT_THAT(error.what(), HasSubstr(c.detail));
        EXPECT_THAT(error.what(), HasSubstr(location));
    }
}

TEST(OnnxModelBackendTest, ARuntimeFailureWhilePredictingIsAnErrorWithTheRuntimesMessage) {
    const auto model = MLModel::load(onnxTestGraph("reshape"));
    // Five elements pass the check against the description but cannot be reshaped to [2, 3], so
    // the error arises while the graph runs: predictionFailed, not inputShapeMismatch.
    const auto error = errorOf([&] { predict(*model, {{"x", array({5}, {})}}); });
    EXPECT_EQ(error.errorCase(), MLModelError::Case::predictionFailed);
    EXPECT_THAT(error.what(), HasSubstr(onnxTestGraph("reshape").string()));
    EXPECT_THAT(error.what(), HasSubstr("Reshape"));
    // The session stays usable.
    const auto outputs = predict(*model, {{"x", array({6}, {1, 2, 3, 4, 5, 6})}});
    EXPECT_EQ(output(*outputs, "y")->shape(), (MLShape{2, 3}));
}

}  // namespace
