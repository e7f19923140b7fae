// The jieba tables' files, read and written, and the word splitter over tables written by the
// test: the cuts the Viterbi steps give, and that no table value ever loses a character.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinJiebaHmm.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using sonavex::MandarinJiebaHmm;
using sonavex::MandarinJiebaHmmTables;
using Row = MandarinJiebaHmmTables::Row;

// Transitions a real model allows: begin to middle or end, middle to middle or end, end and
// single to begin or single.
constexpr double kNever = -1e30;
// Rows are the state left and columns the state entered, both in the order begin, middle, end,
// single. Begin to end is therefore kTrans[0][2], -0.5, and end to single is kTrans[2][3], -0.8.
// kNever is finite and within float range, so it survives the tables' single-precision files as a
// very low score instead of an infinity.
const std::array<Row, 4> kTrans = {{
    {kNever, -0.9, -0.5, kNever},
    {kNever, -1.2, -0.3, kNever},
    {-0.6, kNever, kNever, -0.8},
    {-0.7, kNever, kNever, -0.7},
}};
// Text can open only with begin or single; middle and end would need a character before them.
const Row kStart = {-0.3, kNever, kNever, -1.4};

// Turns the outcome of a load into text, so that one table of cases can hold failures and
// successes alike. Only LoadError is caught; another exception type leaves the helper and fails
// the calling test.
std::string hmmErrorText(auto&& load) {
    try {
        load();
    } catch (const MandarinJiebaHmmTables::LoadError& error) {
        return error.what();
    }
    return "(loaded)";
}

// Appends the low byte first, whatever the byte order of the machine running the test: 0x4E2D
// becomes 2D 4E 00 00.
void appendWord(std::string& bytes, std::uint32_t value) {
    for (int index = 0; index < 4; ++index) {
        bytes += static_cast<char>((value >> (8 * index)) & 0xFF);
    }
}

// One 20-byte emission record written by hand.
std::string emitRecord(std::uint32_t codePoint, const Row& row) {
    std::string bytes;
    appendWord(bytes, codePoint);
    for (double value : row) {
        // The value is narrowed to float before its bits are taken, as the record holds four-byte
        // values: 4 bytes of code point and 4 × 4 of scores make the 20.
        appendWord(bytes, std::bit_cast<std::uint32_t>(static_cast<float>(value)));
    }
    return bytes;
}

TEST(MandarinJiebaHmmTests, TablesRoundTripThroughTheirFiles) {
    // The emission values are sums of powers of two, so they pass through float unchanged. Those
    // in kStart and kTrans, such as -0.3, do not, which is why they are compared below after the
    // same narrowing.
    const MandarinJiebaHmmTables tables(kStart, kTrans,
                                        {{"中", {-1.5, -9.0, -8.0, -2.25}},
                                         {"国", {-7.0, -6.0, -0.5, -3.0}},
                                         {"a", {-0.125, -0.25, -0.5, -1.0}},
                                         {"😀", {-4.0, -4.0, -4.0, -4.0}}});
    const auto files = tables.encoded();
    // Four floats take 16 bytes, the four rows of four take 64, and four emission records of 20
    // take 80.
    ASSERT_EQ(files.start.size(), 16u);
    ASSERT_EQ(files.trans.size(), 64u);
    ASSERT_EQ(files.emit.size(), 80u);
    // Records ascend by code point: "a" (U+0061) first, "😀" (U+1F600) last.
    EXPECT_EQ(files.emit.substr(0, 4), std::string("a\0\0\0", 4));
    // The fourth record starts at 3 × 20 = 60. The explicit length of 4 keeps the zero bytes,
    // which would otherwise end the literal at once.
    EXPECT_EQ(files.emit.substr(60, 4), std::string("\x00\xF6\x01\x00", 4));

    const MandarinJiebaHmmTables read(files.start, files.trans, files.emit);
    for (std::size_t state = 0; state < 4; ++state) {
        EXPECT_EQ(read.start[state], static_cast<double>(static_cast<float>(kStart[state])));
        for (std::size_t to = 0; to < 4; ++to) {
            EXPECT_EQ(read.trans[state][to],
                      static_cast<double>(static_cast<float>(kTrans[state][to])));
        }
    }
    EXPECT_EQ(read.emit, tables.emit);  // values exact in single precision
    // Encoding what was read must give the same bytes, so the order of records may depend only on
    // the code points.
    EXPECT_EQ(read.encoded().emit, files.emit);
}

