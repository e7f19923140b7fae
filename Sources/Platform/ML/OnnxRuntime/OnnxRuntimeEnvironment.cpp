#include "Platform/ML/OnnxRuntime/OnnxRuntimeEnvironment.h"

#include <onnxruntime_cxx_api.h>

#include <cstdlib>
#include <string>

#include "Platform/Log/UnifiedLog.h"

namespace platform::ml::onnx {

namespace {

// The runtime's own log goes to the system log, never to standard error.
void forwardRuntimeLog(void*, OrtLoggingLevel severity, const char*, const char*,
                       const char* codeLocation, const char* message) {
    static const log::Logger logger("org.onnxruntime", "runtime");
    const auto type = severity >= ORT_LOGGING_LEVEL_FATAL   ? log::LogType::fault
                      : severity >= ORT_LOGGING_LEVEL_ERROR ? log::LogType::error
                                                            : log::LogType::defaultType;
    if (logger.isEnabled(type)) {
        logger.log(type, std::string(message) + " [" + codeLocation + "]");
    }
}

Ort::Env* telemetryFreeEnvironment() {
    // glibc keeps the strings it replaces, so a thread reading the environment meanwhile
    // reads either value, never freed memory.
    ::setenv("ORT_DISABLE_TELEMETRY", "1", 1);
    return new Ort::Env(ORT_LOGGING_LEVEL_WARNING, "talvoro", forwardRuntimeLog, nullptr);
}

}  // namespace

Ort::Env& runtimeEnvironment() {
    static auto* const env = telemetryFreeEnvironment();
    return *env;
}

}  // namespace platform::ml::onnx
