// Deriving the Pocket models' output names from their descriptions: layer keys of the
// conditioner and flow-LM step models by shape, the generated Neural Engine names, and the Mimi
// decoder's audio output and state pairing.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/MLModelDescription.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsLayerKeys.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsMimiKeys.h"
#include "TestSupport/Failures.h"

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureType;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using sonavex::PocketTtsLayerKeys;
using sonavex::PocketTtsMimiKeys;
using Kind = PocketTtsLayerKeys::ModelKind;
using StatePair = PocketTtsMimiKeys::StatePair;

// Discovery recognises a cache output by this exact shape, not by its name. An output that differs
// in one dimension, such as 256 in place of 512, is not counted.
const MLShape cacheShape{2, 1, 512, 16, 64};

// Builds input descriptions as well as outputs, since both are plain multi-array features. The
// element type matters only to the caches, which are declared as float16.
MLFeatureDescription output(std::string name, MLShape shape,
                            MLMultiArrayDataType type = MLMultiArrayDataType::float32) {
    return MLFeatureDescription::multiArray(std::move(name), type, std::move(shape));
}

MLModelDescription withOutputs(std::vector<MLFeatureDescription> outputs) {
    return MLModelDescription::withFeatures({}, std::move(outputs));
}

// Caches and positions named by the lists, a hidden state and an end-of-speech output.
std::vector<MLFeatureDescription> layerOutputs(const std::vector<std::string>& caches,
                                               const std::vector<std::string>& positions) {
    // Only caches and positions are added here. Tests that need a hidden state or an end-of-speech
    // output append it themselves, which lets the failure cases leave either one out.
    std::vector<MLFeatureDescription> outputs;
    for (const auto& name : caches) {
        outputs.push_back(output(name, cacheShape, MLMultiArrayDataType::float16));
    }
    for (const auto& name : positions) {
        outputs.push_back(output(name, {1}));
    }
    return outputs;
}

// Keeps the order of the numbers given, so the same helper builds both a shuffled model
// description and the sorted list expected from it.
std::vector<std::string> names(const char* stem, std::vector<int> numbers) {
    std::vector<std::string> result;
    for (const int number : numbers) {
        result.push_back(stem + std::to_string(number));
    }
    return result;
}

// Cache outputs carry odd numbers, 2 * i + 1 for layer i, so a count of 3 gives 1, 3, 5.
std::vector<int> oddNumbers(int count) {
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i) {
        numbers.push_back(2 * i + 1);
    }
    return numbers;
}

template <typename Error>
std::string discoveryFailureOf(const std::function<void()>& action) {
    return testsupport::messageOf<Error>(action);
}

// Sorting must be numeric: as text, new_cache_11 would come before new_cache_3 and var_100 before
// var_12. Both lists are shuffled differently, so neither order can come from the description or
// from the other list.
TEST(PocketTtsLayerKeysTest, CachesSortByLayerIndexAndPositionsByTrailingNumber) {
    auto outputs = layerOutputs(names("new_cache_", {11, 1, 5, 3, 9, 7}),
                                names("var_", {400, 12, 9, 100, 35, 2}));
    // The hidden state and end-of-speech outputs are told apart by shape alone. The [1, 2] array
    // and the scalar match no known shape and must be passed over without an error.
    outputs.push_back(output("hidden", {1, 1, 1024}));
    outputs.push_back(output("eos", {1, 1, 1}));
    outputs.push_back(output("ignored", {1, 2}));
    outputs.push_back(MLFeatureDescription::scalar("scalar", MLFeatureType::int64));

    const auto keys =
        PocketTtsLayerKeys::discover(withOutputs(outputs), Kind::flowlm, 6, "flowlm_step");
    EXPECT_EQ(keys.cacheKeys, names("new_cache_", {1, 3, 5, 7, 9, 11}));
    EXPECT_EQ(keys.positionKeys, names("var_", {2, 9, 12, 35, 100, 400}));
    EXPECT_EQ(keys.transformerOut, "hidden");
    EXPECT_EQ(keys.eosLogit, "eos");
    // A unified cache holds everything in one output per layer, so there is no second list of
    // value caches.
    EXPECT_FALSE(keys.vCacheKeys.has_value());
}

