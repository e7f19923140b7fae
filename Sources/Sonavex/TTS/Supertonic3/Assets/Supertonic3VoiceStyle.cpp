/*
 * Turns a voice file into the flat float buffers and dims of its two styles. Loading goes through
 * reading, decoding, a shape check and a value check, in that order, and the value check relies on
 * the shape check having passed. Each stage reports in its own way, so a caller can tell an
 * unreadable file from a malformed one or one of the wrong shape.
 */
#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3VoiceStyle.h"

#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>

#include "Platform/Coding/JSON.h"
#include "Platform/Coding/JSONDocument.h"
#include "Platform/Coding/JSONFields.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLMultiArrayLayout.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Constants.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Error.h"

namespace sonavex {

namespace {

// The dims are those the file states, not measured from the nesting; the two are compared later
// through the number of values.
struct Supertonic3StyleComponent {
    std::vector<float> values;
    std::vector<std::int64_t> dims;
};

// Throws the JSON reader's errors when the component is not three nested arrays of numbers with
// a list of integer dims and a type text.
Supertonic3StyleComponent decodeSupertonic3Component(const platform::json::Value& json,
                                                     const char* key) {
    const auto& component = platform::json::requiredField(json, key);
    // Called only for its check: the text is dropped, but a component without it is refused.
    platform::json::requiredString(component, "type");
    Supertonic3StyleComponent decoded;
    decoded.dims =
        platform::json::requiredField(component, "dims").get<std::vector<std::int64_t>>();
    const auto& data = platform::json::requiredField(component, "data");
    // get_ref throws when a level is not an array, which enforces the three levels. Values are
    // appended in reading order, so with full rows of 256 the element [0][1][0] lands at index
    // 256.
    for (const auto& plane : data.get_ref<const platform::json::Value::array_t&>()) {
        for (const auto& row : plane.get_ref<const platform::json::Value::array_t&>()) {
            for (const auto& value : row.get_ref<const platform::json::Value::array_t&>()) {
                if (!value.is_number()) {
                    throw std::invalid_argument(std::string(key) + " holds " + value.type_name() +
                                                " where a number belongs");
                }
                // A number beyond single precision is kept as infinite, refused below.
                const double number = value.get<double>();
                // The range is tested before the cast because converting a double outside float's
                // range is undefined. 1e39 becomes infinite, and so does a NaN, since its
                // comparison is false. The sign is lost, which does not matter as only finiteness
                // is tested later.
                decoded.values.push_back(std::fabs(number) <= std::numeric_limits<float>::max()
                                             ? static_cast<float>(number)
                                             : std::numeric_limits<float>::infinity());
            }
        }
    }
    return decoded;
}

void checkSupertonic3ComponentShape(const Supertonic3StyleComponent& component, const char* key,
                                    const std::vector<std::int64_t>& expected) {
    // Comparing whole vectors covers the rank as well: [50, 256] is refused just like [1, 50,
    // 255].
    if (component.dims != expected) {
        throw Supertonic3Error::voiceStyleShapeMismatch(key, expected, component.dims);
    }
}

void checkSupertonic3ComponentValues(const Supertonic3StyleComponent& component, const char* key,
                                     const std::string& path) {
    // The shape check has already fixed the extents, so the product cannot overflow: 1 * 50 * 256
    // = 12800 for style_ttl and 1 * 8 * 16 = 128 for style_dp.
    std::int64_t count = 1;
    for (const auto extent : component.dims) {
        count *= extent;
    }
    if (static_cast<std::int64_t>(component.values.size()) != count) {
        throw Supertonic3Error::voiceStyleLoadFailed(
            path, std::string(key) + " holds " + std::to_string(component.values.size()) +
                      " values for dims " + platform::ml::formatShape(component.dims));
    }
    for (const float value : component.values) {
        if (!std::isfinite(value)) {
            throw Supertonic3Error::voiceStyleLoadFailed(
                path, std::string(key) + " holds a value that is not finite");
        }
    }
}

}  // namespace

Supertonic3VoiceStyle Supertonic3VoiceStyle::load(const std::filesystem::path& file) {
    const std::string path = file.string();
    std::string contents;
    // Reading has its own try so that its failures do not carry the "decode: " prefix.
    try {
        contents = platform::files::readContents(file);
    } catch (const std::exception& error) {
        throw Supertonic3Error::voiceStyleLoadFailed(path, error.what());
    }
    Supertonic3StyleComponent ttl;
    Supertonic3StyleComponent dp;
    try {
        const auto json = platform::json::parseDocument(contents);
        ttl = decodeSupertonic3Component(json, "style_ttl");
        dp = decodeSupertonic3Component(json, "style_dp");
    } catch (const std::exception& error) {
        throw Supertonic3Error::voiceStyleLoadFailed(path, std::string("decode: ") + error.what());
    }
    using namespace Supertonic3Constants;
    // These checks stand outside the try above, so a mismatch keeps its own error kind. Both
    // shapes are checked before any values are counted.
    checkSupertonic3ComponentShape(ttl, "style_ttl", {1, ttlStyleTokens, ttlStyleDim});
    checkSupertonic3ComponentShape(dp, "style_dp", {1, dpStyleTokens, dpStyleDim});
    checkSupertonic3ComponentValues(ttl, "style_ttl", path);
    checkSupertonic3ComponentValues(dp, "style_dp", path);
    // The order must follow the struct's fields: the two styles have the same types, so swapping
    // them would still compile.
    return {file.stem().string(), std::move(ttl.values), std::move(ttl.dims), std::move(dp.values),
            std::move(dp.dims)};
}

}  // namespace sonavex
