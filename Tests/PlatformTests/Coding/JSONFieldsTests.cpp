#include "Platform/Coding/JSONFields.h"

#include <gtest/gtest.h>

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
    for (const char* key : {"text", "big", "flag"}) {
        EXPECT_THROW(platform::json::optionalFloat(json, key), platform::json::Error) << key;
    }
    for (const char* key : {"text", "frac", "wide", "flag"}) {
        EXPECT_THROW(platform::json::optionalInt(json, key), platform::json::Error) << key;
    }
    EXPECT_THROW(platform::json::optionalFloat(Value::array(), "f"), platform::json::Error);
    EXPECT_THROW(platform::json::optionalInt(Value("x"), "i"), platform::json::Error);
}