// One numbered cache comes first, then the unnumbered ones alphabetically. The stem does not help:
// new_cache_x has no number after it and so sorts between alpha and zeta.
TEST(PocketTtsLayerKeysTest, NamesWithoutAnIndexSortLastAmongThemselvesByName) {
    const auto outputs =
        layerOutputs({"zeta", "new_cache_3", "alpha", "new_cache_x"}, {"p", "p_1", "b", "p_0"});
    const auto keys = PocketTtsLayerKeys::discover(withOutputs(outputs), Kind::cond, 4, "cond");
    EXPECT_EQ(keys.cacheKeys,
              (std::vector<std::string>{"new_cache_3", "alpha", "new_cache_x", "zeta"}));
    EXPECT_EQ(keys.positionKeys, (std::vector<std::string>{"p_0", "p_1", "b", "p"}));
}

// The checks run in a fixed order: cache count, then position count, then the flow-LM outputs.
// Each case breaks one check while passing those before it, so the message shows which check
// fired.
TEST(PocketTtsLayerKeysTest, CountsAndMissingOutputsFailInTheirOrder) {
    const auto sixPositions = names("pos_", {0, 1, 2, 3, 4, 5});
    struct Case {
        const char* name;
        std::vector<MLFeatureDescription> outputs;
        Kind kind;
        std::string message;
    };
    // Has all caches, positions and the hidden state but no [1, 1, 1] output, which is why its
    // message reports transformer=true and eos=false.
    auto withHidden = layerOutputs(names("new_cache_", {1, 3, 5, 7, 9, 11}), sixPositions);
    withHidden.push_back(output("hidden", {1, 1, 1024}));
    const std::vector<Case> cases = {
        {"24 caches on a 6-layer pack, counted before the positions",
         layerOutputs(names("new_cache_", oddNumbers(24)), {}), Kind::flowlm,
         "PocketTTS layer-key discovery on flowlm_step: expected 6 cache outputs, found 24"},
        {"a cache of another shape counts as missing",
         [&] {
             // Six caches by name but five by shape, so the count in the message is 5.
             auto outputs = layerOutputs(names("new_cache_", {1, 3, 5, 7, 9}), sixPositions);
             outputs.push_back(output("new_cache_11", {2, 1, 256, 16, 64}));
             return outputs;
         }(),
         Kind::cond,
         "PocketTTS layer-key discovery on flowlm_step: expected 6 cache outputs, found 5"},
        {"positions short",
         layerOutputs(names("new_cache_", {1, 3, 5, 7, 9, 11}), names("pos_", {0, 1})), Kind::cond,
         "PocketTTS layer-key discovery on flowlm_step: 6 cache outputs but 2 position outputs"},
        {"flow LM without end of speech", withHidden, Kind::flowlm,
         "PocketTTS flowlm_step missing flowlm outputs (transformer=true, eos=false)"},
        {"flow LM without either",
         layerOutputs(names("new_cache_", {1, 3, 5, 7, 9, 11}), sixPositions), Kind::flowlm,
         "PocketTTS flowlm_step missing flowlm outputs (transformer=false, eos=false)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The model name is only a label for the message, so the conditioner cases can pass
        // flowlm_step too.
        EXPECT_EQ(discoveryFailureOf<PocketTtsLayerKeys::DiscoveryError>([&] {
                      PocketTtsLayerKeys::discover(withOutputs(c.outputs), c.kind, 6,
                                                   "flowlm_step");
                  }),
                  c.message);
    }
}

// Both flow-LM shapes are present here, yet the conditioner kind leaves their keys unset instead
// of filling them from matching outputs.
TEST(PocketTtsLayerKeysTest, ConditionerKeysNeverNameTheFlowLMOutputs) {
    auto outputs = layerOutputs(names("new_cache_", {1, 3}), names("pos_", {0, 1}));
    outputs.push_back(output("hidden", {1, 1, 1024}));
    outputs.push_back(output("eos", {1, 1, 1}));
    const auto keys = PocketTtsLayerKeys::discover(withOutputs(outputs), Kind::cond, 2, "cond");
    EXPECT_FALSE(keys.transformerOut.has_value());
    EXPECT_FALSE(keys.eosLogit.has_value());
}

// hidden_b is listed first, so picking hidden_a proves that the choice follows the name and not
// the order of the description.
TEST(PocketTtsLayerKeysTest, SeveralHiddenStateOutputsTakeTheFirstByName) {
    auto outputs = layerOutputs(names("new_cache_", {1}), names("pos_", {0}));
    outputs.push_back(output("hidden_b", {1, 1, 1024}));
    outputs.push_back(output("hidden_a", {1, 1, 1024}));
    outputs.push_back(output("eos", {1, 1, 1}));
    EXPECT_EQ(
        PocketTtsLayerKeys::discover(withOutputs(outputs), Kind::flowlm, 1, "f").transformerOut,
        "hidden_a");
}

// These names come from the layer count alone, with no model description to read. Numbering is
// zero-based and has no odd-number step, so 12 layers end at 11.
TEST(PocketTtsLayerKeysTest, GeneratedKeysAppendTheLayerNumber) {
    const auto keys = PocketTtsLayerKeys::aneKeys(12, Kind::flowlm);
    EXPECT_EQ(keys.cacheKeys.front(), "new_k_cache0");
    EXPECT_EQ(keys.vCacheKeys->at(11), "new_v_cache11");
    EXPECT_EQ(keys.positionKeys[11], "new_position11");
    EXPECT_EQ(keys.transformerOut, "transformer_out");
    EXPECT_EQ(keys.eosLogit, "is_eos");

    const auto empty = PocketTtsLayerKeys::aneKeys(0, Kind::cond);
    EXPECT_TRUE(empty.cacheKeys.empty() && empty.positionKeys.empty());
    // With no layers the value-cache list is present but empty. That differs from discovered keys,
    // where it has no value at all, so code can tell the split form from the unified one.
    EXPECT_EQ(empty.vCacheKeys, std::vector<std::string>{});
    EXPECT_FALSE(empty.transformerOut || empty.eosLogit);
}

TEST(PocketTtsLayerKeysTest, NameToNumberRules) {
    // The index is (number - 1) / 2, rounded toward zero: 47 gives 23, 2 and 0 both give 0, and -3
    // gives -2. A sign is accepted and text after the digits is ignored. A number too large for 64
    // bits gives no index, while the smallest 64-bit value must still work although subtracting 1
    // from it directly would overflow.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> layerIndices = {
        {"new_cache_1", 0},
        {"new_cache_2", 0},
        {"new_cache_3", 1},
        {"new_cache_0", 0},
        {"new_cache_47_k", 23},
        {"new_cache_+5", 2},
        {"new_cache_-3", -2},
        {"new_cache_", std::nullopt},
        {"new_cache_x1", std::nullopt},
        {"cache_3", std::nullopt},
        {"new_cache_99999999999999999999", std::nullopt},
        {"new_cache_-9223372036854775808", -4611686018427387904},
    };
    for (const auto& [name, index] : layerIndices) {
        EXPECT_EQ(PocketTtsLayerKeys::cacheLayerIndex(name), index) << name;
    }
    // No separator is needed before the digits, and a name made only of digits counts. Other
    // Unicode numerals do not parse, and one standing directly before an ASCII digit spoils the
    // whole run, so the last 4 after the fraction sign gives no number. Overflow gives none
    // either.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> trailing = {
        {"var_12", 12},
        {"position3", 3},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"12", 12},
        {"x_\u0663", std::nullopt},
        {"x\u00bd4", std::nullopt},
        {"x_99999999999999999999", std::nullopt},
    };
    for (const auto& [name, number] : trailing) {
        EXPECT_EQ(PocketTtsLayerKeys::trailingNumber(name), number) << name;
    }
}

