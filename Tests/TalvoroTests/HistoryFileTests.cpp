/*
 * Checks how the history is written as a JSON list and read back. Decoding works on two levels: a
 * file that is not a valid list gives nothing at all, while inside a valid list each element is
 * judged alone, and one without a usable text is dropped and counted. Other fields have a fallback
 * when they are absent or of the wrong type. The later tests build a second encoder and decoder
 * from the general document coders and require HistoryFile to agree with them, over 2,000
 * generated entries and a table of odd files.
 */
#include "Talvoro/HistoryFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Time/InternetDateTime.h"
#include "Talvoro/TalvoroJSON.h"
#include "TalvoroTests/HistoryEntryPrinting.h"

namespace talvoro {
namespace {

using namespace std::chrono_literals;
using platform::json::Value;
using platform::time::Clock;

// In upper case, the form that encode writes; the tests also read it in lower case and expect the
// same identifier.
constexpr const char* kIdentifier = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

// Dereferences the result without a check, so the text must be a valid date and time.
Clock::TimePoint date(const char* text) {
    return *platform::time::dateFromInternetDateTime(text);
}

// Sets all ten stored fields, so that one lost on the way shows up in a comparison. The 750 ms are
// there to be lost: dates are stored in whole seconds.
HistoryEntry fullEntry() {
    HistoryEntry entry;
    entry.id = *platform::system::UUID::fromString(kIdentifier);
    entry.date = date("2024-03-05T14:07:09Z") + 750ms;
    entry.text = "Hello, Oskana.";
    entry.rawText = "hello oscana";
    entry.appName = "Notes";
    entry.appBundleID = "com.example.notes";
    entry.model = "ultra";
    entry.audioSeconds = 2.5;
    entry.latencyMs = 412;
    entry.recordingFile = "2024-03-05 14.07.09.wav";
    return entry;
}

TEST(HistoryFileTest, WritesKeysInAlphabeticalOrderAndOmitsAbsentOptionalFields) {
    auto bare = fullEntry();
    bare.date = date("2024-03-05T14:07:09Z");
    bare.appName.reset();
    bare.appBundleID.reset();
    bare.recordingFile.reset();
    const auto written = HistoryFile::encode({fullEntry(), bare});
    const auto document = Value::parse(written);
    ASSERT_TRUE(document.is_array());
    ASSERT_EQ(document.size(), 2u);
    std::vector<std::string> keys;
    for (const auto& [key, value] : document[0].items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"appBundleID", "appName", "audioSeconds", "date", "id",
                                        "latencyMs", "model", "rawText", "recordingFile", "text"}));
    EXPECT_EQ(document[1].size(), 7u);
    EXPECT_FALSE(document[1].contains("appName"));
    EXPECT_EQ(document[0]["date"], "2024-03-05T14:07:09Z") << "whole seconds";
    EXPECT_EQ(document[0]["id"], kIdentifier);
    EXPECT_EQ(document[0]["latencyMs"], 412);
    // Pretty-printed, and the keys appear in the text in that order too.
    EXPECT_NE(written.find("\n  {\n    \"appBundleID\": \"com.example.notes\",\n    \"appName\""),
              std::string::npos)
        << written;

    const auto read = HistoryFile::decode(written);
    ASSERT_TRUE(read);
    auto expected = fullEntry();
    expected.date = date("2024-03-05T14:07:09Z");  // the fraction of a second is not kept
    EXPECT_EQ(read->entries, (std::vector<HistoryEntry>{expected, bare}));
    EXPECT_EQ(read->droppedCount, 0u);
}

// An element as stored, and the entry read from it as a change to a base entry.
struct StoredElement {
    const char* name;
    std::string json;
    std::function<void(HistoryEntry&)> expected;
};

