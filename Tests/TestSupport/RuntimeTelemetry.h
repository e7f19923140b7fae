#pragma once

// What a test needs to look for the model runtime's telemetry, and to make sure it would be
// there to find: the runtime keeps none at all on a machine it takes for a build machine.

#include <array>
#include <string_view>

namespace testsupport {

// The variables by which the runtime knows a build machine. A test that looks for the
// telemetry runs its program without them, or finding none would prove nothing.
inline constexpr std::array<const char*, 12> buildMachineVariables = {
    "CI",        "TF_BUILD",         "GITHUB_ACTIONS", "GITLAB_CI",
    "CIRCLECI",  "TRAVIS",           "JENKINS_URL",    "CODEBUILD_BUILD_ID",
    "BUILDKITE", "TEAMCITY_VERSION", "APPVEYOR",       "BITBUCKET_BUILD_NUMBER"};

// Whether a file or folder is one the runtime keeps its device id and usage queue under
// (".../Microsoft/DeveloperTools/.onnxruntime/"), by its name.
inline bool isRuntimeTelemetryName(std::string_view name) {
    return name == "DeveloperTools" || name.find("onnxruntime") != std::string_view::npos;
}

}  // namespace testsupport
