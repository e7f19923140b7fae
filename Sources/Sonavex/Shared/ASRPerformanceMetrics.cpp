#include "Sonavex/Shared/ASRPerformanceMetrics.h"

#include <cstdio>
#include <utility>

#include "Platform/Coding/JSONFields.h"

namespace sonavex {

namespace {

using platform::json::Value;

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string ASRPerformanceMetrics::summary() const {
    return "Performance Metrics:\n"
           "- Preprocessor: " +
           formatted("%.3f", preprocessorTime) + "s\n- Encoder: " + formatted("%.3f", encoderTime) +
           "s\n- Decoder: " + formatted("%.3f", decoderTime) +
           "s\n- Total: " + formatted("%.3f", totalProcessingTime) +
           "s\n- RTFx: " + formatted("%.1f", rtfx) +
           "x real-time\n- Peak Memory: " + formatted("%.1f", peakMemoryMB) +
           " MB\n- GPU Utilization: " +
           (gpuUtilization ? formatted("%.1f%%", *gpuUtilization) : "N/A");
}

void to_json(Value& json, const ASRPerformanceMetrics& metrics) {
    // Built aside and moved in at the end: a figure that cannot be coded throws before
    // `json`, which the library may still be constructing, owns anything.
    Value coded = Value::object();
    coded["preprocessorTime"] =
        platform::json::finiteNumber(metrics.preprocessorTime, "preprocessorTime");
    coded["encoderTime"] = platform::json::finiteNumber(metrics.encoderTime, "encoderTime");
    coded["decoderTime"] = platform::json::finiteNumber(metrics.decoderTime, "decoderTime");
    coded["totalProcessingTime"] =
        platform::json::finiteNumber(metrics.totalProcessingTime, "totalProcessingTime");
    coded["rtfx"] = platform::json::shortestFloat(metrics.rtfx, "rtfx");
    coded["peakMemoryMB"] = platform::json::shortestFloat(metrics.peakMemoryMB, "peakMemoryMB");
    if (metrics.gpuUtilization) {
        coded["gpuUtilization"] =
            platform::json::shortestFloat(*metrics.gpuUtilization, "gpuUtilization");
    }
    json = std::move(coded);
}

void from_json(const Value& json, ASRPerformanceMetrics& metrics) {
    metrics.preprocessorTime = platform::json::requiredDouble(json, "preprocessorTime");
    metrics.encoderTime = platform::json::requiredDouble(json, "encoderTime");
    metrics.decoderTime = platform::json::requiredDouble(json, "decoderTime");
    metrics.totalProcessingTime = platform::json::requiredDouble(json, "totalProcessingTime");
    metrics.rtfx = platform::json::requiredFloat(json, "rtfx");
    metrics.peakMemoryMB = platform::json::requiredFloat(json, "peakMemoryMB");
    const auto gpu = json.find("gpuUtilization");
    metrics.gpuUtilization =
        gpu == json.end() || gpu->is_null()
            ? std::nullopt
            : std::optional(platform::json::requiredFloat(json, "gpuUtilization"));
}

}  // namespace sonavex