TEST(HistoryFileTest, ElementsAreReadTolerantlyAroundTheirText) {
    // Ends in a comma and leaves out the text, so each case completes the object. A case that
    // repeats a key from here, such as date, relies on the last of two equal keys winning.
    const std::string full = R"("id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f",)"
                             R"("date":"2024-03-05T14:07:09Z","model":"v3",)";
    // Every element read below starts from this and changes what its case says.
    const auto base = [] {
        HistoryEntry entry;
        entry.id = *platform::system::UUID::fromString(kIdentifier);
        entry.date = date("2024-03-05T14:07:09Z");
        entry.text = "typed";
        entry.rawText = "typed";
        entry.model = "v3";
        return entry;
    };
    // A missing or mistyped raw text becomes a copy of the text, and an unusable date becomes the
    // epoch. 16:07:09.5+02:00 is 14:07:09 in UTC once the half second is cut. A latency must be a
    // whole number within 64 signed bits: 250.0 counts as 250, while 2.5 and 9.3e18, above the
    // limit of about 9.22e18, leave the default. audioSeconds has the wider range of a double and
    // so keeps 1e300.
    const StoredElement elements[] = {
        {"only what must be there", "{" + full + R"("text":"typed"})", [](HistoryEntry&) {}},
        {"raw text of its own", "{" + full + R"("text":"typed","rawText":"heard"})",
         [](HistoryEntry& e) { e.rawText = "heard"; }},
        {"raw text of the wrong type", "{" + full + R"("text":"typed","rawText":7})",
         [](HistoryEntry&) {}},
        {"no model",
         R"({"id":")" + std::string(kIdentifier) +
             R"(","date":"2024-03-05T14:07:09Z","text":"typed"})",
         [](HistoryEntry& e) { e.model = ""; }},
        {"no date", R"({"id":")" + std::string(kIdentifier) + R"(","model":"v3","text":"typed"})",
         [](HistoryEntry& e) { e.date = Clock::TimePoint{}; }},
        {"a date that is no date", "{" + full + R"("text":"typed","date":"yesterday"})",
         [](HistoryEntry& e) { e.date = Clock::TimePoint{}; }},
        {"a date with a fraction and an offset",
         "{" + full + R"("text":"typed","date":"2024-03-05T16:07:09.5+02:00"})",
         [](HistoryEntry&) {}},
        {"numbers", "{" + full + R"("text":"typed","audioSeconds":3,"latencyMs":250.0})",
         [](HistoryEntry& e) {
             e.audioSeconds = 3;
             e.latencyMs = 250;
         }},
        {"numbers of the wrong kind",
         "{" + full + R"("text":"typed","audioSeconds":"3","latencyMs":2.5})",
         [](HistoryEntry&) {}},
        {"huge numbers",
         "{" + full +
             R"("text":"typed","audioSeconds":1e300,"latencyMs":123456789012345678901234567890})",
         [](HistoryEntry& e) { e.audioSeconds = 1e300; }},
        {"a latency beyond 64 bits", "{" + full + R"("text":"typed","latencyMs":9.3e18})",
         [](HistoryEntry&) {}},
        {"optional fields",
         "{" + full +
             R"("text":"typed","appName":"Mail","recordingFile":"a.wav",)"
             R"("appBundleID":null})",
         [](HistoryEntry& e) {
             e.appName = "Mail";
             e.recordingFile = "a.wav";
         }},
        {"optional fields of the wrong type",
         "{" + full + R"("text":"typed","appName":1,"appBundleID":[],"recordingFile":{}})",
         [](HistoryEntry&) {}},
        {"extra keys", "{" + full + R"("text":"typed","future":{"a":[1]}})", [](HistoryEntry&) {}},
    };
    for (const auto& element : elements) {
        SCOPED_TRACE(element.name);
        const auto read = HistoryFile::decode("[" + element.json + "]");
        ASSERT_TRUE(read);
        ASSERT_EQ(read->entries.size(), 1u);
        auto expected = base();
        element.expected(expected);
        EXPECT_EQ(read->entries[0], expected);
    }
}

// An entry is kept for its text alone, so a missing, malformed or mistyped identifier is replaced
// and is no reason to drop it. As the new one is made at each reading, two readings of the same
// bytes give entries that are not equal.
TEST(HistoryFileTest, AnElementWithoutAnIdentifierGetsANewOneEachTime) {
    const std::string file = R"([{"text":"a"}])";
    const auto first = HistoryFile::decode(file);
    const auto second = HistoryFile::decode(file);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->entries[0].id, second->entries[0].id);
    EXPECT_EQ(first->entries[0].date, Clock::TimePoint{}) << "the 1970 epoch";
    for (const char* id : {R"("not a uuid")", "42", "null"}) {
        const auto read = HistoryFile::decode(std::string(R"([{"text":"a","id":)") + id + "}]");
        ASSERT_TRUE(read);
        EXPECT_EQ(read->entries.size(), 1u) << id;
    }
}

