/*
 * Renders a run's timing figures as readable text and converts them to and from JSON. The keys are
 * spelled out separately for writing and reading, so renaming or adding a figure means changing
 * to_json and from_json together, and summary if people should see it. GPU utilization is the one
 * optional figure and is handled specially in all three.
 */
#include "Sonavex/Shared/ASRPerformanceMetrics.h"

#include <utility>

#include "Platform/Coding/JSONFields.h"
#include "Platform/Text/NumberFormatting.h"

namespace sonavex {

namespace {

using platform::json::OrderedValue;
using platform::json::Value;
using platform::text::fixedDecimal;

}  // namespace

std::string ASRPerformanceMetrics::summary() const {
    // Times are shown to three decimals and the other figures to one. Each unit sits at the start
    // of the literal that follows its value. The conditional at the end needs its parentheses,
    // since + binds tighter than ?:.
    return "Performance Metrics:\n"
           "- Preprocessor: " +
           fixedDecimal(preprocessorTime, 3) + "s\n- Encoder: " + fixedDecimal(encoderTime, 3) +
           "s\n- Decoder: " + fixedDecimal(decoderTime, 3) +
           "s\n- Total: " + fixedDecimal(totalProcessingTime, 3) +
           "s\n- RTFx: " + fixedDecimal(rtfx, 1) +
           "x real-time\n- Peak Memory: " + fixedDecimal(peakMemoryMB, 1) +
           " MB\n- GPU Utilization: " +
           (gpuUtilization ? fixedDecimal(*gpuUtilization, 1) + "%" : "N/A");
}

void to_json(OrderedValue& json, const ASRPerformanceMetrics& metrics) {
    // Built aside and moved in at the end: a figure that cannot be coded throws before
    // `json`, which the library may still be constructing, owns anything.
    OrderedValue coded = OrderedValue::object();
    // The order of these assignments is the order of the keys in the output.
    coded["preprocessorTime"] =
        platform::json::finiteNumber(metrics.preprocessorTime, "preprocessorTime");
    coded["encoderTime"] = platform::json::finiteNumber(metrics.encoderTime, "encoderTime");
    coded["decoderTime"] = platform::json::finiteNumber(metrics.decoderTime, "decoderTime");
    coded["totalProcessingTime"] =
        platform::json::finiteNumber(metrics.totalProcessingTime, "totalProcessingTime");
    // The float figures are coded separately from the doubles above; simply widened to double,
    // 0.1f would read 0.10000000149011612.
    coded["rtfx"] = platform::json::shortestFloat(metrics.rtfx, "rtfx");
    coded["peakMemoryMB"] = platform::json::shortestFloat(metrics.peakMemoryMB, "peakMemoryMB");
    if (metrics.gpuUtilization) {
        coded["gpuUtilization"] =
            platform::json::shortestFloat(*metrics.gpuUtilization, "gpuUtilization");
    }
    json = std::move(coded);
}

void from_json(const Value& json, ASRPerformanceMetrics& metrics) {
    // Figures are stored as they are read, so if a later one throws, the earlier fields already
    // hold the new values.
    metrics.preprocessorTime = platform::json::requiredDouble(json, "preprocessorTime");
    metrics.encoderTime = platform::json::requiredDouble(json, "encoderTime");
    metrics.decoderTime = platform::json::requiredDouble(json, "decoderTime");
    metrics.totalProcessingTime = platform::json::requiredDouble(json, "totalProcessingTime");
    metrics.rtfx = platform::json::requiredFloat(json, "rtfx");
    metrics.peakMemoryMB = platform::json::requiredFloat(json, "peakMemoryMB");
    const auto gpu = json.find("gpuUtilization");
    // The end check comes first because the iterator can't be dereferenced there. Absent and null
    // both reset the field, so a reused object does not keep an old reading.
    metrics.gpuUtilization =
        gpu == json.end() || gpu->is_null()
            ? std::nullopt
            : std::optional(platform::json::requiredFloat(json, "gpuUtilization"));
}

}  // namespace sonavex
