#pragma once

namespace Ort {
struct Env;
}  // namespace Ort

namespace platform::ml::onnx {

// The process's one ONNX Runtime environment, made on first use from any thread and never
// destroyed (sessions may still be released while the process winds down). Every session of
// the process, the model layer's and a benchmark's bare ones alike, is made on it; nothing
// else makes an environment, and a check run with the tests holds the sources to that.
//
// The runtime would otherwise collect usage events (sessions, model names, run times, the
// program's path) under a permanent device id in the user's cache folder and upload them to
// its vendor. The only switch that stops it in the runtime we use is the environment variable
// ORT_DISABLE_TELEMETRY=1, read when the first environment is made; so it is set in the
// process's environment just before, whatever the caller's environment said.
Ort::Env& runtimeEnvironment();

}  // namespace platform::ml::onnx
