/*
 * Writes timed embeddings with their cluster labels to a JSON array and reads such a file back.
 * Both directions share the same keys and the same convention for numbers that are not finite, so
 * a change to one must be made in the other. Numbers pass through one helper on each side, which
 * holds that convention for single values and arrays alike.
 */
#include "Sonavex/Diarizer/Offline/Core/EmbeddingExport.h"

#include <limits>

#include "Platform/Coding/JSON.h"
#include "Platform/Coding/JSONFields.h"
#include "Platform/Files/FileManager.h"

namespace sonavex {

namespace {

using platform::json::OrderedValue;
using platform::json::Value;

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// JSON has no NaN or infinity: such a number is written as null.
template <typename Number>
OrderedValue number(Number value) {
    // Infinity is not told apart from NaN: both are written as null, and both are read back as
    // NaN.
    return std::isfinite(value) ? OrderedValue(value) : OrderedValue(nullptr);
}

template <typename Number>
OrderedValue numbers(const std::vector<Number>& values) {
    // Created as an array from the start, so that an empty vector is written as [] and not as
    // null, which the reader would refuse.
    auto array = OrderedValue::array();
    for (const auto value : values) {
        array.push_back(number(value));
    }
    return array;
}

double numberOrNaN(const Value& value, const char* key) {
    if (value.is_null()) {
        return notANumber;
    }
    // A string or boolean is refused with the JSON library's own type error, naming the field;
    // only null stands for a missing number.
    if (!value.is_number()) {
        throw platform::json::Value::type_error::create(
            302, std::string("\"") + key + "\" must be a number or null", &value);
    }
    return value.get<double>();
}

double requiredNumberOrNaN(const Value& json, const char* key) {
    return numberOrNaN(platform::json::requiredField(json, key), key);
}

template <typename Number>
std::vector<Number> requiredNumbersOrNaN(const Value& json, const char* key) {
    const auto& array = platform::json::requiredField(json, key);
    if (!array.is_array()) {
        throw platform::json::Value::type_error::create(
            302, std::string("\"") + key + "\" must be an array", &array);
    }
    std::vector<Number> values;
    values.reserve(array.size());
    for (const auto& value : array) {
        // Elements are read as double and then narrowed to Number; NaN survives the cast to float.
        // A bad element is reported under the key of the whole array.
        values.push_back(static_cast<Number>(numberOrNaN(value, key)));
    }
    return values;
}

}  // namespace

void exportEmbeddings(const std::vector<TimedEmbedding>& embeddings,
                      const std::vector<int>& assignments, const std::string& path,
                      const AppLogger& logger) {
    // With no embeddings the file still holds an empty array, which readEmbeddingExport accepts
    // and returns as no payloads.
    auto payloads = OrderedValue::array();
    for (std::size_t i = 0; i < embeddings.size(); ++i) {
        const auto& embedding = embeddings[i];
        OrderedValue payload;
        payload["chunkIndex"] = embedding.chunkIndex;
        payload["speakerIndex"] = embedding.speakerIndex;
        payload["startFrame"] = embedding.startFrame;
        payload["endFrame"] = embedding.endFrame;
        payload["startTime"] = number(embedding.startTime);
        payload["endTime"] = number(embedding.endTime);
        payload["embedding256"] = numbers(embedding.embedding256);
        payload["rho128"] = numbers(embedding.rho128);
        // Labels are matched by position. With 3 embeddings and the assignments 0 and 1, the third
        // is written as −1; surplus assignments are ignored.
        payload["cluster"] = i < assignments.size() ? assignments[i] : -1;
        payloads.push_back(std::move(payload));
    }
    platform::files::writeAtomically(path, payloads.dump(),
                                     platform::files::FileProtection::ownerOnly);
    // Reached only when the write did not throw, so the message implies a finished export.
    logger.info("Exported " + std::to_string(embeddings.size()) + " embeddings to " + path);
}

std::vector<ExportPayload> readEmbeddingExport(const std::string& path) {
    const auto json = Value::parse(platform::files::readContents(path));
    if (!json.is_array()) {
        throw Value::type_error::create(302, "an embedding export must be an array", &json);
    }
    std::vector<ExportPayload> payloads;
    for (const auto& object : json) {
        ExportPayload payload;
        // Payloads are collected in a local vector in file order, so an exception on one object
        // discards those read before it and the caller never receives part of a file.
        payload.chunkIndex = platform::json::requiredInt64(object, "chunkIndex");
        payload.speakerIndex = platform::json::requiredInt64(object, "speakerIndex");
        payload.startFrame = platform::json::requiredInt64(object, "startFrame");
        payload.endFrame = platform::json::requiredInt64(object, "endFrame");
        payload.startTime = requiredNumberOrNaN(object, "startTime");
        payload.endTime = requiredNumberOrNaN(object, "endTime");
        payload.embedding256 = requiredNumbersOrNaN<float>(object, "embedding256");
        payload.rho128 = requiredNumbersOrNaN<double>(object, "rho128");
        payload.cluster = platform::json::requiredInt64(object, "cluster");
        payloads.push_back(std::move(payload));
    }
    return payloads;
}

}  // namespace sonavex
