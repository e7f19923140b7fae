// The safetensors reader: opening a container, its bad headers and entries, and reading
// tensors as floats, integers and tables.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Errors/Error.h"
#include "Platform/Files/FileError.h"
#include "Sonavex/TTS/Chatterbox/Assets/SafetensorsFile.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"
#include "TestSupport/SafetensorsBytes.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::ChatterboxError;
using sonavex::SafetensorsFile;
using testsupport::float16Bytes;
using testsupport::float32Bytes;
using testsupport::int32Bytes;
using testsupport::safetensorsBytes;
using testsupport::SafetensorsTensor;

namespace {

// The malformed-asset message the call throws, or "" when it throws nothing of that kind.
template <typename Call>
std::string malformedMessage(Call call) {
    try {
        call();
    } catch (const ChatterboxError& error) {
        // The check does not stop the function, so a wrong case is reported and the message is
        // still returned for comparison. Exceptions of other types are not caught here and fail
        // the calling test.
        EXPECT_EQ(error.errorCase(), ChatterboxError::Case::malformedAsset);
        return error.message();
    }
    return "";
}

SafetensorsFile opened(const std::string& bytes) {
    // The fixed name matters: file-level faults begin with it, so the expected texts start with
    // "t.safetensors: ".
    return SafetensorsFile("t.safetensors", bytes);
}

std::string openingMessage(const std::string& bytes) {
    return malformedMessage([&] { opened(bytes); });
}

// A header with one entry "x" over a data section of `dataSize` bytes.
std::string withEntry(const std::string& entry, std::size_t dataSize = 8) {
    // The zeroed data section is 8 bytes by default, so an entry may end at offset 8 but not at 9.
    return safetensorsBytes(R"({"x": )" + entry + "}", std::string(dataSize, '\0'));
}

TEST(SafetensorsFileOpeningTests, RefusesHeadersThatDoNotFitTheFile) {
    // A container starts with an eight-byte header length, so seven bytes cannot even hold that.
    EXPECT_EQ(openingMessage(std::string(7, '\0')), "t.safetensors: truncated header");
    auto tooLong = safetensorsBytes("{}", "");
    // The length is little-endian, so byte 0 is its lowest. It now claims three header bytes,
    // while "{}" supplies two and no data follows.
    tooLong[0] = 3;
    EXPECT_EQ(openingMessage(tooLong), "t.safetensors: bad JSON header");
    auto negative = safetensorsBytes("{}", "");
    // Byte 7 is the highest byte of the length. Setting its top bit makes the value negative when
    // read as a signed 64-bit integer, which must be refused rather than used as a size.
    negative[7] = static_cast<char>(0x80);
    EXPECT_EQ(openingMessage(negative), "t.safetensors: bad JSON header");
    // The header may parse and still be refused: an array or a string is valid JSON but cannot map
    // names to entries.
    EXPECT_EQ(openingMessage(safetensorsBytes("[1, 2]", "")), "t.safetensors: bad JSON header");
    EXPECT_EQ(openingMessage(safetensorsBytes("\"text\"", "")), "t.safetensors: bad JSON header");
}

TEST(SafetensorsFileOpeningTests, PassesTheParsersErrorsOnUnchanged) {
    // Eight zero bytes are a complete length field saying 0, so the parser is handed empty text
    // and its own error comes through, not a ChatterboxError.
    EXPECT_THROW(opened(std::string(8, '\0')), platform::json::Error);
    EXPECT_THROW(opened(safetensorsBytes("{\"x\": ", "")), platform::json::Error);
}

TEST(SafetensorsFileOpeningTests, RefusesEachMalformedEntryByName) {
    // Apart from the first, each entry spoils one part of a valid F32 entry: a missing or mistyped
    // field, a negative, fractional or too large dimension, or a bad offset pair. [0, 9] ends one
    // byte past the 8-byte data section. 9223372036854775807 is the largest signed 64-bit value,
    // so adding the data start to it would overflow; 9223372036854775808 does not fit at all. 0.0
    // is refused although its value is whole.
    const std::vector<std::string> entries{
        R"([])",
        R"({"shape": [1], "data_offsets": [0, 4]})",
        R"({"dtype": 5, "shape": [1], "data_offsets": [0, 4]})",
        R"({"dtype": "F32", "data_offsets": [0, 4]})",
        R"({"dtype": "F32", "shape": 1, "data_offsets": [0, 4]})",
        R"({"dtype": "F32", "shape": [-1], "data_offsets": [0, 4]})",
        R"({"dtype": "F32", "shape": [1.5], "data_offsets": [0, 4]})",
        R"({"dtype": "F32", "shape": ["1"], "data_offsets": [0, 4]})",
        R"({"dtype": "F32", "shape": [18446744073709551615], "data_offsets": [0, 4]})",
        R"({"dtype": "F32", "shape": [1]})",
        R"({"dtype": "F32", "shape": [1], "data_offsets": [0]})",
        R"({"dtype": "F32", "shape": [1], "data_offsets": [0, 4, 8]})",
        R"({"dtype": "F32", "shape": [1], "data_offsets": [-4, 4]})",
        R"({"dtype": "F32", "shape": [1], "data_offsets": [4, 0]})",
        R"({"dtype": "F32", "shape": [1], "data_offsets": [0, 9]})",
        R"({"dtype": "F32", "shape": [1], "data_offsets": [0.0, 4]})",
        R"({"dtype": "F32", "shape": [1], "data_offsets": [0, 9223372036854775807]})",
        R"({"dtype": "F32", "shape": [1], "data_offsets": [9223372036854775800, 9223372036854775807]})",
        R"({"dtype": "F32", "shape": [1], "data_offsets": [0, 9223372036854775808]})",
    };
    for (const auto& entry : entries) {
        // The message is the same for all entries, so the entry text is streamed to show which one
        // failed.
        EXPECT_EQ(openingMessage(withEntry(entry)), "t.safetensors: entry x") << entry;
    }
}

TEST(SafetensorsFileOpeningTests, IndexesEntriesUpToTheEndOfTheDataSection) {
    // The end offset is exclusive, so 8 is accepted for 8 bytes of data. The unknown key "extra"
    // must not cause a refusal.
    const auto file = opened(withEntry(R"({"dtype": "F32", "shape": [2], "data_offsets": [0, 8],
                                           "extra": true})"));
    // data() holds the whole file, header included, so the data start plus the 8 tensor bytes
    // gives its full size.
    EXPECT_EQ(file.dataStart() + 8, static_cast<std::int64_t>(file.data().size()));
    EXPECT_EQ(file.entry("x").dtype, "F32");
    EXPECT_EQ(file.entry("x").shape, (std::vector<std::int64_t>{2}));
    // Ranges stay relative to the data section: begin is 0 here although the header lies before it
    // in the file.
    EXPECT_EQ(file.entry("x").range.begin, 0);
    EXPECT_EQ(file.entry("x").range.end, 8);
}

TEST(SafetensorsFileOpeningTests, SkipsMetadataWhateverItHolds) {
    // Under another name, "[1]" would be refused as a malformed entry; this key is passed over
    // before its value is looked at as a tensor.
    for (const std::string metadata : {R"("pt")", R"({"format": "pt"})", "[1]", "null"}) {
        const auto file = opened(safetensorsBytes(R"({"__metadata__": )" + metadata + "}", ""));
        EXPECT_TRUE(file.entries().empty()) << metadata;
    }
}

TEST(SafetensorsFileOpeningTests, NeverReadsPastATruncatedFile) {
    const auto whole = safetensorsBytes(
        {{"a", "F32", {2, 2}, float32Bytes({1, 2, 3, 4})}, {"b", "I32", {1}, int32Bytes({7})}});
    // The loop stops one byte short of the full size, because the uncut file would read without
    // error. Depending on the cut, the throw may come from opening or from either read.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        try {
            const auto file = opened(whole.substr(0, length));
            file.table("a");
            file.int32Values("b");
            // Reached only when opening and both reads succeeded on a shortened file. Any
            // exception type other than the two caught below also fails the test.
            ADD_FAILURE() << "a file cut to " << length << " bytes read in full";
        } catch (const ChatterboxError&) {
        } catch (const platform::json::Error&) {
        }
    }
}

