// The phoneme id table read as data: built from an ordered symbol list and from
// "<symbol>\t<id>" lines (with the lines it refuses), phoneme text walked scalar by scalar with
// every unknown scalar handed back, multi-byte symbols on both sides of the scalar index, and
// symbols that only a whole lookup finds.

#include "Sonavex/TTS/Shared/PhonemeIdTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TestSupport/Failures.h"

namespace sonavex::tests {
namespace {

using ::testing::IsEmpty;
using testsupport::recordedFailureOf;
using Table32 = PhonemeIdTable<std::int32_t>;
using Table64 = PhonemeIdTable<std::int64_t>;

// The ids of the phonemes and the scalars handed back as unknown.
template <typename Id>
std::pair<std::vector<Id>, std::u32string> walked(const PhonemeIdTable<Id>& table,
                                                  std::string_view phonemes) {
    std::vector<Id> ids;
    std::u32string unknown;
    table.appendIds(phonemes, ids, [&unknown](char32_t scalar) { unknown += scalar; });
    return {ids, unknown};
}

// Symbols of one to four bytes, below and above the scalars found by index (U+0400), a symbol
// of two scalars, an empty one, and the apostrophe listed twice.
const Table32 listed = Table32::fromSymbolList({
    "_",           // 0
    "a",           // 1
    "'",           // 2, listed again at 9
    "\u0259",      // 3  ə, two bytes
    "\u03FF",      // 4  the last indexed scalar
    "\u0400",      // 5  the first scalar held apart
    "\u1D7B",      // 6  ᵻ, three bytes
    "\U0001F600",  // 7  four bytes
    "'\u0329",     // 8  two scalars
    "'",           // 9
    "",            // 10
    "\u0329",      // 11 a combining mark on its own
});

TEST(PhonemeIdTableTest, AListGivesEachSymbolItsPositionAndARepeatItsLaterOne) {
    EXPECT_EQ(listed.size(), 11u);
    const std::pair<std::string, std::int32_t> positions[] = {
        {"_", 0},          {"a", 1}, {"\u0259", 3},  {"\u03FF", 4}, {"\u0400", 5},  {"\u1D7B", 6},
        {"\U0001F600", 7}, {"'", 9}, {"'\u0329", 8}, {"", 10},      {"\u0329", 11},
    };
    for (const auto& [symbol, id] : positions) {
        EXPECT_EQ(listed.find(symbol), id) << symbol;
        EXPECT_EQ(listed.entries().at(symbol), id) << symbol;
    }
    EXPECT_EQ(listed.find("b"), std::nullopt);
    EXPECT_EQ(listed.find("a\u0329"), std::nullopt);
}

TEST(PhonemeIdTableTest, PhonemesAreLookedUpScalarByScalar) {
    struct Case {
        std::string phonemes;
        std::vector<std::int32_t> ids;
        std::u32string unknown;
    };
    const Case cases[] = {
        {"", {}, U""},
        {"a\u0259_", {1, 3, 0}, U""},
        // Multi-byte symbols on both sides of the index, the repeated apostrophe's later id.
        {"\u03FF\u0400\u1D7B\U0001F600'", {4, 5, 6, 7, 9}, U""},
        // A symbol of two scalars is never matched: its scalars are looked up one by one.
        {"'\u0329", {9, 11}, U""},
        // Unknown scalars come back in order, repeats and all; nothing is appended for them.
        {"bab\u0251\u2C71", {1}, U"bb\u0251\u2C71"},
        {"\u03FE\u0401", {}, U"\u03FE\u0401"},
        // Each ill-formed sequence is one U+FFFD.
        {"a\xFF\xC3z\xE2\x82", {1}, U"\uFFFD\uFFFDz\uFFFD"},
    };
    for (const Case& entry : cases) {
        const auto [ids, unknown] = walked(listed, entry.phonemes);
        EXPECT_EQ(ids, entry.ids) << entry.phonemes;
        EXPECT_EQ(unknown, entry.unknown) << entry.phonemes;
        EXPECT_EQ(listed.ids(entry.phonemes), entry.ids) << entry.phonemes;
    }
}

TEST(PhonemeIdTableTest, ScalarLookupsFindOnlySymbolsThatAreOneWellFormedScalar) {
    const Table32 table(Table32::Entries{{"\xFF", 1}, {"\xC3", 2}, {"ab", 3}, {"\uFFFD", 4}});
    EXPECT_EQ(table.find(U'\uFFFD'), 4);
    EXPECT_EQ(table.find(U'a'), std::nullopt);
    EXPECT_EQ(table.find("\xFF"), 1);
    EXPECT_EQ(walked(table,
                     "\xFF"
                     "ab")
                  .first,
              (std::vector<std::int32_t>{4}));

    const Table32 withoutReplacement(Table32::Entries{{"\xFF", 1}});
    EXPECT_EQ(withoutReplacement.find(U'\uFFFD'), std::nullopt);
    EXPECT_EQ(walked(withoutReplacement, "\xFF").second, U"\uFFFD");
}

TEST(PhonemeIdTableTest, LinesGiveTheirIdsAsWritten) {
    // Blank lines anywhere; a symbol of any text, even none; ids signed, unsorted, shared.
    const Table64 table = Table64::fromLines(
        "\n_\t+7\n\t-3\n\xC9\x99\t9223372036854775807\nq\t-9223372036854775808\n \t5\n"
        "\xE1\xB5\xBB\t5\n'\xCC\xA9\t8\n\n\n");
    EXPECT_EQ(table.entries(), (Table64::Entries{{"_", 7},
                                                 {"", -3},
                                                 {"\u0259", INT64_MAX},
                                                 {"q", INT64_MIN},
                                                 {" ", 5},
                                                 {"\u1D7B", 5},
                                                 {"'\u0329", 8}}));
    EXPECT_EQ(walked(table, "_ \u1D7B'\u0329\u0259").first,
              (std::vector<std::int64_t>{7, 5, 5, INT64_MAX}));
    EXPECT_THAT(Table64::fromLines("").entries(), IsEmpty());
    EXPECT_THAT(Table64::fromLines("\n\n").entries(), IsEmpty());
}

TEST(PhonemeIdTableTest, LinesThatBreakTheFormAreRefusedWithTheLineOrTheSymbol) {
    using Kind = PhonemeIdLinesFault::Kind;
    struct Case {
        std::string text;
        Kind kind;
        std::string subject;
    };
    const Case cases[] = {
        {"_\t0\nab\n", Kind::malformedLine, "ab"},
        {"_\t0\na\t\n", Kind::malformedLine, "a\t"},
        {"a\t1 \n_\t0\n", Kind::malformedLine, "a\t1 "},
        {"a\t 1", Kind::malformedLine, "a\t 1"},
        {"a\t+-1", Kind::malformedLine, "a\t+-1"},
        {"a\t1.0", Kind::malformedLine, "a\t1.0"},
        {"a\t9223372036854775808", Kind::malformedLine, "a\t9223372036854775808"},
        // The symbol ends at the first tab, so a second tab lands in the id.
        {"a\tb\t1", Kind::malformedLine, "a\tb\t1"},
        // A line feed after a carriage return ends no line.
        {"_\t0\r\na\t1\r\n", Kind::malformedLine, "_\t0\r\na\t1\r\n"},
        {std::string("\0\x01", 2), Kind::malformedLine, std::string("\0\x01", 2)},
        // A symbol given twice is refused even with the same id; the earlier is not replaced.
        {"_\t0\n_\t0\n", Kind::repeatedSymbol, "_"},
        {" \t1\na\t2\n \t3", Kind::repeatedSymbol, " "},
        {"\t1\n\t2", Kind::repeatedSymbol, ""},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.text);
        const auto fault =
            recordedFailureOf<PhonemeIdLinesFault>([&] { Table64::fromLines(entry.text); });
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->kind(), entry.kind);
        EXPECT_EQ(fault->subject(), entry.subject);
    }
    // An id beyond the table's width is no integer of it.
    EXPECT_EQ(Table64::fromLines("a\t2147483648").find("a"), 2147483648);
    const auto narrow =
        recordedFailureOf<PhonemeIdLinesFault>([] { Table32::fromLines("a\t2147483648"); });
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->subject(), "a\t2147483648");
}

TEST(PhonemeIdTableTest, AnEmptyTableKnowsNothingAndCopiesKeepTheirSymbols) {
    const Table32 empty;
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(walked(empty, "a\u0259").second, U"a\u0259");

    Table32 copy = listed;
    EXPECT_EQ(copy.ids("a\u1D7B"), (std::vector<std::int32_t>{1, 6}));
    copy = empty;
    EXPECT_THAT(copy.ids("a\u1D7B"), IsEmpty());
    EXPECT_EQ(listed.ids("a\u1D7B"), (std::vector<std::int32_t>{1, 6}));
}

}  // namespace
}  // namespace sonavex::tests
