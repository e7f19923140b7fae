#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The small ONNX graphs that OnnxGraphs/write_test_graphs.py writes with Debian's python3-onnx
// (see the script for each graph's arithmetic). They are written at the first call of a test
// run into a folder of the build named after the script's own hash, which later calls and
// tests share; a test that changes a graph copies it first. Throws std::runtime_error when
// the script fails, with its output.
std::filesystem::path onnxTestGraph(std::string_view name);

// A folder holding a stand-in of a Parakeet ONNX export that OnnxGraphs/write_parakeet_exports.py
// writes: "tdt-v2", "tdt-v3" or "ctc", with the exports' exact files and tensors (see the
// script for what they hear and for its flags: "--real-size" gives the real models' inner
// sizes, for benchmarks; others break the contract on purpose). Written once per test run
// like the graphs above; copy what you change.
std::filesystem::path parakeetExportStandIn(std::string_view kind,
                                            const std::vector<std::string>& flags = {});

// The Silero voice-activity model v5 that scripts/setup.sh fetched and verified.
std::filesystem::path sileroVoiceActivityModel();

}  // namespace testsupport