TEST(SafetensorsFileOpeningTests, SurvivesHugeAndDeeplyNestedHeaders) {
    // The parser has to get through 10,000 levels of nesting: a parser error would escape
    // malformedMessage and fail the test. Only afterwards is the value refused for not being an
    // object.
    const std::string nested = std::string(10000, '[') + std::string(10000, ']');
    EXPECT_EQ(openingMessage(safetensorsBytes(nested, "")), "t.safetensors: bad JSON header");
    EXPECT_EQ(openingMessage(withEntry(nested)), "t.safetensors: entry x");
    // The metadata string is 1 << 20, or 1,048,576, characters long, so header size alone is no
    // reason for refusal.
    const std::string padded = R"({"__metadata__": ")" + std::string(1 << 20, 'm') + "\"}";
    EXPECT_TRUE(opened(safetensorsBytes(padded, "")).entries().empty());
}

TEST(SafetensorsFileOpeningTests, ReadsAFileAndNamesItsLastPathComponent) {
    const testsupport::TemporaryDirectory folder;
    // The file sits in a subfolder so that the message can show that "voices/" is left out.
    const auto path = folder.write("voices/short.safetensors", std::string(7, '\0'));
    EXPECT_EQ(malformedMessage([&] { SafetensorsFile{path}; }),
              "short.safetensors: truncated header");
    // A file that cannot be read raises the platform's error, not a malformed-asset one.
    EXPECT_THROW(SafetensorsFile{folder / "absent.safetensors"}, platform::Error);
}