// Of the seven elements only the first and last are objects with a string for their text. The list
// holding an object with a text is dropped too: entries are not looked for inside other elements.
TEST(HistoryFileTest, UnreadableElementsAreSkippedOneByOne) {
    const auto read = HistoryFile::decode(
        R"([{"text":"first"},{"rawText":"no text"},"a string",[{"text":"nested"}],null,)"
        R"({"text":5},{"text":"last"}])");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->entries.size(), 2u);
    EXPECT_EQ(read->entries[0].text, "first");
    EXPECT_EQ(read->entries[1].text, "last");
    EXPECT_EQ(read->droppedCount, 5u);
}

TEST(HistoryFileTest, AFileThatIsNoListIsUnreadableWhateverItHolds) {
    // Nested 200,000 deep, so a reader that called itself for each level could run out of stack.
    // The outermost pair is a valid list with one element, itself a list, which counts as dropped.
    const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
    // One fault in the syntax, the encoding or the range of a number fails the whole file, even
    // after an element that is complete. 1e400 is beyond a double and so fails, unlike the 1e300
    // read above.
    for (const std::string& bytes :
         {std::string(R"({"text":"an object"})"), std::string("\"text\""), std::string(""),
          std::string("[{\"text\":\"caf\xE9\"}]"),
          std::string(R"([{"text":"a","audioSeconds":1e400}])"),
          std::string(R"([{"text":"cut short")")}) {
        EXPECT_FALSE(HistoryFile::decode(bytes)) << bytes;
    }
    const auto nested = HistoryFile::decode(deep);
    ASSERT_TRUE(nested) << "deep nesting is a list whose one element is unreadable";
    EXPECT_TRUE(nested->entries.empty());
    EXPECT_EQ(nested->droppedCount, 1u);
}