// Adds the latent input to every description, so each test also checks that it is not mistaken for
// a state.
MLModelDescription mimiDescription(std::vector<MLFeatureDescription> inputs,
                                   std::vector<MLFeatureDescription> outputs) {
    inputs.push_back(output("latent", {1, 32}));
    return MLModelDescription::withFeatures(std::move(inputs), std::move(outputs));
}

// conv0_prev pairs with its namesake even though the shapes differ, [1, 6] against [7]. The two
// attention caches share a shape, so their candidates are taken by trailing number, out_4 before
// out_12, and out_unnumbered is left over. The mapping's order is fixed and does not follow the
// inputs.
TEST(PocketTtsMimiKeysTest, StatesPairByNameFirstThenByShapeInCanonicalOrder) {
    const auto description = mimiDescription(
        {output("attn1_cache", {2, 8}), output("attn0_cache", {2, 8}), output("conv0_prev", {1, 6}),
         output("upsample_partial", {1, 16}), output("my_extra_state", {3})},
        {output("out_12", {2, 8}), output("out_4", {2, 8}), output("out_unnumbered", {2, 8}),
         output("conv0_prev", {7}), output("audio", {1, 1, 1920}), output("z_audio", {1, 1, 1920}),
         output("var_9", {1, 16}), MLFeatureDescription::scalar("note", MLFeatureType::string)});
    const auto keys = PocketTtsMimiKeys::discover(description);
    EXPECT_EQ(keys.audioOutput, "audio");
    EXPECT_EQ(keys.stateMapping, (std::vector<StatePair>{{"upsample_partial", "var_9"},
                                                         {"attn0_cache", "out_4"},
                                                         {"attn1_cache", "out_12"},
                                                         {"conv0_prev", "conv0_prev"}}));
    // All five states keep their shapes, including my_extra_state, which has no partner in the
    // mapping and causes no failure.
    EXPECT_EQ(keys.stateShapes.size(), 5U);
    EXPECT_EQ(keys.stateShapes.at("my_extra_state"), MLShape{3});
    EXPECT_FALSE(keys.stateShapes.contains("latent"));
}