TEST(MandarinJiebaHmmTests, LaterEmissionRecordReplacesEarlier) {
    const auto files = MandarinJiebaHmmTables(kStart, kTrans, {}).encoded();
    const std::string emit =
        emitRecord(0x4E2D, {-1, -1, -1, -1}) + emitRecord(0x4E2D, {-2, -3, -4, -5});
    const MandarinJiebaHmmTables read(files.start, files.trans, emit);
    ASSERT_EQ(read.emit.size(), 1u);
    EXPECT_EQ(read.emit.at("中"), (Row{-2, -3, -4, -5}));
    // An empty emission file is valid: zero is a multiple of 20 and simply means no records.
    EXPECT_TRUE(MandarinJiebaHmmTables(files.start, files.trans, "").emit.empty());
}

TEST(MandarinJiebaHmmTests, BadFilesAreReportedInOrder) {
    const auto files = MandarinJiebaHmmTables(kStart, kTrans, {}).encoded();
    const std::string record = emitRecord(0x4E2D, {-1, -1, -1, -1});
    struct Case {
        std::string start;
        std::string trans;
        std::string emit;
        std::string message;
    };
    // The checks run start, trans, emit, and the first failure is the one reported: the first case
    // has a bad start and a bad emission file, yet names start. Sizes must match exactly, so one
    // byte too many fails like one too few. The code point cases sit on the limits: both ends of
    // the surrogate range and 0x110000 are refused, 0x10FFFF loads. A valid record in front does
    // not excuse a bad one after it.
    const std::vector<Case> cases = {
        {files.start.substr(1), files.trans, "x",
         "Jieba HMM table start has size 15 bytes, expected 16"},
        {files.start + "x", files.trans, record,
         "Jieba HMM table start has size 17 bytes, expected 16"},
        // The emission file is not looked at while the transition table is wrong.
        {files.start, files.trans + "x", "x",
         "Jieba HMM table trans has size 65 bytes, expected 64"},
        {files.start, files.trans.substr(4), record,
         "Jieba HMM table trans has size 60 bytes, expected 64"},
        {files.start, files.trans, record.substr(1),
         "Jieba HMM table emit (size not a multiple of 20) is truncated"},
        {files.start, files.trans, record + emitRecord(0x110000, {}),
         "Jieba HMM table emit codepoint U+110000 is truncated"},
        {files.start, files.trans, emitRecord(0xD800, {}),
         "Jieba HMM table emit codepoint U+d800 is truncated"},
        {files.start, files.trans, emitRecord(0xDFFF, {}),
         "Jieba HMM table emit codepoint U+dfff is truncated"},
        {files.start, files.trans, emitRecord(0xFFFFFFFF, {}),
         "Jieba HMM table emit codepoint U+ffffffff is truncated"},
        {files.start, files.trans, emitRecord(0x10FFFF, {}), "(loaded)"},
    };
    for (const auto& [start, trans, emit, message] : cases) {
        EXPECT_EQ(hmmErrorText([&] { MandarinJiebaHmmTables(start, trans, emit); }), message);
    }
}

TEST(MandarinJiebaHmmTests, LoadsTheFolderAndPassesReadErrorsOn) {
    testsupport::TemporaryDirectory folder;
    const MandarinJiebaHmmTables tables(kStart, kTrans, {{"中", {-1, -2, -3, -4}}});
    const auto files = tables.encoded();
    folder.write("jieba_hmm_start.bin", files.start);
    folder.write("jieba_hmm_trans.bin", files.trans);
    // Two of the three files exist at this point, so the load must fail on the missing emission
    // file. The exception type is left open, since a read error need not be a LoadError.
    EXPECT_ANY_THROW(MandarinJiebaHmmTables::load(folder.path()));
    folder.write("jieba_hmm_emit.bin", files.emit);
    EXPECT_EQ(MandarinJiebaHmmTables::load(folder.path()).emit, tables.emit);
}

