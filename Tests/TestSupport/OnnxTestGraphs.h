#pragma once

#include <filesystem>
#include <string_view>

namespace testsupport {

// The small ONNX graphs that OnnxGraphs/write_test_graphs.py writes with Debian's python3-onnx
// (see the script for each graph's arithmetic). They are written at the first call of a test
// run into a folder of the build named after the script's own hash, which later calls and
// tests share; a test that changes a graph copies it first. Throws std::runtime_error when
// the script fails, with its output.
std::filesystem::path onnxTestGraph(std::string_view name);

// The Silero voice-activity model v5 that scripts/setup.sh fetched and verified.
std::filesystem::path sileroVoiceActivityModel();

}  // namespace testsupport
