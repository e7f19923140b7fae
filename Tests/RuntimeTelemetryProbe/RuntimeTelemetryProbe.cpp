// Runs the small "affine" test graph (x [2, 3] float32 in, y [2, 4] out) once on ONNX Runtime,
// with the runtime's environment made either by the platform, which turns the runtime's
// telemetry off first ("guarded"), or bare, as any program could make it ("bare"), and prints
// the outputs. The telemetry test runs it in a home of its own and looks at what it left there.
//   RuntimeTelemetryProbe guarded|bare <model.onnx>

#include <onnxruntime_cxx_api.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string_view>

#include "Platform/ML/OnnxRuntime/OnnxRuntimeEnvironment.h"

namespace {

void run(Ort::Env& environment, const char* model) {
    Ort::SessionOptions options;
    Ort::Session session(environment, model, options);
    std::array<float, 6> input = {1, 2, 3, 4, 5, 6};
    const std::array<std::int64_t, 2> shape = {2, 3};
    const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    const auto x = Ort::Value::CreateTensor<float>(memory, input.data(), input.size(), shape.data(),
                                                   shape.size());
    const char* inputNames[] = {"x"};
    const char* outputNames[] = {"y"};
    auto outputs = session.Run(Ort::RunOptions{nullptr}, inputNames, &x, 1, outputNames, 1);
    const float* y = outputs.front().GetTensorData<float>();
    for (int i = 0; i < 8; ++i) {
        std::printf("%g%c", static_cast<double>(y[i]), i == 7 ? '\n' : ' ');
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: RuntimeTelemetryProbe guarded|bare <model.onnx>\n");
        return 2;
    }
    const std::string_view mode = argv[1];
    try {
        if (mode == "guarded") {
            run(platform::ml::onnx::runtimeEnvironment(), argv[2]);
        } else if (mode == "bare") {
            // What the guard is there to prevent: an environment made before the runtime is
            // told to keep its telemetry to itself.
            Ort::Env bare(ORT_LOGGING_LEVEL_WARNING, "probe");
            run(bare, argv[2]);
        } else {
            std::fprintf(stderr, "unknown mode %s\n", argv[1]);
            return 2;
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
