// Finding a model output by name when exports spell it differently.

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Sonavex/VAD/VadOutputMatching.h"

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

struct Output {
    std::string name;
    bool array;  // a multi-array, or else a double
};

}  // namespace

// The search has two passes. The first looks for the exact name of each candidate; the second
// takes the candidates in order and stops, for each, at the first name containing it in any letter
// case. With outputs xa and b and candidates a and b, the exact b wins over the partial match for
// a.
TEST(VadOutputMatchingTest, ExactNamesFirstThenTheFirstNameHoldingTheCandidate) {
    struct Case {
        const char* name;
        std::vector<Output> outputs;
        std::vector<std::string_view> candidates;
        // The output found; "" for none.
        std::string found;
    };
    // The provider's order is not the order listed here: prob_B is added first, yet prob_A is
    // found. FIRST_x is likewise met before first_y, and since it holds a double it ends the
    // search for its candidate, so first_y is not returned.
    const std::vector<Case> cases = {
        {"an exact name",
         {{"vad_output", true}, {"vad_output_2", true}},
         {"vad_output"},
         "vad_output"},
        {"every candidate's exact name before any substring",
         {{"xa", true}, {"b", true}},
         {"a", "b"},
         "b"},
        {"another letter case with a suffix",
         {{"VAD_OUTPUT0", true}, {"state", true}},
         {"vad_output"},
         "VAD_OUTPUT0"},
        {"the first containing name in the provider's order",
         {{"prob_B", true}, {"prob_A", true}},
         {"PROB"},
         "prob_A"},
        {"an exact name holding no array falls to the substring pass, which stops at it",
         {{"vad_output", false}, {"vad_output_2", true}},
         {"vad_output"},
         ""},
        {"a containing name holding no array passes to the next candidate",
         {{"FIRST_x", false}, {"first_y", true}, {"Second0", true}},
         {"first", "second"},
         "Second0"},
        {"nothing contains the candidate", {{"output", true}}, {"vad_output"}, ""},
        {"no candidates", {{"vad_output", true}}, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ml::MLFeatureDictionary features;
        // The arrays all have the same shape and type, so the address is what tells which output
        // was returned.
        std::map<const MLMultiArray*, std::string> names;
        for (const auto& output : c.outputs) {
            if (output.array) {
                auto array = MLMultiArray::make({1}, MLMultiArrayDataType::float32);
                names[array.get()] = output.name;
                features.emplace(output.name, MLFeatureValue::fromMultiArray(array));
            } else {
                features.emplace(output.name, MLFeatureValue::fromDouble(0.5));
            }
        }
        const MLDictionaryFeatureProvider provider(features);

        const auto value = sonavex::featureValue(provider, c.candidates);

        if (c.found.empty()) {
            EXPECT_FALSE(value.has_value());
        } else {
            ASSERT_TRUE(value.has_value());
            // An array that is none of these would add an entry with an empty name here, which
            // differs from the expected name and fails the check.
            EXPECT_EQ(names[value->multiArrayValue().get()], c.found);
        }
    }
}
