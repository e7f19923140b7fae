/*
 * Checks helpers that read typed fields from a parsed JSON object and one that writes floats back.
 * Reading is strict: a value of the wrong kind or out of range throws instead of being converted,
 * and a missing key throws for the required readers but gives nothing for the optional ones. The
 * reading tests each parse one document and run several readers over its keys.
 */
#include "Platform/Coding/JSONFields.h"

#include <gtest/gtest.h>

#include <string>

#include "TestSupport/Failures.h"
#include "TestSupport/NonFiniteValues.h"

using platform::json::Value;

TEST(JSONFieldsTest, OptionalNumbersAreAbsentWhenMissingOrNullAndStrictOtherwise) {
    const Value json = Value::parse(
        R"({"f": 0.25, "i": -7, "nullF": null, "text": "1", "big": 1e40, "frac": 1.5,
            "wide": 3000000000, "flag": true})");
    EXPECT_EQ(platform::json::optionalFloat(json, "f"), 0.25f);
    EXPECT_EQ(platform::json::optionalFloat(json, "i"), -7.0f);
    EXPECT_EQ(platform::json::optionalInt(json, "i"), -7);
    for (const char* key : {"missing", "nullF"}) {
        EXPECT_EQ(platform::json::optionalFloat(json, key), std::nullopt) << key;
        EXPECT_EQ(platform::json::optionalInt(json, key), std::nullopt) << key;
    }
    // Text and flags are not turned into numbers, and 1e40 is beyond the largest float, about
    // 3.4e38.
    for (const char* key : {"text", "big", "flag"}) {
        EXPECT_THROW(platform::json::optionalFloat(json, key), platform::json::Error) << key;
    }
    // 3000000000 is over the 32-bit limit of 2147483647, and 1.5 is refused, not cut to 1.
    for (const char* key : {"text", "frac", "wide", "flag"}) {
        EXPECT_THROW(platform::json::optionalInt(json, key), platform::json::Error) << key;
    }
    EXPECT_THROW(platform::json::optionalFloat(Value::array(), "f"), platform::json::Error);
    EXPECT_THROW(platform::json::optionalInt(Value("x"), "i"), platform::json::Error);
}

TEST(JSONFieldsTest, WideIntegersFlagsAndNumberArraysAreReadStrictly) {
    const Value json = Value::parse(
        R"({"wide": 3000000000, "negative": -9223372036854775808, "huge": 9223372036854775808,
            "frac": 1.5, "flag": false, "floats": [0.5, -2, 1e3], "empty": [],
            "mixed": [1, "2"], "big": [1e40], "notArray": 3})");
    EXPECT_EQ(platform::json::requiredInt64(json, "wide"), 3000000000);
    // The smallest 64-bit value is read, while `huge`, one above the largest, must throw.
    EXPECT_EQ(platform::json::requiredInt64(json, "negative"), INT64_MIN);
    EXPECT_FALSE(platform::json::requiredBool(json, "flag"));
    EXPECT_EQ(platform::json::requiredFloatArray(json, "floats"),
              (std::vector<float>{0.5f, -2.0f, 1000.0f}));
    // The same 1e40 that a float array refuses fits a double.
    EXPECT_EQ(platform::json::requiredDoubleArray(json, "big"), (std::vector<double>{1e40}));
    EXPECT_TRUE(platform::json::requiredFloatArray(json, "empty").empty());
    for (const char* key : {"huge", "frac", "flag", "missing"}) {
        EXPECT_THROW(platform::json::requiredInt64(json, key), platform::json::Error) << key;
    }
    for (const char* key : {"wide", "missing"}) {
        EXPECT_THROW(platform::json::requiredBool(json, key), platform::json::Error) << key;
    }
    for (const char* key : {"mixed", "big", "notArray", "missing"}) {
        EXPECT_THROW(platform::json::requiredFloatArray(json, key), platform::json::Error) << key;
    }
    EXPECT_THROW(platform::json::requiredDoubleArray(json, "mixed"), platform::json::Error);
}

TEST(JSONFieldsTest, FloatArraysAreWrittenAsShortestDecimalsAndRefuseWhatJSONCannotHold) {
    // The float 0.1 widened to double would print as 0.10000000149011612, so shortest means the
    // fewest digits that still give the same float.
    EXPECT_EQ(platform::json::shortestFloatArray({0.1f, -2.0f, 1e-7f}, "values").dump(),
              "[0.1,-2.0,1e-07]");
    EXPECT_EQ(platform::json::shortestFloatArray({}, "values").dump(), "[]");
    for (const float unwritable : {testsupport::floatNotANumber, testsupport::floatInfinity}) {
        const auto message = testsupport::messageOf<platform::json::Error>([&] {
            // The second argument becomes part of the message, so the error names the field.
            platform::json::shortestFloatArray({1.0f, unwritable}, "embedding");
        });
        EXPECT_NE(message.find("embedding is not a finite number"), std::string::npos) << message;
    }
}
