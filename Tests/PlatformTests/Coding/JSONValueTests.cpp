// The two JSON value types: what is read from outside is kept in a keyed tree, searched in
// logarithmic time, and what is written where key order matters keeps the order it was written in.

#include <gtest/gtest.h>

#include <string>

#include "Platform/Coding/JSON.h"

using platform::json::OrderedValue;
using platform::json::Value;

TEST(JSONValueTest, ReadObjectsKeepTheirKeysSortedAndWrittenOnesTheirOrder) {
    const std::string text = R"({"b":1,"a":{"z":2,"y":3},"c":4})";
    // Sorted keys show the tree that finds a key without searching them all.
    EXPECT_EQ(Value::parse(text).dump(), R"({"a":{"y":3,"z":2},"b":1,"c":4})");
    EXPECT_EQ(OrderedValue::parse(text).dump(), text);

    OrderedValue written = OrderedValue::object();
    written["text"] = "hi";
    written["confidence"] = 0.5;
    EXPECT_EQ(written.dump(), R"({"text":"hi","confidence":0.5})");
}

TEST(JSONValueTest, AKeyReadTwiceKeepsItsLastValue) {
    const auto read = Value::parse(R"({"a":1,"b":2,"a":3})");
    EXPECT_EQ(read.size(), 2u);
    EXPECT_EQ(read.at("a"), 3);
}