TEST(SafetensorsFileReadingTests, ReadsFloatsAsTheyAreStored) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto file =
        opened(safetensorsBytes({{"single", "F32", {3}, float32Bytes({1.5f, -2, nan})},
                                 {"half", "F16", {2}, float16Bytes({0.5f, -3})},
                                 {"empty", "F32", {0}, ""}}));
    const auto single = file.floatValues("single");
    ASSERT_EQ(single.size(), 3u);
    EXPECT_EQ(single[0], 1.5f);
    EXPECT_EQ(single[1], -2.0f);
    // NaN is unequal to itself, so it needs its own check and the tensor cannot be compared as one
    // vector.
    EXPECT_TRUE(std::isnan(single[2]));
    EXPECT_EQ(file.floatValues("half"), (std::vector<float>{0.5f, -3.0f}));
    EXPECT_TRUE(file.floatValues("empty").empty());
}

TEST(SafetensorsFileReadingTests, WidensLongHalfTensorsWhole) {
    std::vector<float> values(10000);
    // A half float has 11 significant bits, so the integers 0 to 2047 are held exactly and the
    // widened values can be compared for equality.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i % 2048);
    // The one-value pad takes two bytes, so the long tensor behind it does not start at the
    // beginning of the data section.
    const auto file = opened(safetensorsBytes(
        {{"pad", "F16", {1}, float16Bytes({0})}, {"long", "F16", {10000}, float16Bytes(values)}}));
    EXPECT_EQ(file.floatValues("long"), values);
}

TEST(SafetensorsFileReadingTests, ReadsInt32Values) {
    const auto file = opened(safetensorsBytes({{"ids", "I32", {3}, int32Bytes({-1, 0, 6561})}}));
    EXPECT_EQ(file.int32Values("ids"), (std::vector<std::int32_t>{-1, 0, 6561}));
}

struct ReadingCase {
    const char* name;
    SafetensorsTensor tensor;
    // An empty message means the read must succeed, since malformedMessage returns "" when nothing
    // is thrown.
    std::string floatMessage;
    std::string int32Message;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ReadingCase& testCase, std::ostream* stream) {
    *stream << testCase.name;
}

class SafetensorsFileReadingErrorTests : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(SafetensorsFileReadingErrorTests, NameTheTensorAndTheFault) {
    // Opening is outside malformedMessage and must succeed: byte counts that disagree with dtype
    // or shape are found only when the tensor is read.
    const auto file = opened(safetensorsBytes({GetParam().tensor}));
    EXPECT_EQ(malformedMessage([&] { file.floatValues("x"); }), GetParam().floatMessage);
    EXPECT_EQ(malformedMessage([&] { file.int32Values("x"); }), GetParam().int32Message);
}

