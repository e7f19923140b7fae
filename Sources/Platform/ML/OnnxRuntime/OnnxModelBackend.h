#pragma once

#include <memory>
#include <string_view>

#include "Platform/ML/MLModelBackend.h"

namespace platform::ml {

// The file name extension of the models ONNX Runtime runs.
inline constexpr std::string_view onnxModelExtension = ".onnx";

// The backend that runs ONNX models through ONNX Runtime; registered with the model runtime
// from the start, after the programmatic backend.
//
// It loads a file whose name ends in ".onnx", with the external weights file the graph names
// beside it when it has one. The description comes from the runtime: every input and output
// under its own name, a multi-array of its element type (float16, float32, float64, int32 or
// int64, passed to and from the runtime without conversion) with its dimensions, an open
// dimension flexible; a rank-0 tensor is an int64 feature (integer elements) or a double one
// (floating-point elements). A tensor of any other element type makes the load fail, naming
// it. Every run is on the CPU, whatever compute units the configuration names; its thread
// count, when set, is the threads of one prediction. A model has one function: a
// configuration naming one fails to load.
//
// Errors are MLModelError: modelLoadFailed naming the path (no such file, not a file, a
// damaged graph or a missing weights file, with the runtime's own message), and
// predictionFailed with the runtime's message when a run fails. The runtime never ends the
// process.
std::shared_ptr<MLModelBackend> onnxModelBackend();

}  // namespace platform::ml