TEST(PocketTtsMimiKeysTest, MissingOutputsAreNamed) {
    // The shape must match in rank too: [1, 1920] holds as many values as [1, 1, 1920] but is not
    // accepted as audio.
    EXPECT_EQ(discoveryFailureOf<PocketTtsMimiKeys::DiscoveryError>([] {
                  PocketTtsMimiKeys::discover(mimiDescription({output("conv0_prev", {1, 6})},
                                                              {output("audio", {1, 1920})}));
              }),
              "PocketTTS Mimi decoder is missing a [1, 1, 1920] audio output");
    // attn0_cache finds its partner by shape, so the failure belongs to conv0_prev alone. It has
    // no namesake among the outputs, and the nearest shape ends in 7 instead of 6.
    EXPECT_EQ(discoveryFailureOf<PocketTtsMimiKeys::DiscoveryError>([] {
                  PocketTtsMimiKeys::discover(mimiDescription(
                      {output("attn0_cache", {2, 1, 8}), output("conv0_prev", {1, 512, 6})},
                      {output("audio", {1, 1, 1920}), output("next", {2, 1, 8}),
                       output("a_different_shape", {1, 512, 7})}));
              }),
              "PocketTTS Mimi decoder: no output of shape [1, 512, 6] for state input "
              "'conv0_prev'");
}

}  // namespace
