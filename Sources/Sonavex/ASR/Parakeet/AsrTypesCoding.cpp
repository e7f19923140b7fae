/*
 * Converts recognition results and their timings to JSON objects and back. Each writer fills an
 * object of its own and hands it over at the end, and each reader builds a complete value before
 * assigning it, so a failure partway leaves the target as it was. The token timings inside a
 * result go through the TokenTiming functions here. Key names are spelled out in both directions
 * and must stay the same within each pair.
 */
#include <string>

#include "Platform/Coding/JSONFields.h"
#include "Sonavex/ASR/Parakeet/AsrTypes.h"

namespace sonavex {

using platform::json::OrderedValue;
using platform::json::Value;

void to_json(OrderedValue& json, const TokenTiming& timing) {
    // Built aside and moved in at the end: a figure that cannot be coded throws before
    // `json`, which the library may still be constructing, owns anything.
    OrderedValue coded = OrderedValue::object();
    coded["token"] = timing.token;
    coded["tokenId"] = timing.tokenId;
    coded["startTime"] = platform::json::finiteNumber(timing.startTime, "startTime");
    coded["endTime"] = platform::json::finiteNumber(timing.endTime, "endTime");
    // The confidence is a 32-bit float, so it goes through the float helper: widened to a double,
    // 0.9f would be 0.8999999761581421.
    coded["confidence"] = platform::json::shortestFloat(timing.confidence, "confidence");
    json = std::move(coded);
}

void from_json(const Value& json, TokenTiming& timing) {
    // Designated initializers are evaluated in field order, so when several fields are missing the
    // first one declared is the one that throws.
    timing = TokenTiming{
        .token = platform::json::requiredString(json, "token"),
        .tokenId = platform::json::requiredInt(json, "tokenId"),
        .startTime = platform::json::requiredDouble(json, "startTime"),
        .endTime = platform::json::requiredDouble(json, "endTime"),
        .confidence = platform::json::requiredFloat(json, "confidence"),
    };
}

void to_json(OrderedValue& json, const WordTiming& timing) {
    OrderedValue coded = OrderedValue::object();
    coded["word"] = timing.word;
    coded["startTime"] = platform::json::finiteNumber(timing.startTime, "startTime");
    coded["endTime"] = platform::json::finiteNumber(timing.endTime, "endTime");
    json = std::move(coded);
}

void from_json(const Value& json, WordTiming& timing) {
    timing = WordTiming{
        .word = platform::json::requiredString(json, "word"),
        .startTime = platform::json::requiredDouble(json, "startTime"),
        .endTime = platform::json::requiredDouble(json, "endTime"),
    };
}

void to_json(OrderedValue& json, const ASRResult& result) {
    OrderedValue coded = OrderedValue::object();
    coded["text"] = result.text;
    coded["confidence"] = platform::json::shortestFloat(result.confidence, "confidence");
    coded["duration"] = platform::json::finiteNumber(result.duration, "duration");
    coded["processingTime"] = platform::json::finiteNumber(result.processingTime, "processingTime");
    if (result.tokenTimings) {
        // Each element is coded by the TokenTiming to_json above, so a single non-finite time or
        // confidence fails the whole result.
        coded["tokenTimings"] = *result.tokenTimings;
    }
    if (result.performanceMetrics) {
        coded["performanceMetrics"] = *result.performanceMetrics;
    }
    // The test is for presence, not content: an empty list is still written, which keeps "nothing
    // detected" apart from "no list", where the key is left out.
    if (result.ctcDetectedTerms) {
        coded["ctcDetectedTerms"] = *result.ctcDetectedTerms;
    }
    if (result.ctcAppliedTerms) {
        coded["ctcAppliedTerms"] = *result.ctcAppliedTerms;
    }
    json = std::move(coded);
}

void from_json(const Value& json, ASRResult& result) {
    // Because the new value replaces the old one whole, an optional field that the JSON lacks ends
    // up absent even if result held one before.
    result = ASRResult{
        .text = platform::json::requiredString(json, "text"),
        .confidence = platform::json::requiredFloat(json, "confidence"),
        .duration = platform::json::requiredDouble(json, "duration"),
        .processingTime = platform::json::requiredDouble(json, "processingTime"),
        .tokenTimings =
            platform::json::optionalField<std::vector<TokenTiming>>(json, "tokenTimings"),
        .performanceMetrics =
            platform::json::optionalField<ASRPerformanceMetrics>(json, "performanceMetrics"),
        .ctcDetectedTerms =
            platform::json::optionalField<std::vector<std::string>>(json, "ctcDetectedTerms"),
        .ctcAppliedTerms =
            platform::json::optionalField<std::vector<std::string>>(json, "ctcAppliedTerms"),
    };
}

}  // namespace sonavex