// In UTF-8 the byte E9 begins a longer sequence, but nothing follows it here. It becomes one
// U+FFFD, so a bad byte in one entry does not stop the history from being written and read back.
TEST(HistoryFileTest, TextThatIsNotUTF8IsWrittenWithReplacementCharacters) {
    auto entry = fullEntry();
    entry.text = "caf\xE9";
    const auto read = HistoryFile::decode(HistoryFile::encode({entry}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->entries.at(0).text, "caf\uFFFD");
}

// The file as the shared coders write and read it through a parsed JSON document, which the
// history file's own writer and reader must match byte for byte and entry for entry.
std::string encodedThroughDocument(const std::vector<HistoryEntry>& entries) {
    return TalvoroJSON::encode(Value(entries));
}

// A failed parse and a document that is not a list both give no contents, as decode does. Lossy
// gives an empty value for an element that cannot be read, so the loop can count it and go on.
std::optional<HistoryFile::Contents> decodedThroughDocument(const std::string& bytes) {
    Value document;
    try {
        document = TalvoroJSON::decode(bytes);
    } catch (const platform::json::Error&) {
        return std::nullopt;
    }
    if (!document.is_array()) {
        return std::nullopt;
    }
    HistoryFile::Contents contents;
    for (const auto& element : document) {
        if (auto entry = element.get<Lossy<HistoryEntry>>().value) {
            contents.entries.push_back(std::move(*entry));
        } else {
            ++contents.droppedCount;
        }
    }
    return contents;
}

// 2,000 entries of every shape: texts with quotes, escapes, control characters, other
// scripts and bytes that are not UTF-8; numbers large, small, negative and not finite.
std::vector<HistoryEntry> assortedHistory() {
    // The fourth text holds a nul, so its length of 13 is given outright; built from the literal
    // alone, it would end after four characters.
    const std::string texts[] = {"plain words",
                                 "quote \" and back\\slash / too",
                                 "tab\tnew\nline\rreturn\b\f",
                                 std::string("nul \0 and \x01\x1f\x7f", 13),
                                 "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\x99",
                                 "caf\xE9 broken \xC3",
                                 "",
                                 "\xED\xA0\x80 a lone surrogate",
                                 "line one\nline two"};
    const double seconds[] = {0.0,
                              7.25,
                              -0.0,
                              1e300,
                              1e-7,
                              123456789.0,
                              0.1,
                              3.0,
                              std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()};
    const std::int64_t latencies[] = {0, 412, -5, std::numeric_limits<std::int64_t>::max(),
                                      std::numeric_limits<std::int64_t>::min()};
    std::vector<HistoryEntry> entries;
    // Texts, dates and figures follow from the number alone, so a failure can be repeated.
    // Optional fields are left out at every 4th, 3rd and 5th number; as these share no factor, all
    // eight combinations of present and absent occur within any 60 numbers in a row.
    for (int number = 0; number < 2000; ++number) {
        HistoryEntry entry;
        entry.date = Clock::TimePoint(std::chrono::seconds(1'700'000'000 + 37 * number)) +
                     std::chrono::milliseconds(number % 1000);
        const auto& text = texts[number % std::size(texts)];
        entry.text = text + " " + std::to_string(number);
        // Dividing by 3 here and by 5 below makes the texts change at different paces, so that one
        // entry mixes different kinds.
        entry.rawText = texts[(number / 3) % std::size(texts)];
        if (number % 4 != 0) {
            entry.appName = texts[(number / 5) % std::size(texts)];
        }
        if (number % 3 != 0) {
            entry.appBundleID = "com.example.app" + std::to_string(number % 7);
        }
        entry.model = number % 2 == 0 ? "ultra" : text;
        entry.audioSeconds = seconds[number % std::size(seconds)] + (number % 11 == 0 ? number : 0);
        entry.latencyMs = latencies[number % std::size(latencies)];
        if (number % 5 != 0) {
            entry.recordingFile = "2024-03-05 14.07." + std::to_string(number) + ".wav";
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

TEST(HistoryFileTest, WritesAndReadsWhatTheDocumentCodersDo) {
    const auto entries = assortedHistory();
    const auto written = HistoryFile::encode(entries);
    ASSERT_EQ(written, encodedThroughDocument(entries));
    EXPECT_EQ(HistoryFile::encode({}), encodedThroughDocument({}));

    const auto read = HistoryFile::decode(written);
    // The entries read are compared with the second decoder's and not with those written, since
    // writing cuts fractions of a second and replaces bytes that are not UTF-8.
    const auto expected = decodedThroughDocument(written);
    ASSERT_TRUE(read && expected);
    EXPECT_EQ(read->entries, expected->entries);
    EXPECT_EQ(read->droppedCount, expected->droppedCount);
}

TEST(HistoryFileTest, ReadsOddElementsAsTheDocumentCodersDo) {
    const std::string id = std::string(R"("id":")") + kIdentifier + R"(",)";
    // Covers repeated keys, integers at the 64-bit limits, nested objects with a text of their
    // own, and words after the end of the list. 9223372036854775808 is one more than a signed
    // 64-bit integer holds, while its negative just fits. No result is spelled out, as the
    // document coders supply the expected one.
    const std::string files[] = {
        R"([])",
        "[{" + id + R"("text":"a","text":"b"}])",
        "[{" + id + R"("text":"a","text":5}])",
        "[{" + id + R"("text":5,"text":"late"}])",
        "[{" + id + R"("text":"a","model":"m","model":null,"rawText":["r"],"rawText":"r2"}])",
        "[{" + id + R"("text":"a","latencyMs":1e3,"audioSeconds":18446744073709551615}])",
        "[{" + id + R"("text":"a","latencyMs":9223372036854775808,"audioSeconds":"7"}])",
        "[{" + id + R"("text":"a","latencyMs":-9223372036854775808,"audioSeconds":true}])",
        "[{" + id + R"("text":"a","latencyMs":2.5,"date":"2024-03-05T14:07:09Z"}])",
        "[{" + id + R"("text":"a","date":"yesterday","appName":{"text":"x"},"x":{"text":1}}])",
        "[{" + id + R"("nested":[{"text":"inner"}],"text":"outer"},[],{},null,1,"s"])",
        "[{" + id + R"("text":{"text":"a"}},{)" + id + R"("text":"b","recordingFile":false}])",
        "[{" + id + R"("text":"a"} ] trailing)",
        R"([{"text":"no id","id":"not a uuid"}])",
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        const auto read = HistoryFile::decode(file);
        const auto expected = decodedThroughDocument(file);
        ASSERT_EQ(read.has_value(), expected.has_value());
        if (!read) {
            continue;
        }
        EXPECT_EQ(read->droppedCount, expected->droppedCount);
        ASSERT_EQ(read->entries.size(), expected->entries.size());
        for (std::size_t index = 0; index < read->entries.size(); ++index) {
            auto entry = read->entries[index];
            // The whole file is searched, not the element: a file must give this identifier to
            // each of its readable elements or to none, or newly made identifiers would be
            // compared as they are and differ.
            if (file.find(kIdentifier) == std::string::npos) {
                entry.id = expected->entries[index].id;  // a new one each time
            }
            EXPECT_EQ(entry, expected->entries[index]);
        }
    }
}

}  // namespace
}  // namespace talvoro
