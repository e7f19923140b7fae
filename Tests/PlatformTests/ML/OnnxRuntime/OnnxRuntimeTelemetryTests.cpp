#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "TestSupport/MultiArrayValues.h"
#include "TestSupport/OnnxTestGraphs.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TemporaryDirectory.h"

using namespace platform::ml;

namespace {

std::vector<std::string> entriesUnder(const std::filesystem::path& folder) {
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        entries.push_back(entry.path().lexically_relative(folder).string());
    }
    return entries;
}

// The runtime keeps a usage queue and a device id in the user's cache folder unless told not
// to; the program must tell it so itself, since a caller's environment may even ask for it.
// Each test runs in a process of its own, so this is the first use of the runtime here.
TEST(OnnxRuntimeTelemetryTest, RunningAModelLeavesNothingInTheUsersFolders) {
    const testsupport::TemporaryDirectory home;
    const testsupport::TemporaryDirectory cache;
    const testsupport::ScopedEnvironmentVariable homeVariable("HOME", home.path().string());
    const testsupport::ScopedEnvironmentVariable cacheVariable("XDG_CACHE_HOME",
                                                               cache.path().string());
    const testsupport::ScopedEnvironmentVariable askedFor("ORT_DISABLE_TELEMETRY", "0");

    const auto model = MLModel::load(testsupport::onnxTestGraph("affine"));
    const auto input = MLFeatureValue::fromMultiArray(
        testsupport::filled({2, 3}, {1, 2, 3, 4, 5, 6}, MLMultiArrayDataType::float32));
    const auto outputs = model->prediction(MLDictionaryFeatureProvider({{"x", input}}));
    ASSERT_EQ(testsupport::valuesOf(*outputs->featureValue("y")->multiArrayValue()).size(), 8u);

    EXPECT_EQ(entriesUnder(cache.path()), std::vector<std::string>{});
    EXPECT_EQ(entriesUnder(home.path()), std::vector<std::string>{});
}

}  // namespace
