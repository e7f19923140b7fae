// The decode state a loaded synthesizer keeps between requests: lent to one request at a time,
// what seeding does not rewrite zeroed when it is lent again.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxDecodeStateKeeper.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

using platform::ml::MLFeatureDescription;
using platform::ml::MLMultiArrayDataType;
using sonavex::ChatterboxDecodeStateKeeper;

namespace {

// A decode model keeping the caches of two layers and one tensor seeding does not write.
std::shared_ptr<platform::ml::MLModel> twoLayerDecode(
    const testsupport::TemporaryDirectory& folder) {
    std::vector<MLFeatureDescription> states;
    for (const char* name : {"kv_k_0", "kv_v_0", "kv_k_1", "kv_v_1", "position"}) {
        states.push_back(MLFeatureDescription::state(name, MLMultiArrayDataType::float16, {4}));
    }
    return testsupport::parakeet::loadProgrammaticModel(
        folder.path(), "keeper-decode",
        {platform::ml::MLModelDescription::withFeatures(
             {MLFeatureDescription::multiArray("x", MLMultiArrayDataType::float32, {1})}, {},
             std::move(states)),
         [](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
             return platform::ml::MLFeatureDictionary{};
         }});
}

void write(platform::ml::MLState& state, const char* name, double value) {
    state.multiArray(name)->setValue(3, value);
}

double read(const platform::ml::MLState& state, const char* name) {
    return state.multiArray(name)->value(3);
}

TEST(ChatterboxDecodeStateKeeperTests, LendsTheStateGivenBackWithWhatSeedingSkipsZeroed) {
    const testsupport::TemporaryDirectory folder;
    const auto decode = twoLayerDecode(folder);
    ChatterboxDecodeStateKeeper keeper(2);
    platform::ml::MLState* first = nullptr;
    {
        const auto lease = keeper.lend(*decode);
        first = &lease.state();
        EXPECT_EQ(read(lease.state(), "position"), 0.0);
        write(lease.state(), "kv_k_1", 5);
        write(lease.state(), "position", 7);
    }
    const auto lease = keeper.lend(*decode);
    EXPECT_EQ(&lease.state(), first);
    // Seeding rewrites the caches whole, so they are left for it; the rest starts from zero.
    EXPECT_EQ(read(lease.state(), "kv_k_1"), 5.0);
    EXPECT_EQ(read(lease.state(), "position"), 0.0);
}

TEST(ChatterboxDecodeStateKeeperTests, NeverLendsOneStateToTwoRequestsAndKeepsTheFirstBack) {
    const testsupport::TemporaryDirectory folder;
    const auto decode = twoLayerDecode(folder);
    // Seeding writes only the first layer here, so everything of the second is zeroed too.
    ChatterboxDecodeStateKeeper keeper(1);
    platform::ml::MLState* later = nullptr;
    {
        const auto earlier = keeper.lend(*decode);
        {
            const auto overlapping = keeper.lend(*decode);
            EXPECT_NE(&overlapping.state(), &earlier.state());
            later = &overlapping.state();
            write(overlapping.state(), "kv_v_0", 2);
            write(overlapping.state(), "kv_k_1", 3);
        }
        // The earlier request's state comes back second and is let go.
    }
    const auto lease = keeper.lend(*decode);
    EXPECT_EQ(&lease.state(), later);
    EXPECT_EQ(read(lease.state(), "kv_v_0"), 2.0);
    EXPECT_EQ(read(lease.state(), "kv_k_1"), 0.0);
}

}  // namespace