// The cases fix the order of the checks. For an I32 tensor, floatValues tests 2-byte alignment
// before the dtype: five bytes are "not 2-aligned", six pass that and fail as unsupported.
// int32Values tests the dtype first, so three bytes of F16 are reported as the wrong type, not as
// misaligned. The case names become part of the test names, so they must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(Cases, SafetensorsFileReadingErrorTests,
                         ::testing::Values(ReadingCase{"SingleOfSixBytes",
                                                       {"x", "F32", {1}, std::string(6, '\0')},
                                                       "tensor 'x': 6 bytes not 4-aligned",
                                                       "tensor 'x': expected I32, got F32"},
                                           ReadingCase{"Int32OfEightBytes",
                                                       {"x", "I32", {2}, std::string(8, '\0')},
                                                       "tensor 'x': unsupported dtype I32",
                                                       ""},
                                           ReadingCase{"Int32OfSixBytes",
                                                       {"x", "I32", {1}, std::string(6, '\0')},
                                                       "tensor 'x': unsupported dtype I32",
                                                       "tensor 'x': 6 bytes not 4-aligned"},
                                           ReadingCase{"Int32OfFiveBytes",
                                                       {"x", "I32", {1}, std::string(5, '\0')},
                                                       "tensor 'x': 5 bytes not 2-aligned",
                                                       "tensor 'x': 5 bytes not 4-aligned"},
                                           ReadingCase{"HalfOfThreeBytes",
                                                       {"x", "F16", {1}, std::string(3, '\0')},
                                                       "tensor 'x': 3 bytes not 2-aligned",
                                                       "tensor 'x': expected I32, got F16"},
                                           ReadingCase{"Double",
                                                       {"x", "F64", {1}, std::string(8, '\0')},
                                                       "tensor 'x': unsupported dtype F64",
                                                       "tensor 'x': expected I32, got F64"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(SafetensorsFileReadingTests, NamesAMissingTensor) {
    const auto file = opened(safetensorsBytes({}));
    EXPECT_EQ(malformedMessage([&] { file.entry("gone"); }), "missing tensor 'gone'");
    // table reports a missing name with the same message as entry.
    EXPECT_EQ(malformedMessage([&] { file.table("gone"); }), "missing tensor 'gone'");
}

struct TableCase {
    const char* name;
    std::vector<std::int64_t> shape;
    std::int64_t rows;
    std::int64_t cols;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TableCase& testCase, std::ostream* stream) {
    *stream << testCase.name;
}

class SafetensorsFileTableTests : public ::testing::TestWithParam<TableCase> {};

// Rows are the product of the dimensions before the last: {2, 3, 4} gives 2 * 3 = 6 rows of 4.
// With no such dimensions the product is 1, so {192} is one row, and a scalar is 1 by 1. {0, 80}
// keeps its 80 columns with no values.
TEST_P(SafetensorsFileTableTests, TakeColumnsFromTheLastDimension) {
    const std::vector<float> values(static_cast<std::size_t>(GetParam().rows * GetParam().cols), 1);
    const auto file =
        opened(safetensorsBytes({{"x", "F32", GetParam().shape, float32Bytes(values)}}));
    const auto table = file.table("x");
    EXPECT_EQ(table.rows, GetParam().rows);
    EXPECT_EQ(table.cols, GetParam().cols);
    EXPECT_EQ(table.values, values);
}

INSTANTIATE_TEST_SUITE_P(Cases, SafetensorsFileTableTests,
                         ::testing::Values(TableCase{"Scalar", {}, 1, 1},
                                           TableCase{"Vector", {192}, 1, 192},
                                           TableCase{"OneRow", {1, 192}, 1, 192},
                                           TableCase{"ThreeDimensions", {2, 3, 4}, 6, 4},
                                           TableCase{"NoRows", {0, 80}, 0, 80}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(SafetensorsFileTableErrorTests, RefuseOverflowingShapesAndMismatchedData) {
    // Opening accepts these shapes, because each dimension fits on its own; only table multiplies
    // them. In "rows", 2^32 * 2^32 = 2^64 overflows while counting rows. In "cells", 2^62 rows
    // still fit, but times 2 columns gives 2^63, one more than a signed 64-bit integer holds.
    // "short" needs four values and has three.
    const auto file =
        opened(safetensorsBytes({{"rows", "F32", {4294967296, 4294967296, 1}, float32Bytes({1})},
                                 {"cells", "F32", {4611686018427387904, 2}, float32Bytes({1})},
                                 {"short", "F32", {2, 2}, float32Bytes({1, 2, 3})}}));
    EXPECT_EQ(malformedMessage([&] { file.table("rows"); }), "tensor 'rows': shape overflow");
    EXPECT_EQ(malformedMessage([&] { file.table("cells"); }), "tensor 'cells': shape overflow");
    EXPECT_EQ(malformedMessage([&] { file.table("short"); }), "tensor 'short' shape/data mismatch");
}

}  // namespace
