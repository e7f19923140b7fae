#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "Sonavex/ASR/Parakeet/AsrTypes.h"

namespace sonavex {

namespace {

using platform::json::Value;

double finiteFigure(double value, const char* key) {
    if (!std::isfinite(value)) {
        throw Value::type_error::create(302, std::string(key) + " is not a finite number", nullptr);
    }
    return value;
}

// A single-precision figure is written as its own shortest decimal (0.9f as 0.9, not as the
// nearest double's 0.8999999761581421), so the coded form reads as the value it holds.
double codedFloat(float value, const char* key) {
    finiteFigure(value, key);
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double decimal = 0;
    std::from_chars(text, written.ptr, decimal);
    return decimal;
}

const Value& requiredField(const Value& json, const char* key) {
    if (!json.is_object()) {
        throw Value::type_error::create(
            302, std::string("expected an object, not ") + json.type_name(), &json);
    }
    return json.at(key);
}

double decodedDouble(const Value& json, const char* key) {
    const Value& figure = requiredField(json, key);
    if (!figure.is_number()) {
        throw Value::type_error::create(
            302, std::string(key) + " must be a number, not " + figure.type_name(), &json);
    }
    return figure.get<double>();
}

float decodedFloat(const Value& json, const char* key) {
    const double figure = decodedDouble(json, key);
    if (std::isfinite(figure) && std::fabs(figure) > std::numeric_limits<float>::max()) {
        throw Value::out_of_range::create(
            406, std::string(key) + " does not fit in a single-precision number", &json);
    }
    return static_cast<float>(figure);
}

int decodedInt(const Value& json, const char* key) {
    const Value& figure = requiredField(json, key);
    if (!figure.is_number_integer()) {
        throw Value::type_error::create(
            302, std::string(key) + " must be an integer, not " + figure.type_name(), &json);
    }
    const auto wide = figure.get<std::int64_t>();
    const bool unsignedAboveRange =
        figure.is_number_unsigned() &&
        figure.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    if (unsignedAboveRange || wide < std::numeric_limits<int>::min() ||
        wide > std::numeric_limits<int>::max()) {
        throw Value::out_of_range::create(406, std::string(key) + " is out of range", &json);
    }
    return static_cast<int>(wide);
}

std::string decodedString(const Value& json, const char* key) {
    const Value& text = requiredField(json, key);
    if (!text.is_string()) {
        throw Value::type_error::create(
            302, std::string(key) + " must be a string, not " + text.type_name(), &json);
    }
    return text.get<std::string>();
}

// Absent when the key is missing or null, as optional fields are read.
template <typename Field>
std::optional<Field> decodedOptional(const Value& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) {
        return std::nullopt;
    }
    return found->get<Field>();
}

}  // namespace

void to_json(Value& json, const TokenTiming& timing) {
    // Built aside and moved in at the end: a figure that cannot be coded throws before
    // `json`, which the library may still be constructing, owns anything.
    Value coded = Value::object();
    coded["token"] = timing.token;
    coded["tokenId"] = timing.tokenId;
    coded["startTime"] = finiteFigure(timing.startTime, "startTime");
    coded["endTime"] = finiteFigure(timing.endTime, "endTime");
    coded["confidence"] = codedFloat(timing.confidence, "confidence");
    json = std::move(coded);
}

void from_json(const Value& json, TokenTiming& timing) {
    timing = TokenTiming{
        .token = decodedString(json, "token"),
        .tokenId = decodedInt(json, "tokenId"),
        .startTime = decodedDouble(json, "startTime"),
        .endTime = decodedDouble(json, "endTime"),
        .confidence = decodedFloat(json, "confidence"),
    };
}

void to_json(Value& json, const WordTiming& timing) {
    Value coded = Value::object();
    coded["word"] = timing.word;
    coded["startTime"] = finiteFigure(timing.startTime, "startTime");
    coded["endTime"] = finiteFigure(timing.endTime, "endTime");
    json = std::move(coded);
}

void from_json(const Value& json, WordTiming& timing) {
    timing = WordTiming{
        .word = decodedString(json, "word"),
        .startTime = decodedDouble(json, "startTime"),
        .endTime = decodedDouble(json, "endTime"),
    };
}

void to_json(Value& json, const ASRResult& result) {
    Value coded = Value::object();
    coded["text"] = result.text;
    coded["confidence"] = codedFloat(result.confidence, "confidence");
    coded["duration"] = finiteFigure(result.duration, "duration");
    coded["processingTime"] = finiteFigure(result.processingTime, "processingTime");
    if (result.tokenTimings) {
        coded["tokenTimings"] = *result.tokenTimings;
    }
    if (result.performanceMetrics) {
        coded["performanceMetrics"] = *result.performanceMetrics;
    }
    if (result.ctcDetectedTerms) {
        coded["ctcDetectedTerms"] = *result.ctcDetectedTerms;
    }
    if (result.ctcAppliedTerms) {
        coded["ctcAppliedTerms"] = *result.ctcAppliedTerms;
    }
    json = std::move(coded);
}

void from_json(const Value& json, ASRResult& result) {
    result = ASRResult{
        .text = decodedString(json, "text"),
        .confidence = decodedFloat(json, "confidence"),
        .duration = decodedDouble(json, "duration"),
        .processingTime = decodedDouble(json, "processingTime"),
        .tokenTimings = decodedOptional<std::vector<TokenTiming>>(json, "tokenTimings"),
        .performanceMetrics = decodedOptional<ASRPerformanceMetrics>(json, "performanceMetrics"),
        .ctcDetectedTerms = decodedOptional<std::vector<std::string>>(json, "ctcDetectedTerms"),
        .ctcAppliedTerms = decodedOptional<std::vector<std::string>>(json, "ctcAppliedTerms"),
    };
}

}  // namespace sonavex
