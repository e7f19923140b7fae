// The classifier's byte encoding of the context and the options.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sonavex/Decision/Selvane/SelvaneError.h"
#include "Sonavex/Decision/Selvane/SelvaneInput.h"
#include "TestSupport/Failures.h"

using sonavex::SelvaneError;
using sonavex::SelvaneInput;

namespace {

// Two options are the fewest that encode accepts, which keeps the option side valid while a test
// varies the context.
const std::vector<std::string> yesNo = {"yes", "no"};

// How many leading positions hold bytes.
template <typename Values>
std::size_t filled(const Values& values, std::size_t from, std::size_t count) {
    std::size_t used = 0;
    while (used < count && values[from + used] != 0) {
        ++used;
    }
    return used;
}

// Runs the encoding for its failure alone and hands back the SelvaneError, so that tests can
// compare it by value.
SelvaneError encodingFailure(std::string_view context, const std::vector<std::string>& options) {
    return testsupport::failureOf<SelvaneError>([&] { SelvaneInput::encode(context, options); });
}

}  // namespace

TEST(SelvaneInputTest, BytesAreStoredPlusOneWithZerosAfterThem) {
    const auto input = SelvaneInput::encode("abc", yesNo);

    // 'a' is byte 97 and is stored as 98; the zero in the fourth slot is where padding starts.
    EXPECT_THAT(std::vector<int>(input.contextIds.begin(), input.contextIds.begin() + 4),
                ::testing::ElementsAre(98, 99, 100, 0));
    EXPECT_EQ(filled(input.contextIds, 0, 224), 3u);
    EXPECT_THAT(std::vector<int>(input.optionIds.begin(), input.optionIds.begin() + 4),
                ::testing::ElementsAre('y' + 1, 'e' + 1, 's' + 1, 0));
    // Options lie one after another in rows of 96 slots, so the second option starts at slot 96
    // however short the first one is.
    EXPECT_THAT(std::vector<int>(input.optionIds.begin() + 96, input.optionIds.begin() + 99),
                ::testing::ElementsAre('n' + 1, 'o' + 1, 0));
    EXPECT_THAT(std::vector<int>(input.optionMask.begin(), input.optionMask.begin() + 3),
                ::testing::ElementsAre(1, 1, 0));
    // With two options given, 30 of the 32 mask slots remain zero.
    EXPECT_EQ(std::count(input.optionMask.begin(), input.optionMask.end(), 0), 30);
    EXPECT_FALSE(input.contextWasTruncated);
    EXPECT_TRUE(input.truncatedOptionIndices.empty());
}

TEST(SelvaneInputTest, TextsAreCutAtTheirByteLimits) {
    struct Case {
        const char* name;
        std::string text;
        bool truncated;
        std::size_t kept;
    };
    const std::string twoBytes = "\xC3\xA9";  // é
    // 112 characters of two bytes make exactly 224 bytes, the context limit, so one more character
    // must be reported as a cut.
    std::string halves;
    for (int i = 0; i < 112; ++i) {
        halves += twoBytes;
    }
    // The limit counts bytes, not characters: 223 letters and one two-byte character make 225
    // bytes, and the cut keeps the first byte of that character alone in the last slot.
    const std::vector<Case> contexts = {
        {"224 ASCII characters", std::string(224, 'a'), false, 224},
        {"225", std::string(225, 'a'), true, 224},
        {"112 two-byte characters", halves, false, 224},
        {"113 two-byte characters", halves + twoBytes, true, 224},
        {"a character cut in two", std::string(223, 'a') + twoBytes, true, 224},
        {"megabytes", std::string(4 << 20, 'x'), true, 224},
    };
    for (const auto& c : contexts) {
        SCOPED_TRACE(c.name);
        const auto input = SelvaneInput::encode(c.text, yesNo);
        EXPECT_EQ(input.contextWasTruncated, c.truncated);
        EXPECT_EQ(filled(input.contextIds, 0, 224), c.kept);
        // The cast matters where char is signed: byte 0xC3 would otherwise enter the sum as a
        // negative number instead of giving 196.
        EXPECT_EQ(input.contextIds[223], static_cast<unsigned char>(c.text[223]) + 1);
    }

    // Lengths on both sides of the 96-byte option limit: 97 and 1000 are cut and reported by
    // index, 96 fits exactly.
    const std::vector<std::string> options = {"short", std::string(97, 'o'), std::string(96, 'p'),
                                              std::string(1000, 'q')};
    const auto input = SelvaneInput::encode("context", options);
    EXPECT_THAT(input.truncatedOptionIndices, ::testing::ElementsAre(1, 3));
    EXPECT_EQ(filled(input.optionIds, 96, 96), 96u);
    EXPECT_EQ(filled(input.optionIds, 192, 96), 96u);
    // Slot 383 is the last one of the fourth row, filled because a long option is cut at the row's
    // end.
    EXPECT_EQ(input.optionIds[96 * 3 + 95], 'q' + 1);
}

TEST(SelvaneInputTest, BytesThatAreNotUTF8AreTakenAsTheyAre) {
    // The explicit length keeps the zero byte, which would otherwise end the string. Stored plus
    // one it becomes 1 and stays distinct from padding, while 0xFF becomes 256, so the ids need a
    // type wider than a byte.
    const std::string raw = std::string("\xFF\x80\x00z", 4);
    const auto input = SelvaneInput::encode(raw, {"\xFE", "ok"});

    EXPECT_THAT(std::vector<int>(input.contextIds.begin(), input.contextIds.begin() + 5),
                ::testing::ElementsAre(256, 129, 1, 'z' + 1, 0));
    EXPECT_EQ(input.optionIds[0], 255);
}

TEST(SelvaneInputTest, BadContextsAndOptionsAreRefusedInOrder) {
    std::vector<std::string> thirtyThree(33, "x");
    std::vector<std::string> thirtyTwo(32, "x");
    // Two empty options, at 3 and 4, show that the first one is the one reported.
    std::vector<std::string> withEmpty = {"a", "b", "c", "", ""};

    // Both arguments are wrong here, and the context error wins; the option count is looked at
    // only after it.
    EXPECT_EQ(encodingFailure("", {}), SelvaneError::emptyContext());
    EXPECT_EQ(encodingFailure("", {"a"}), SelvaneError::emptyContext());
    EXPECT_EQ(encodingFailure("context", {"a"}), SelvaneError::invalidOptionCount(1));
    EXPECT_EQ(encodingFailure("context", thirtyThree), SelvaneError::invalidOptionCount(33));
    EXPECT_EQ(encodingFailure("context", withEmpty), SelvaneError::emptyOption(3));
    EXPECT_NO_THROW(SelvaneInput::encode("context", thirtyTwo));

    EXPECT_STREQ(SelvaneError::invalidOptionCount(1).what(),
                 "SEL-VANE requires 2\u201332 options; received 1.");
    EXPECT_STREQ(SelvaneError::emptyOption(3).what(), "SEL-VANE option 3 is empty.");
    EXPECT_STREQ(SelvaneError::emptyContext().what(), "SEL-VANE requires a nonempty context.");
    EXPECT_STREQ(SelvaneError::invalidModel("x").what(), "Invalid SEL-VANE model: x");
    EXPECT_STREQ(SelvaneError::invalidOutput("y").what(), "Invalid SEL-VANE output: y");
    // The index takes part in equality. Without that, the comparisons above could not tell which
    // option was refused.
    EXPECT_NE(SelvaneError::emptyOption(3), SelvaneError::emptyOption(2));
}
