// The Pocket synthesizer's shared vocabulary: language packs, placements, compute units and the
// error's descriptions.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Sonavex/ModelNames/PocketTtsModelPlacement.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsComputeUnits.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsConstants.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsLanguage.h"

using platform::ml::MLComputeUnits;
using sonavex::PocketTtsComputeUnits;
using sonavex::PocketTTSError;
using sonavex::PocketTtsLanguage;
using sonavex::PocketTtsModelPlacement;

// The packs are compared position by position, so their order is fixed along with their names,
// folders and layer counts.
TEST(PocketTtsLanguageTest, ListsTheTenPacksWithTheirFoldersAndLayers) {
    struct Row {
        std::string rawValue;
        int layers;
    };
    // Packs whose name ends in "_24l" have 24 transformer layers and the others 6. French exists
    // only with 24.
    const std::vector<Row> expected = {
        {"english", 6}, {"french_24l", 24},  {"german", 6},     {"german_24l", 24},
        {"italian", 6}, {"italian_24l", 24}, {"portuguese", 6}, {"portuguese_24l", 24},
        {"spanish", 6}, {"spanish_24l", 24},
    };
    const auto languages = sonavex::allCases<PocketTtsLanguage>();
    // The sizes must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(languages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].rawValue);
        EXPECT_EQ(sonavex::toString(languages[i]), expected[i].rawValue);
        EXPECT_EQ(sonavex::transformerLayers(languages[i]), expected[i].layers);
        // The folder is derived from the raw value, so "german" is found under "v2.1/german";
        // renaming a raw value moves its folder as well.
        EXPECT_EQ(sonavex::repoSubdirectory(languages[i]), "v2.1/" + expected[i].rawValue);
    }
}

// A raw value must match in full and in case. A near miss such as "french" or "English" gives
// nullopt rather than the closest pack, and "ane-state" is read by its hyphenated raw value, not
// by the enumerator's spelling.
TEST(PocketTtsLanguageTest, ReadsRawValuesExactly) {
    EXPECT_EQ(sonavex::fromString<PocketTtsLanguage>("french_24l"), PocketTtsLanguage::french24L);
    EXPECT_EQ(sonavex::fromString<PocketTtsLanguage>("french"), std::nullopt);
    EXPECT_EQ(sonavex::fromString<PocketTtsLanguage>("English"), std::nullopt);
    EXPECT_EQ(sonavex::fromString<PocketTtsModelPlacement>("ane-state"),
              PocketTtsModelPlacement::aneState);
    EXPECT_EQ(sonavex::fromString<PocketTtsModelPlacement>("aneState"), std::nullopt);
    EXPECT_EQ(sonavex::fromString<PocketTtsModelPlacement>("gpu"), PocketTtsModelPlacement::gpu);
    EXPECT_EQ(sonavex::fromString<PocketTtsModelPlacement>("ane"), PocketTtsModelPlacement::ane);
}

TEST(PocketTtsConstantsTest, HoldsTheExactFloatingValues) {
    // The comparison is exact, which works because both sides are floats: 0.7 as a double is a
    // different number from 0.7F.
    EXPECT_EQ(sonavex::PocketTtsConstants::temperature, 0.7F);
    EXPECT_EQ(sonavex::PocketTtsConstants::eosThreshold, -4.0F);
}

// A field that is set is taken as it stands, whatever the placement. Unset fields resolve to all
// units, with two exceptions: the Mimi decoder gets the CPU alone, and the flow LM gets CPU and
// Neural Engine under the ane placement. The ane-state placement resolves like gpu.
TEST(PocketTtsComputeUnitsTest, ResolvesUnsetFieldsByPlacement) {
    using Resolved = PocketTtsComputeUnits::Resolved;
    constexpr auto all = MLComputeUnits::all;
    constexpr auto cpu = MLComputeUnits::cpuOnly;
    constexpr auto gpu = MLComputeUnits::cpuAndGPU;
    constexpr auto ane = MLComputeUnits::cpuAndNeuralEngine;
    struct Case {
        std::string name;
        PocketTtsComputeUnits units;
        PocketTtsModelPlacement placement;
        // The second value is the flow LM's and the fourth the Mimi decoder's, as the two cases
        // that set a single field show.
        Resolved expected;
    };
    PocketTtsComputeUnits onlyMimiDecoderSet;
    // The decoder's default is the CPU alone, so setting it to all shows that an explicit value
    // beats the default.
    onlyMimiDecoderSet.mimiDecoder = all;
    PocketTtsComputeUnits onlyFlowLMSet;
    // Under ane the flow LM would resolve to CPU and Neural Engine; the explicit CPU and GPU must
    // win over the placement.
    onlyFlowLMSet.flowLM = gpu;
    const std::vector<Case> cases = {
        {"default on ane", {}, PocketTtsModelPlacement::ane, {all, ane, all, cpu}},
        {"default on gpu", {}, PocketTtsModelPlacement::gpu, {all, all, all, cpu}},
        {"default on ane-state", {}, PocketTtsModelPlacement::aneState, {all, all, all, cpu}},
        {"uniform cpu on ane",
         PocketTtsComputeUnits::uniform(cpu),
         PocketTtsModelPlacement::ane,
         {cpu, cpu, cpu, cpu}},
        {"avoid neural engine on ane",
         PocketTtsComputeUnits::avoidNeuralEngine(),
         PocketTtsModelPlacement::ane,
         {gpu, gpu, gpu, cpu}},
        {"mimi decoder set",
         onlyMimiDecoderSet,
         PocketTtsModelPlacement::gpu,
         {all, all, all, all}},
        {"flow LM set on ane", onlyFlowLMSet, PocketTtsModelPlacement::ane, {all, gpu, all, cpu}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.units.resolved(c.placement), c.expected);
    }
}

