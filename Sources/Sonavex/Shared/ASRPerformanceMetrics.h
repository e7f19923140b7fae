#pragma once

#include <optional>
#include <string>

#include "Platform/Coding/JSONValue.h"

namespace sonavex {

// The timing record of one recognition run.
struct ASRPerformanceMetrics {
    double preprocessorTime = 0;     // seconds
    double encoderTime = 0;          // seconds
    double decoderTime = 0;          // seconds
    double totalProcessingTime = 0;  // seconds
    float rtfx = 0;                  // audio duration divided by processing time
    float peakMemoryMB = 0;
    std::optional<float> gpuUtilization;  // percent, when measured

    // "Performance Metrics:" followed by one "- <figure>: <value>" line per field.
    std::string summary() const;

    bool operator==(const ASRPerformanceMetrics&) const = default;
};

// Coded as an object keyed by the field names, in field order; "gpuUtilization" is written only
// when measured and may be absent or null when read. Encoding a figure that is not a finite number,
// or decoding without one of the six plain figures or with a figure that is not a number, throws
// platform::json::Error.
void to_json(platform::json::OrderedValue& json, const ASRPerformanceMetrics& metrics);
void from_json(const platform::json::Value& json, ASRPerformanceMetrics& metrics);

}  // namespace sonavex
