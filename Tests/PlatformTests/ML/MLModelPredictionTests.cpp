/*
 * Checks what a prediction promises its caller: which inputs it takes, which outputs it hands
 * back, when it writes into arrays the caller supplies, and how state passes between functions.
 * The models are C++ lambdas, each registered under a name, given a model folder for that name and
 * loaded through MLModel::load, so the tests go through the same load and predict calls as other
 * callers. Counters raised inside some of the lambdas tell whether a refused call was stopped
 * before or after the model ran. Refusals are expected as MLModelError.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelError.h"
#include "Platform/ML/MLMultiArrayCopy.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "TestSupport/MultiArrayValues.h"
#include "TestSupport/TemporaryDirectory.h"

using namespace platform::ml;
using testsupport::filled;
using testsupport::valuesOf;

namespace {

using Type = MLMultiArrayDataType;

// Writes by logical index, so the array's strides do not matter and padding is left alone.
void fillWith(MLMultiArray& array, double value) {
    for (std::int64_t i = 0; i < array.count(); ++i) {
        array.setValue(i, value);
    }
}

MLFeatureValue arrayFeature(std::shared_ptr<MLMultiArray> array) {
    return MLFeatureValue::fromMultiArray(std::move(array));
}

// The name must be present and hold an array, since the lookup is dereferenced directly. The model
// functions here use it only for inputs their descriptions declare as required, which the
// prediction checks first. The pointer can be the caller's own array, so a model that writes
// through it would change the input.
std::shared_ptr<MLMultiArray> inputArray(const MLFeatureProvider& input, const std::string& name) {
    return input.featureValue(name)->multiArrayValue();
}

// GoogleTest builds a new fixture for each test, so the evaluation count starts at zero and each
// test has a directory object of its own.
class ModelPredictionTest : public testing::Test {
  protected:
    // Ties a lambda to a loadable model: the registration and the folder carry the same name, and
    // loading the folder yields a model that runs the lambda. A test that loads several models
    // this way gives each its own name, so that neither the registration nor the folder is shared.
    std::shared_ptr<MLModel> load(const std::string& name, ProgrammaticModel model) {
        registerProgrammaticModel(name, std::move(model));
        const auto folder = directory_ / (name + ".mlmodelc");
        writeProgrammaticModelFolder(folder, name);
        return MLModel::load(folder);
    }

    // y = 2x over [2, 3] floats, and the sum of x as a double.
    std::shared_ptr<MLModel> loadDoubler() {
        // The two outputs differ in kind, so tests can aim at an array or at a scalar. For x = 1
        // to 6, y is 2, 4, 6, 8, 10, 12 and total is 21.
        return load("doubler",
                    {MLModelDescription::withFeatures(
                         {MLFeatureDescription::multiArray("x", Type::float32, {2, 3})},
                         {MLFeatureDescription::multiArray("y", Type::float32, {2, 3}),
                          MLFeatureDescription::scalar("total", MLFeatureType::double_)}),
                     [this](const MLFeatureProvider& input, MLState*) {
                         // Counts runs of this function, not calls to prediction: a call refused
                         // up front leaves it unchanged, and a batch of three adds three. The
                         // lambda captures the fixture, so the model must not run after the test
                         // has ended.
                         ++evaluations_;
                         const auto x = inputArray(input, "x");
                         // A new array rather than x itself, so the model leaves its input as it
                         // was. Placing the result in a backing, if one was given, is the
                         // prediction's work and not the model's.
                         auto y = MLMultiArray::make(x->shape(), Type::float32);
                         double total = 0;
                         for (std::int64_t i = 0; i < x->count(); ++i) {
                             y->setValue(i, 2 * x->value(i));
                             total += x->value(i);
                         }
                         return MLFeatureDictionary{{"y", arrayFeature(y)},
                                                    {"total", MLFeatureValue::fromDouble(total)}};
                     }});
    }

    testsupport::TemporaryDirectory directory_;
    int evaluations_ = 0;
};

}  // namespace

TEST_F(ModelPredictionTest, ComputesEveryDeclaredOutput) {
    const auto model = loadDoubler();
    const MLDictionaryFeatureProvider input(
        {{"x", arrayFeature(filled({2, 3}, {1, 2, 3, 4, 5, 6}))}});
    const auto output = model->prediction(input);
    // The names are compared as an ordered set, so the order of declaration does not matter, but
    // an additional or absent name fails.
    EXPECT_EQ(output->featureNames(), (std::set<std::string>{"total", "y"}));
    EXPECT_EQ(valuesOf(*output->featureValue("y")->multiArrayValue()),
              (std::vector<double>{2, 4, 6, 8, 10, 12}));
    // Small whole numbers are exact in both float32 and double, so plain equality is enough here.
    EXPECT_EQ(output->featureValue("total")->doubleValue(), 21);
}

TEST_F(ModelPredictionTest, BackedOutputsAreWrittenThroughTheBackingsStridesAndReturned) {
    const auto model = loadDoubler();
    // Element (r, c) lives at 4r + c, so the second row starts at storage[4], while storage[3] and
    // storage[7] are padding. The -1 fill cannot be mistaken for a doubled input, which makes a
    // stray write visible. No release function is passed with this memory, so the vector must
    // outlive the array's use of it.
    std::vector<float> storage(8, -1);  // rows padded to four elements
    const auto backing = MLMultiArray::wrapping(storage.data(), {2, 3}, Type::float32, {4, 1});
    const MLDictionaryFeatureProvider input(
        {{"x", arrayFeature(filled({2, 3}, {1, 2, 3, 4, 5, 6}))}});

    const auto output = model->prediction(input, MLPredictionOptions{{{"y", backing}}});

    // Compares shared pointers: the output must be the very array that was passed in, not another
    // one with equal values.
    EXPECT_EQ(output->featureValue("y")->multiArrayValue(), backing);
    EXPECT_EQ(storage, (std::vector<float>{2, 4, 6, -1, 8, 10, 12, -1}));
}

TEST_F(ModelPredictionTest, BackingThatIsAlsoTheInputUpdatesARecurrentStateInPlace) {
    const auto model =
        load("recurrent",
             {MLModelDescription::withFeatures(
                  {MLFeatureDescription::multiArray("h_in", Type::float32, {1, 4})},
                  {MLFeatureDescription::multiArray("h_out", Type::float32, {1, 4})}),
              [](const MLFeatureProvider& input, MLState*) {
                  const auto hidden = inputArray(input, "h_in");
                  auto next = MLMultiArray::make(hidden->shape(), Type::float32);
                  for (std::int64_t i = 0; i < hidden->count(); ++i) {
                      // Pairs each element with its mirror: 1 + 4, 2 + 3, 3 + 2, 4 + 1. Written
                      // straight into the input, the third sum would read the updated second
                      // element, 3 + 5 = 8, and the fourth would be 4 + 5 = 9, giving 5, 5, 8, 9.
                      next->setValue(i, hidden->value(i) + hidden->value(hidden->count() - 1 - i));
                  }
                  return MLFeatureDictionary{{"h_out", arrayFeature(next)}};
              }});
    const auto hidden = filled({1, 4}, {1, 2, 3, 4});
    const MLDictionaryFeatureProvider input({{"h_in", arrayFeature(hidden)}});
    // One array serves as input h_in and as the backing for h_out, so a caller needs no second
    // buffer between steps. The result is read from that array, which is why the returned provider
    // can be dropped.
    model->prediction(input, MLPredictionOptions{{{"h_out", hidden}}});
    // Each element mixes two inputs: reading an already-updated one would change the result.
    EXPECT_EQ(valuesOf(*hidden), (std::vector<double>{5, 5, 5, 5}));
}

TEST_F(ModelPredictionTest, OutputsPassedThroughFromABackedInputKeepTheirValues) {
    // "same" hands back the input array itself; writing "reversed" into that input must not
    // change what "same" returns.
    const auto model =
        load("echo", {MLModelDescription::withFeatures(
                          {MLFeatureDescription::multiArray("x", Type::float32, {4})},
                          {MLFeatureDescription::multiArray("same", Type::float32, {4}),
                           MLFeatureDescription::multiArray("reversed", Type::float32, {4})}),
                      [](const MLFeatureProvider& input, MLState*) {
                          const auto x = inputArray(input, "x");
                          auto reversed = MLMultiArray::make({4}, Type::float32);
                          for (std::int64_t i = 0; i < 4; ++i) {
                              reversed->setValue(i, x->value(3 - i));
                          }
                          // "same" shares its storage with the caller's array. As that array also
                          // backs "reversed", the prediction has to detach this output before it
                          // writes; an alias would read 4, 3, 2, 1 afterwards.
                          return MLFeatureDictionary{{"same", arrayFeature(x)},
                                                     {"reversed", arrayFeature(reversed)}};
                      }});
    const auto x = filled({4}, {1, 2, 3, 4});
    const MLDictionaryFeatureProvider input({{"x", arrayFeature(x)}});
    const auto output = model->prediction(input, MLPredictionOptions{{{"reversed", x}}});
    EXPECT_EQ(valuesOf(*x), (std::vector<double>{4, 3, 2, 1}));
    EXPECT_EQ(valuesOf(*output->featureValue("same")->multiArrayValue()),
              (std::vector<double>{1, 2, 3, 4}));
}

TEST_F(ModelPredictionTest, InputsAreCheckedAgainstTheDescriptionBeforeTheModelRuns) {
    MLFeatureDescription length = MLFeatureDescription::scalar("length", MLFeatureType::int64);
    length.isOptional = true;
    MLFeatureDescription audio = MLFeatureDescription::multiArray("audio", Type::float32, {1, 1});
    // Replaces the fixed shape with a range: exactly 1 in the first dimension and 1 to 100 in the
    // second. The calls below sit on either side of the upper limit, with 101 refused and 100
    // accepted.
    audio.multiArrayConstraint->shapeConstraint.type = MLShapeConstraintType::range;
    audio.multiArrayConstraint->shapeConstraint.sizeRangeForDimension = {{1, 1}, {1, 100}};
    // Captured by reference, so it is declared before the model and outlives it.
    int runs = 0;
    const auto model = load(
        "checked", {MLModelDescription::withFeatures(
                        {audio, length, MLFeatureDescription::multiArray("mask", Type::int32, {2})},
                        {MLFeatureDescription::scalar("ok", MLFeatureType::int64)}),
                    [&runs](const MLFeatureProvider&, MLState*) {
                        ++runs;
                        return MLFeatureDictionary{{"ok", MLFeatureValue::fromInt64(1)}};
                    }});
    const auto mask = arrayFeature(MLMultiArray::make({2}, Type::int32));
    const auto audioOf = [](MLShape shape, Type type = Type::float32) {
        return arrayFeature(MLMultiArray::make(std::move(shape), type));
    };

    // Each case breaks one rule and keeps the other inputs valid, so only the expected feature can
    // be blamed. The shape {100} would suit the range of the second dimension but lacks the first,
    // and the mask of 3 misses its fixed size of 2.
    struct Case {
        const char* label;
        MLFeatureDictionary features;
        MLModelError::Case expected;
        const char* feature;
    };
    const Case failures[] = {
        {"missing", {{"mask", mask}}, MLModelError::Case::missingInput, "audio"},
        {"not an array",
         {{"audio", MLFeatureValue::fromInt64(3)}, {"mask", mask}},
         MLModelError::Case::inputTypeMismatch,
         "audio"},
        {"element type",
         {{"audio", audioOf({1, 10}, Type::float16)}, {"mask", mask}},
         MLModelError::Case::inputTypeMismatch,
         "audio"},
        {"outside the range",
         {{"audio", audioOf({1, 101})}, {"mask", mask}},
         MLModelError::Case::inputShapeMismatch,
         "audio"},
        {"rank",
         {{"audio", audioOf({100})}, {"mask", mask}},
         MLModelError::Case::inputShapeMismatch,
         "audio"},
        {"fixed shape",
         {{"audio", audioOf({1, 10})}, {"mask", audioOf({3}, Type::int32)}},
         MLModelError::Case::inputShapeMismatch,
         "mask"},
        {"optional of the wrong type",
         {{"audio", audioOf({1, 10})}, {"mask", mask}, {"length", MLFeatureValue::fromDouble(1)}},
         MLModelError::Case::inputTypeMismatch,
         "length"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.label);
        try {
            // A call that returns reaches ADD_FAILURE, so a case cannot pass by not throwing. Only
            // MLModelError is caught here; GoogleTest reports any other exception as a failure.
            model->prediction(MLDictionaryFeatureProvider(c.features));
            ADD_FAILURE() << "the prediction ran";
        } catch (const MLModelError& error) {
            EXPECT_EQ(error.errorCase(), c.expected);
            EXPECT_EQ(error.featureName(), c.feature);
            // The message has to carry the name in quotes, as in 'audio', so that the text alone
            // tells which input was refused.
            EXPECT_NE(std::string(error.what()).find(std::string("'") + c.feature + "'"),
                      std::string::npos)
                << error.what();
        }
    }
    EXPECT_EQ(runs, 0);

    // Within the range, with the optional input left out.
    model->prediction(MLDictionaryFeatureProvider({{"audio", audioOf({1, 100})}, {"mask", mask}}));
    // The count rising from 0 to 1 shows that the function does run for valid inputs, so the zero
    // above is the result of the refusals.
    EXPECT_EQ(runs, 1);
}

TEST_F(ModelPredictionTest, UnusableBackingsFailWithoutWritingAnything) {
    const auto model = loadDoubler();
    const MLDictionaryFeatureProvider input(
        {{"x", arrayFeature(filled({2, 3}, {1, 2, 3, 4, 5, 6}))}});
    struct Case {
        const char* label;
        std::string output;
        std::shared_ptr<MLMultiArray> backing;
        int evaluations;  // the backing's type is known before the model runs, its shape after
    };
    // The backing in the shape case holds six elements, just as y does, so comparing element
    // counts would not tell them apart; {3, 2} and {2, 3} have to be compared dimension by
    // dimension. The scalar case has a float64 element for a double output and is still refused.
    const Case cases[] = {
        {"unknown output", "z", MLMultiArray::make({2, 3}, Type::float32), 0},
        {"scalar output", "total", MLMultiArray::make({1}, Type::float64), 0},
        {"element type", "y", MLMultiArray::make({2, 3}, Type::float16), 0},
        {"shape", "y", MLMultiArray::make({3, 2}, Type::float32), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // One model serves all the cases, so its count is cleared before each.
        evaluations_ = 0;
        // Doubling 1 to 6 gives positive numbers, so a write into the backing would replace some
        // -1 and fail the final comparison.
        fillWith(*c.backing, -1);
        try {
            model->prediction(input, MLPredictionOptions{{{c.output, c.backing}}});
            ADD_FAILURE() << "the backing was accepted";
        } catch (const MLModelError& error) {
            EXPECT_EQ(error.errorCase(), MLModelError::Case::invalidOutputBacking);
            EXPECT_EQ(error.featureName(), c.output);
        }
        EXPECT_EQ(evaluations_, c.evaluations);
        EXPECT_EQ(valuesOf(*c.backing), std::vector<double>(c.backing->count(), -1));
    }
}

TEST_F(ModelPredictionTest, OutputsMustBeExactlyTheDeclaredOnes) {
    // The cases cover a declared output that is absent, one that is a scalar instead of an array,
    // and a valid y joined by a name the description lacks.
    struct Case {
        const char* label;
        MLFeatureDictionary produced;
        const char* feature;
    };
    const Case cases[] = {
        {"missing", {}, "y"},
        {"wrong type", {{"y", MLFeatureValue::fromDouble(1)}}, "y"},
        {"undeclared",
         {{"y", arrayFeature(MLMultiArray::make({1}, Type::float32))},
          {"extra", MLFeatureValue::fromInt64(1)}},
         "extra"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A separate model name per case gives each its own registration and folder. The produced
        // dictionary is copied into the lambda, so the model does not depend on the table entry.
        const auto model = load(
            std::string("outputs-") + c.label,
            {MLModelDescription::withFeatures(
                 {}, {MLFeatureDescription::multiArray("y", Type::float32, {1})}),
             [produced = c.produced](const MLFeatureProvider&, MLState*) { return produced; }});
        try {
            // The model declares no inputs, so an empty provider is valid and the error can come
            // only from the outputs.
            model->prediction(MLDictionaryFeatureProvider({}));
            ADD_FAILURE() << "the outputs were accepted";
        } catch (const MLModelError& error) {
            EXPECT_EQ(error.errorCase(), MLModelError::Case::invalidOutput);
            EXPECT_EQ(error.featureName(), c.feature);
        }
    }
}

TEST_F(ModelPredictionTest, StatefulFunctionsShareTheStateTheModelMade) {
    // Two functions of one model over the buffer "sum": "add" accumulates its input,
    // "read" returns the buffer.
    const auto states = std::vector{MLFeatureDescription::state("sum", Type::float16, {1, 2})};
    // Adds in place through the array the state hands out, so the sum lasts beyond the call. The
    // returned dictionary is empty because this function declares no outputs.
    const auto addFunction = [](const MLFeatureProvider& input, MLState* state) {
        const auto x = inputArray(input, "x");
        const auto sum = state->multiArray("sum");
        for (std::int64_t i = 0; i < sum->count(); ++i) {
            sum->setValue(i, sum->value(i) + x->value(i));
        }
        return MLFeatureDictionary{};
    };
    const auto readFunction = [](const MLFeatureProvider&, MLState* state) {
        // Returns a copy and not the state's own array, so the output stays separate from a buffer
        // that later calls may change.
        return MLFeatureDictionary{
            {"total", arrayFeature(contiguousCopy(*state->multiArray("sum")))}};
    };
    // Both registrations use one model name and differ in the function name, each with its own
    // inputs and outputs. The same state description goes into both, so that one state can serve
    // them.
    registerProgrammaticModel(
        "accumulator",
        {MLModelDescription::withFeatures(
             {MLFeatureDescription::multiArray("x", Type::float32, {1, 2})}, {}, states),
         addFunction},
        "add");
    registerProgrammaticModel(
        "accumulator",
        {MLModelDescription::withFeatures(
             {}, {MLFeatureDescription::multiArray("total", Type::float16, {1, 2})}, states),
         readFunction},
        "read");
    const auto folder = directory_ / "accumulator.mlmodelc";
    writeProgrammaticModelFolder(folder, "accumulator");
    // functionName picks the registered function at load time, so one folder gives two models. The
    // configuration is reused, and only that field changes between the loads.
    MLModelConfiguration configuration;
    configuration.functionName = "add";
    const auto add = MLModel::load(folder, configuration);
    configuration.functionName = "read";
    const auto read = MLModel::load(folder, configuration);

    const auto state = add->makeState();
    EXPECT_EQ(valuesOf(*state->multiArray("sum")), (std::vector<double>{0, 0}));
    const MLDictionaryFeatureProvider input({{"x", arrayFeature(filled({1, 2}, {1.5, -2}))}});
    // From zero, two additions of 1.5 and -2 leave 3 and -4, which float16 holds exactly. The
    // state was made by "add", yet "read" has to accept it and see the same sums.
    add->prediction(input, *state);
    add->prediction(input, *state);
    const auto output = read->prediction(MLDictionaryFeatureProvider({}), *state);
    EXPECT_EQ(valuesOf(*output->featureValue("total")->multiArrayValue()),
              (std::vector<double>{3, -4}));

    try {
        add->prediction(input);
        ADD_FAILURE() << "a stateful model ran without its state";
    } catch (const MLModelError& error) {
        EXPECT_EQ(error.errorCase(), MLModelError::Case::invalidState);
    }
    // Has the name and element type of the real buffer but the shape {2, 2} instead of {1, 2}, so
    // matching by name alone is not enough for a state to be accepted.
    MLState foreign({{"sum", MLFeatureDescription::state("sum", Type::float16, {2, 2})}});
    EXPECT_THROW(add->prediction(input, foreign), MLModelError);
    EXPECT_THROW(state->multiArray("missing"), MLModelError);
}

TEST_F(ModelPredictionTest, ABatchAnswersEachInputInOrderOrWhatTheBackendGives) {
    const auto model = loadDoubler();
    std::vector<std::shared_ptr<MLFeatureProvider>> inputs;
    // Only the first element is given; the totals of 5 and 9 expected below require the other five
    // to be zero.
    for (double first : {1.0, 5.0, 9.0}) {
        inputs.push_back(std::make_shared<MLDictionaryFeatureProvider>(
            MLFeatureDictionary{{"x", arrayFeature(filled({2, 3}, {first}))}}));
    }
    const auto outputs = model->predictions(inputs);
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_EQ(outputs[1]->featureValue("total")->doubleValue(), 5);
    EXPECT_EQ(outputs[2]->featureValue("total")->doubleValue(), 9);
    // The doubler has no batch function, so the batch runs its ordinary function once per input.
    EXPECT_EQ(evaluations_, 3);
    // An empty batch is no error and is answered with an empty list.
    EXPECT_TRUE(model->predictions({}).empty());

    // Every input is checked before the model runs.
    auto badInputs = inputs;
    // The misshapen input comes last, behind three valid ones. The count staying at 3 shows that
    // those were not run again before the batch was refused.
    badInputs.push_back(std::make_shared<MLDictionaryFeatureProvider>(
        MLFeatureDictionary{{"x", arrayFeature(filled({3, 2}, {1}))}}));
    EXPECT_THROW(model->predictions(badInputs), MLModelError);
    EXPECT_EQ(evaluations_, 3);

    // A batch function of its own may answer with another count; the caller sees it.
    ProgrammaticModel short_{
        MLModelDescription::withFeatures(
            {MLFeatureDescription::multiArray("x", Type::float32, {2, 3})},
            {MLFeatureDescription::scalar("total", MLFeatureType::double_)}),
        [](const MLFeatureProvider&, MLState*) {
            return MLFeatureDictionary{{"total", MLFeatureValue::fromDouble(1)}};
        },
        [](const std::vector<const MLFeatureProvider*>& batch) {
            // Three inputs yield two answers. The value 2 differs from the 1 that the per-input
            // function gives, so checking it tells which of the two ran.
            return std::vector<MLFeatureDictionary>(batch.size() - 1,
                                                    {{"total", MLFeatureValue::fromDouble(2)}});
        }};
    const auto shortModel = load("short-batch", std::move(short_));
    const auto answered = shortModel->predictions(inputs);
    ASSERT_EQ(answered.size(), 2u);
    EXPECT_EQ(answered[0]->featureValue("total")->doubleValue(), 2);
}
