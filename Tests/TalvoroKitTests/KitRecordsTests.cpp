/*
 * Checks how the kit's small records are read from JSON, written back and compared. Two short
 * templates carry most of the tests: decode parses a text and converts it to a record, and encode
 * turns a record into text that is compared character by character. Vocabulary entries and
 * replacements have an identifier that is never written, so reading the same text twice gives two
 * unequal records. Pending corrections have none, and equal fields make them equal.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <unordered_set>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Time/ReferenceDate.h"
#include "TalvoroKit/PendingCorrection.h"
#include "TalvoroKit/PostProcessOptions.h"
#include "TalvoroKit/Replacement.h"
#include "TalvoroKit/VocabularyEntry.h"

namespace talvoro::kit {
namespace {

using platform::json::OrderedValue;
using platform::json::Value;

// A failure to convert leaves as platform::json::Error. The texts in the tests for failure are
// well-formed JSON, so there it is the reading of the record that throws and not the parser.
template <typename Record>
Record decode(const char* text) {
    return Value::parse(text).get<Record>();
}

// OrderedValue keeps the keys in the order in which the record writes them, which the comparisons
// with whole strings depend on. Sorted keys would put "corrected" before "heard".
template <typename Record>
std::string encode(const Record& record) {
    return OrderedValue(record).dump();
}

// Only the term is required, and it may be empty. A missing key and a null both give the default,
// an empty list or false, and the order of the keys does not matter.
TEST(VocabularyEntryTests, ReadsTolerantlyAroundTheRequiredTerm) {
    struct Case {
        const char* json;
        std::string term;
        std::vector<std::string> soundsLike;
        bool learned;
    };
    const Case cases[] = {
        {R"({"term":"Veltrane"})", "Veltrane", {}, false},
        {R"({"term":"Veltrane","soundsLike":null,"learned":null})", "Veltrane", {}, false},
        {R"({"learned":true,"soundsLike":["veltrain","vel train"],"term":"Veltrane"})",
         "Veltrane",
         {"veltrain", "vel train"},
         true},
        {R"({"term":"","soundsLike":[]})", "", {}, false},
    };
    // The fields are compared one by one because each decoded entry has a fresh identifier, so no
    // expected entry could equal it as a whole.
    for (const auto& entry : cases) {
        const auto decoded = decode<VocabularyEntry>(entry.json);
        EXPECT_EQ(decoded.term, entry.term) << entry.json;
        EXPECT_EQ(decoded.soundsLike, entry.soundsLike) << entry.json;
        EXPECT_EQ(decoded.learned, entry.learned) << entry.json;
    }
}

// Tolerance ends at null: a value that is present but of the wrong kind fails the whole entry,
// even a single number in the list of aliases.
TEST(VocabularyEntryTests, AnEntryWithoutAReadableTermOrWithWrongKindsFailsToRead) {
    for (const char* json : {R"({})", R"({"term":null})", R"({"term":3})",
                             R"({"term":"a","soundsLike":"b"})", R"({"term":"a","soundsLike":[1]})",
                             R"({"term":"a","learned":"yes"})", R"(["term"])", R"("term")"}) {
        EXPECT_THROW(decode<VocabularyEntry>(json), platform::json::Error) << json;
    }
}

// Defaults are written out, so an entry read from its term alone comes back with three keys. As
// the identifier is left out, saving and loading an entry gives it a new identity.
TEST(VocabularyEntryTests, WritesAllThreeKeysAndNeverTheIdentifier) {
    const auto decoded = decode<VocabularyEntry>(R"({"term":"Veltrane"})");
    EXPECT_EQ(encode(decoded), R"({"term":"Veltrane","soundsLike":[],"learned":false})");
    const VocabularyEntry made("Blue Harbour", {"blue harbor"}, true);
    EXPECT_EQ(encode(made),
              R"({"term":"Blue Harbour","soundsLike":["blue harbor"],"learned":true})");
}

TEST(VocabularyEntryTests, IdentityTakesPartInEqualityAndHashing) {
    const char* json = R"({"term":"Veltrane","soundsLike":["veltrain"]})";
    const auto first = decode<VocabularyEntry>(json);
    const auto second = decode<VocabularyEntry>(json);
    EXPECT_NE(first.id, second.id) << "every decoded entry gets a fresh identifier";
    EXPECT_NE(first, second);

    // A copy keeps the identifier, so it equals its source until a field changes. Equal entries
    // must have equal hashes, or an unordered_set could hold the same entry twice.
    auto copy = first;
    EXPECT_EQ(copy, first);
    EXPECT_EQ(std::hash<VocabularyEntry>()(copy), std::hash<VocabularyEntry>()(first));
    copy.learned = true;
    EXPECT_NE(copy, first);

    // The repeated first is stored once, while second stays separate although its text is the
    // same.
    const std::unordered_set<VocabularyEntry> entries{first, second, first};
    EXPECT_EQ(entries.size(), 2u);
}

// The copies share identifier, term and flag, so only the aliases can make the hashes differ. Both
// their order and the borders between them have to count: hashing the bare characters one after
// another would give "a", "b" the same result as "ab".
TEST(VocabularyEntryTests, TheHashFollowsTheAliasesInOrder) {
    VocabularyEntry entry("Veltrane", {"a", "b"}, false);
    auto swapped = entry;
    swapped.soundsLike = {"b", "a"};
    auto joined = entry;
    joined.soundsLike = {"ab"};
    const std::hash<VocabularyEntry> hash;
    EXPECT_NE(hash(entry), hash(swapped));
    EXPECT_NE(hash(entry), hash(joined));
}

// An unreadable "to" becomes empty instead of failing, unlike the wrong kinds in a vocabulary
// entry. The "from" has no such fallback: missing, null or a number, it makes the rule fail to
// read.
TEST(ReplacementTests, ReadsWithAnEmptyToWhenItIsMissingOrUnreadable) {
    struct Case {
        const char* json;
        std::string from;
        std::string to;
    };
    const Case cases[] = {
        {R"({"from":"gonna","to":"going to"})", "gonna", "going to"},
        {R"({"from":"gonna"})", "gonna", ""},
        {R"({"from":"gonna","to":null})", "gonna", ""},
        {R"({"from":"gonna","to":7})", "gonna", ""},
        {R"({"from":"gonna","to":["x"]})", "gonna", ""},
    };
    for (const auto& entry : cases) {
        const auto decoded = decode<Replacement>(entry.json);
        EXPECT_EQ(decoded.from, entry.from) << entry.json;
        EXPECT_EQ(decoded.to, entry.to) << entry.json;
    }
    for (const char* json : {R"({"to":"x"})", R"({"from":null,"to":"x"})", R"({"from":1})", "[]"}) {
        EXPECT_THROW(decode<Replacement>(json), platform::json::Error) << json;
    }
}

// The empty "to" is written as a key of its own, so a rule read without one gains it when saved.
TEST(ReplacementTests, WritesBothKeysAndComparesByIdentityToo) {
    const auto decoded = decode<Replacement>(R"({"from":"gonna"})");
    EXPECT_EQ(encode(decoded), R"({"from":"gonna","to":""})");

    const Replacement rule("gonna", "going to");
    const Replacement twin("gonna", "going to");
    EXPECT_NE(rule, twin) << "each rule has its own identifier";
    const auto copy = rule;
    EXPECT_EQ(copy, rule);
    EXPECT_EQ(std::hash<Replacement>()(copy), std::hash<Replacement>()(rule));
    // The copy falls together with rule, and twin remains, so three values make two entries.
    EXPECT_EQ((std::unordered_set<Replacement>{rule, twin, copy}).size(), 2u);
}

// Equality of rules includes the identifier, so finding rule in the list shows that it was stored
// with its identity and not built anew from its two texts.
TEST(PostProcessOptionsTests, StoresItsThreeValues) {
    const Replacement rule("gonna", "going to");
    const PostProcessOptions options(true, {rule}, {"Veltrane"});
    EXPECT_TRUE(options.britishSpelling);
    ASSERT_EQ(options.replacements.size(), 1u);
    EXPECT_EQ(options.replacements.front(), rule);
    EXPECT_EQ(options.protectedTerms, std::vector<std::string>{"Veltrane"});
}

// A null source reads as no source, and the key is then left out when written, not written as
// null. The date is written as a floating-point number, so -12 comes back as -12.0, and a negative
// value is a time before 2001.
TEST(PendingCorrectionTests, ReadsAndWritesTheSourceOnlyWhenPresent) {
    struct Case {
        const char* json;
        std::optional<std::string> source;
        const char* written;
    };
    const Case cases[] = {
        {R"({"heard":"zefrin","corrected":"Zephyrine","firstSeen":700000000.5})", std::nullopt,
         R"({"heard":"zefrin","corrected":"Zephyrine","firstSeen":700000000.5})"},
        {R"({"heard":"zefrin","corrected":"Zephyrine","firstSeen":700000000.5,"source":null})",
         std::nullopt, R"({"heard":"zefrin","corrected":"Zephyrine","firstSeen":700000000.5})"},
        {R"({"source":"E621E1F8","heard":"zefrin","corrected":"Zephyrine","firstSeen":-12})",
         "E621E1F8",
         R"({"heard":"zefrin","corrected":"Zephyrine","firstSeen":-12.0,"source":"E621E1F8"})"},
    };
    for (const auto& entry : cases) {
        const auto decoded = decode<PendingCorrection>(entry.json);
        EXPECT_EQ(decoded.heard, "zefrin");
        EXPECT_EQ(decoded.corrected, "Zephyrine");
        EXPECT_EQ(decoded.source, entry.source) << entry.json;
        EXPECT_EQ(encode(decoded), entry.written);
        // Comparing whole records works here because this type has no identifier that would change
        // on reading.
        EXPECT_EQ(decode<PendingCorrection>(encode(decoded).c_str()), decoded);
    }
}

// The start of 2001 is 978,307,200 seconds after the Unix epoch, and a day of 86,400 seconds more
// gives the 978,393,600 below. The quarter second must survive as 250 milliseconds, so the value
// cannot be cut to whole seconds.
TEST(PendingCorrectionTests, TheDateCountsSecondsFromTheStartOf2001) {
    const auto decoded =
        decode<PendingCorrection>(R"({"heard":"a","corrected":"b","firstSeen":86400.25})");
    // 2001-01-02 00:00:00.25 UTC.
    EXPECT_EQ(decoded.firstSeen,
              platform::time::Clock::TimePoint(std::chrono::seconds(978'393'600) +
                                               std::chrono::milliseconds(250)));
    PendingCorrection made{"a", "b", platform::time::kReferenceDate, std::nullopt};
    EXPECT_EQ(encode(made), R"({"heard":"a","corrected":"b","firstSeen":0.0})");
}

// The 1e300 is a valid number but far outside what the clock's time point can hold, so it has to
// be refused before it is converted. A source may be missing or null, but a number in its place
// fails the record.
TEST(PendingCorrectionTests, ARecordMissingARequiredFieldFailsToRead) {
    for (const char* json : {
             R"({"corrected":"b","firstSeen":1})",
             R"({"heard":"a","firstSeen":1})",
             R"({"heard":"a","corrected":"b"})",
             R"({"heard":"a","corrected":"b","firstSeen":"yesterday"})",
             R"({"heard":"a","corrected":"b","firstSeen":1e300})",
             R"({"heard":"a","corrected":"b","firstSeen":1,"source":5})",
         }) {
        EXPECT_THROW(decode<PendingCorrection>(json), platform::json::Error) << json;
    }
}

// The copy is reset to base before the second change, so that each comparison differs in one field
// only.
TEST(PendingCorrectionTests, EqualityCoversAllFourFields) {
    const PendingCorrection base{"a", "b", platform::time::kReferenceDate, "1"};
    auto other = base;
    EXPECT_EQ(other, base);
    other.source.reset();
    EXPECT_NE(other, base);
    other = base;
    other.firstSeen += std::chrono::seconds(1);
    EXPECT_NE(other, base);
}

}  // namespace
}  // namespace talvoro::kit