// Keeps the start and transition scores fixed, so a test built on it varies the emissions alone.
MandarinJiebaHmm hmmWith(MandarinJiebaHmmTables::Emissions emit) {
    return MandarinJiebaHmm(MandarinJiebaHmmTables(kStart, kTrans, std::move(emit)));
}

TEST(MandarinJiebaHmmTests, SegmentsByTheMostProbableTags) {
    // 中 and 国 strongly begin and end a word; 好 is a word of its own.
    const auto hmm = hmmWith({{"中", {-0.1, -9, -9, -5}},
                              {"国", {-9, -9, -0.1, -5}},
                              {"好", {-9, -9, -9, -0.1}},
                              {"人", {-3, -0.2, -3, -4}},
                              {"民", {-9, -9, -0.2, -9}}});
    struct Case {
        std::string text;
        std::vector<std::string> words;
    };
    // 中人民 shows the sum at work: begin scores -0.3 - 0.1 = -0.4, middle for 人 adds -0.9 - 0.2 to
    // give -1.5, and end for 民 adds -0.3 - 0.2 to give -2.0. Ending the word at 人 instead already
    // costs -0.4 - 0.5 - 3 = -3.9, before 民 adds its -9 as a single.
    const std::vector<Case> cases = {
        {"", {}},
        {"中", {"中"}},
        {"中国", {"中国"}},
        {"好中国", {"好", "中国"}},
        {"中国好", {"中国", "好"}},
        {"中人民", {"中人民"}},
        {"好好", {"好", "好"}},
        // A run of characters the table lacks: unknownCharLogProb swallows the table values,
        // so the predecessor order alone decides (single, then begin and end).
        {"甲乙丙", {"甲", "乙丙"}},
        {"甲乙", {"甲乙"}},
        // Characters with combining marks stay whole.
        {"e\u0301中", {"e\u0301中"}},
    };
    for (const auto& [text, words] : cases) {
        EXPECT_EQ(hmm.segment(text), words) << text;
    }
}

TEST(MandarinJiebaHmmTests, ATieAtTheLastCharacterEndsAWord) {
    // Equal emissions and transitions make end and single score the same at the end.
    const Row flat = {-1, -1, -1, -1};
    const MandarinJiebaHmm hmm(
        MandarinJiebaHmmTables(flat, {flat, flat, flat, flat}, {{"甲", flat}, {"乙", flat}}));
    // Both readings total -4: start, emission, transition, emission, each -1. If the tie went to
    // single, the result would be two words.
    EXPECT_EQ(hmm.segment("甲乙"), (std::vector<std::string>{"甲乙"}));
}

TEST(MandarinJiebaHmmTests, NoTableValueLosesACharacter) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::string text = "中国好人民甲乙丙e\u0301😀";
    // NaN makes every ordered comparison false, the infinities can swallow or cancel other scores,
    // and -3.4e38 lies just inside the float range. A search that assumes some path always beats
    // its initial best could end up with no path at all.
    for (const double odd : {nan, inf, -inf, 0.0, -3.4e38}) {
        const Row oddRow = {odd, odd, odd, odd};
        // Each pass puts the odd value in one place: the start row, all transitions, or the
        // emissions of 中. The row for 国 holds it for begin and end in every pass.
        for (int which = 0; which < 3; ++which) {
            const MandarinJiebaHmm hmm(MandarinJiebaHmmTables(
                which == 0 ? oddRow : kStart,
                which == 1 ? std::array<Row, 4>{oddRow, oddRow, oddRow, oddRow} : kTrans,
                {{"中", which == 2 ? oddRow : Row{-1, -2, -3, -4}}, {"国", {odd, -1, odd, -2}}}));
            std::string joined;
            for (const auto& word : hmm.segment(text)) {
                // An empty word would go unnoticed in the joined text, so it is checked by itself.
                EXPECT_FALSE(word.empty());
                joined += word;
            }
            // The cuts are left open here; what must hold is that the words joined in order give
            // back the text, with nothing lost, repeated or moved.
            EXPECT_EQ(joined, text) << odd << " in table " << which;
        }
    }
}

}  // namespace
