#include "Sonavex/Shared/ASRPerformanceMetrics.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace sonavex {

namespace {

using platform::json::Value;

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

double finiteFigure(double value, const char* key) {
    if (!std::isfinite(value)) {
        throw Value::type_error::create(
            302, std::string("ASRPerformanceMetrics.") + key + " is not a finite number", nullptr);
    }
    return value;
}

// A single-precision figure is written as its own shortest decimal (0.1f as 0.1, not as
// the nearest double's 0.10000000149011612), so the coded form reads naturally.
double codedFloat(float value, const char* key) {
    finiteFigure(value, key);
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double decimal = 0;
    std::from_chars(text, written.ptr, decimal);
    return decimal;
}

double decodedDouble(const Value& json, const char* key) {
    const Value& figure = json.at(key);
    if (!figure.is_number()) {
        throw Value::type_error::create(
            302, std::string(key) + " must be a number, not " + figure.type_name(), &json);
    }
    return figure.get<double>();
}

float decodedFloat(const Value& json, const char* key) {
    const double figure = decodedDouble(json, key);
    if (std::fabs(figure) > std::numeric_limits<float>::max()) {
        throw Value::out_of_range::create(
            406, std::string(key) + " does not fit in a single-precision number", &json);
    }
    return static_cast<float>(figure);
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
    coded["preprocessorTime"] = finiteFigure(metrics.preprocessorTime, "preprocessorTime");
    coded["encoderTime"] = finiteFigure(metrics.encoderTime, "encoderTime");
    coded["decoderTime"] = finiteFigure(metrics.decoderTime, "decoderTime");
    coded["totalProcessingTime"] = finiteFigure(metrics.totalProcessingTime, "totalProcessingTime");
    coded["rtfx"] = codedFloat(metrics.rtfx, "rtfx");
    coded["peakMemoryMB"] = codedFloat(metrics.peakMemoryMB, "peakMemoryMB");
    if (metrics.gpuUtilization) {
        coded["gpuUtilization"] = codedFloat(*metrics.gpuUtilization, "gpuUtilization");
    }
    json = std::move(coded);
}

void from_json(const Value& json, ASRPerformanceMetrics& metrics) {
    metrics.preprocessorTime = decodedDouble(json, "preprocessorTime");
    metrics.encoderTime = decodedDouble(json, "encoderTime");
    metrics.decoderTime = decodedDouble(json, "decoderTime");
    metrics.totalProcessingTime = decodedDouble(json, "totalProcessingTime");
    metrics.rtfx = decodedFloat(json, "rtfx");
    metrics.peakMemoryMB = decodedFloat(json, "peakMemoryMB");
    const auto gpu = json.find("gpuUtilization");
    metrics.gpuUtilization = gpu == json.end() || gpu->is_null()
                                 ? std::nullopt
                                 : std::optional(decodedFloat(json, "gpuUtilization"));
}

}  // namespace sonavex