TEST(PocketTtsComputeUnitsTest, ComparesAndHashesEveryFieldWithUnsetApart) {
    // Unset is a state of its own, different from each real value, because it is what lets the
    // placement decide later.
    const PocketTtsComputeUnits unset;
    PocketTtsComputeUnits encoderOnCpu;
    encoderOnCpu.mimiEncoder = MLComputeUnits::cpuOnly;
    PocketTtsComputeUnits conditionerOnCpu;
    conditionerOnCpu.conditioner = MLComputeUnits::cpuOnly;

    EXPECT_EQ(unset, PocketTtsComputeUnits::defaultUnits());
    EXPECT_NE(unset, encoderOnCpu);
    // Both hold the same value in different fields, so equality has to go field by field.
    EXPECT_NE(encoderOnCpu, conditionerOnCpu);
    EXPECT_EQ(PocketTtsComputeUnits::avoidNeuralEngine().mimiEncoder, MLComputeUnits::cpuAndGPU);

    const std::hash<PocketTtsComputeUnits> hash;
    // Two separately built but equal objects must hash alike, or a lookup in a hash table would
    // miss its entry.
    EXPECT_EQ(hash(PocketTtsComputeUnits::uniform(MLComputeUnits::all)),
              hash(PocketTtsComputeUnits::uniform(MLComputeUnits::all)));
    EXPECT_NE(hash(unset), hash(encoderOnCpu));
    // The hash depends on which field holds the value. Combining the fields without regard to
    // their order, by a plain XOR for instance, would make these two collide.
    EXPECT_NE(hash(encoderOnCpu), hash(conditionerOnCpu));
}

TEST(PocketTtsComputeUnitsTest, LabelsKnownAndUnknownValues) {
    EXPECT_EQ(sonavex::pocketTtsLabel(MLComputeUnits::cpuOnly), "cpuOnly");
    EXPECT_EQ(sonavex::pocketTtsLabel(MLComputeUnits::cpuAndGPU), "cpuAndGPU");
    EXPECT_EQ(sonavex::pocketTtsLabel(MLComputeUnits::all), "all");
    EXPECT_EQ(sonavex::pocketTtsLabel(MLComputeUnits::cpuAndNeuralEngine), "cpuAndNeuralEngine");
    // A number outside the named values still gets a label that shows it, so a log line can be
    // written for values this code does not know.
    EXPECT_EQ(sonavex::pocketTtsLabel(static_cast<MLComputeUnits>(7)), "unknown(7)");
}

// Each factory sets the case and places its payload inside a fixed text. The payload is inserted
// unchanged, even where it is a whole phrase: "PocketTTS model not initialized" ends up between
// "Model " and " not found".
TEST(PocketTTSErrorTest, DescribesEachCaseAroundItsPayload) {
    struct Case {
        PocketTTSError error;
        PocketTTSError::Case errorCase;
        std::string description;
    };
    const std::vector<Case> cases = {
        {PocketTTSError::downloadFailed("timed out"), PocketTTSError::Case::downloadFailed,
         "Download failed: timed out"},
        {PocketTTSError::corruptedModel("flowlm_step"), PocketTTSError::Case::corruptedModel,
         "Model flowlm_step is corrupted"},
        {PocketTTSError::modelNotFound("PocketTTS model not initialized"),
         PocketTTSError::Case::modelNotFound, "Model PocketTTS model not initialized not found"},
        {PocketTTSError::processingFailed("no text"), PocketTTSError::Case::processingFailed,
         "Processing failed: no text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(c.error.errorCase(), c.errorCase);
        // what() returns a C string, so the content is compared and not the pointer.
        EXPECT_STREQ(c.error.what(), c.description.c_str());
    }
}
