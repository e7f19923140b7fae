// CTC output into text: the pieces of token ids, greedy decoding over rows and over arrays
// read through their strides, and the prefix beam search with and without a bigram model.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/ARPALanguageModel.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcBeamSearch.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcDecoding.h"
#include "Sonavex/Shared/ASRError.h"
#include "TestSupport/NonFiniteValues.h"
#include "TestSupport/TemporaryDirectory.h"

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using sonavex::ARPALanguageModel;
using sonavex::ASRError;
using sonavex::CtcBeam;
using sonavex::ctcBeamSearch;
using sonavex::ctcGreedyDecode;
using sonavex::CtcVocabulary;
using sonavex::decodeCtcTokenIds;
using sonavex::logAddExp;
using Rows = std::vector<std::vector<float>>;

namespace {

using testsupport::floatInfinity;
const std::string boundary = "\xE2\x96\x81";

// Rows of probabilities, as the natural logarithms the decoders read.
Rows logOf(const Rows& probabilities) {
    Rows rows = probabilities;
    for (auto& row : rows) {
        for (auto& value : row) {
            value = std::log(value);
        }
    }
    return rows;
}

// The ways an array of shape [1, T, V] can hold the rows.
enum class Layout {
    // Packed, row-major.
    contiguous,
    // Each row padded with three spare elements.
    paddedRows,
    // Class-major storage, [V, T] in memory, read through strides (1 per frame, T per class).
    classMajor,
};

std::shared_ptr<MLMultiArray> arrayOf(const Rows& rows, Layout layout) {
    const auto frames = static_cast<std::int64_t>(rows.size());
    const auto classes = static_cast<std::int64_t>(rows.empty() ? 0 : rows.front().size());
    std::int64_t frameStride = classes;
    std::int64_t classStride = 1;
    std::int64_t storage = frames * classes;
    if (layout == Layout::paddedRows) {
        frameStride = classes + 3;
        storage = frames * frameStride;
    } else if (layout == Layout::classMajor) {
        frameStride = 1;
        classStride = frames;
    }
    // Storage the array owns: whatever lies between the elements is garbage to be skipped.
    auto* data = new float[static_cast<std::size_t>(std::max<std::int64_t>(storage, 1))];
    std::fill(data, data + std::max<std::int64_t>(storage, 1), 1000.0f);
    for (std::int64_t t = 0; t < frames; ++t) {
        for (std::int64_t v = 0; v < classes; ++v) {
            data[t * frameStride + v * classStride] =
                rows[static_cast<std::size_t>(t)][static_cast<std::size_t>(v)];
        }
    }
    return MLMultiArray::wrapping(
        data, {1, frames, classes}, MLMultiArrayDataType::float32,
        {frames * classes, frameStride, classStride},
        [](void* storageData) { delete[] static_cast<float*>(storageData); });
}

// "a" and "b" with the blank after them.
const CtcVocabulary letters = {{0, "a"}, {1, "b"}};
constexpr int lettersBlank = 2;

// A frame whose most probable class is `best` (0.9), the others sharing the rest.
std::vector<float> peaked(int best, int classes) {
    std::vector<float> row(static_cast<std::size_t>(classes),
                           std::log(0.1f / static_cast<float>(classes - 1)));
    row[static_cast<std::size_t>(best)] = std::log(0.9f);
    return row;
}

}  // namespace

// --- Token ids to text ---

TEST(CtcTokenIdsTest, PiecesAreJoinedAndWordStartsBecomeSpaces) {
    const CtcVocabulary vocabulary = {
        {0, boundary + "hel"}, {1, "lo"}, {2, boundary + "world"}, {3, "\t!"}, {4, "\n"},
        {5, boundary}};
    const struct {
        std::vector<int> ids;
        const char* expected;
    } cases[] = {
        {{0, 1, 2}, "hello world"},
        // Ids without a piece leave no trace (a blank, a stray id).
        {{0, 99, 1, -1, 2}, "hello world"},
        // Repeats are not collapsed here.
        {{1, 1, 1}, "lololo"},
        // Spaces and tabs are trimmed at both ends, line breaks are not.
        {{5, 2, 5, 3}, "world \t!"},
        {{0, 1, 4}, "hello\n"},
        {{5, 5}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeCtcTokenIds(c.ids, vocabulary), c.expected);
    }
}

// --- Greedy decoding ---

TEST(CtcGreedyDecodeTest, RepeatsMergeUnlessABlankSeparatesThem) {
    // Arg-max a, a, blank, a, b, b gives a, a, b.
    Rows rows;
    for (const int best : {0, 0, 2, 0, 1, 1}) {
        rows.push_back(peaked(best, 3));
    }
    EXPECT_EQ(ctcGreedyDecode(rows, letters, lettersBlank), "aab");
    for (const auto layout : {Layout::contiguous, Layout::paddedRows, Layout::classMajor}) {
        SCOPED_TRACE(static_cast<int>(layout));
        EXPECT_EQ(ctcGreedyDecode(*arrayOf(rows, layout), letters, lettersBlank), "aab");
    }
}

TEST(CtcGreedyDecodeTest, BothFormsGiveTheSameTextOverAWordVocabulary) {
    const CtcVocabulary vocabulary = {{0, boundary + "the"}, {1, boundary + "ca"}, {2, "t"}};
    Rows rows;
    for (const int best : {3, 0, 0, 3, 1, 2, 2, 3}) {
        rows.push_back(peaked(best, 4));
    }
    EXPECT_EQ(ctcGreedyDecode(rows, vocabulary, 3), "the cat");
    EXPECT_EQ(ctcGreedyDecode(*arrayOf(rows, Layout::classMajor), vocabulary, 3), "the cat");
}

TEST(CtcGreedyDecodeTest, ATokenAboveTheBlankInOneFrameIsItsPieceWithoutTheMark) {
    const CtcVocabulary vocabulary = {{0, boundary + "hello"}};
    const Rows rows = {{-0.1f, -2.3f}};
    EXPECT_EQ(ctcGreedyDecode(rows, vocabulary, 1), "hello");
    EXPECT_EQ(ctcGreedyDecode(*arrayOf(rows, Layout::contiguous), vocabulary, 1), "hello");
}

TEST(CtcGreedyDecodeTest, EmptyRowsAreSkippedAndEqualMaximaGoToTheFirstClass) {
    // The empty row between two a's neither emits nor separates them.
    EXPECT_EQ(ctcGreedyDecode(Rows{peaked(0, 3), {}, peaked(0, 3)}, letters, lettersBlank), "a");
    // Equal values: the first wins, here "b" over the blank.
    EXPECT_EQ(ctcGreedyDecode(Rows{{-5.0f, -1.0f, -1.0f}}, letters, lettersBlank), "b");
    // A row with nothing above negative infinity gives class 0 in both forms.
    const Rows unheard = {{-floatInfinity, -floatInfinity, -floatInfinity}};
    EXPECT_EQ(ctcGreedyDecode(unheard, letters, lettersBlank), "a");
    EXPECT_EQ(ctcGreedyDecode(*arrayOf(unheard, Layout::contiguous), letters, lettersBlank), "a");
    EXPECT_EQ(ctcGreedyDecode(Rows{}, letters, lettersBlank), "");
}

TEST(CtcDecodingArraysTest, ArraysOfAnotherShapeOrTypeAreRefusedNotMisread) {
    const struct {
        const char* name;
        platform::ml::MLShape shape;
        MLMultiArrayDataType type;
    } cases[] = {
        {"rank 2", {3, 4}, MLMultiArrayDataType::float32},
        {"rank 4", {1, 3, 4, 1}, MLMultiArrayDataType::float32},
        {"a batch of two", {2, 3, 4}, MLMultiArrayDataType::float32},
        {"float16", {1, 3, 4}, MLMultiArrayDataType::float16},
        {"float64", {1, 3, 4}, MLMultiArrayDataType::float64},
        {"int32", {1, 3, 4}, MLMultiArrayDataType::int32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto array = MLMultiArray::make(c.shape, c.type);
        const auto refused = [&](auto&& decode) {
            try {
                decode();
                ADD_FAILURE() << "read an array it cannot read";
            } catch (const ASRError& error) {
                EXPECT_EQ(error.errorCase(), ASRError::Case::processingFailed);
                EXPECT_THAT(error.what(),
                            ::testing::HasSubstr("must be a [1, T, V] array of float32"));
            }
        };
        refused([&] { ctcGreedyDecode(*array, letters, lettersBlank); });
        refused([&] { ctcBeamSearch(*array, letters, nullptr, 4, 0.0f, 0.0f, lettersBlank, 3); });
    }
}

// --- Adding log-probabilities ---

TEST(LogAddExpTest, AddsProbabilitiesWithoutOverflowOrUnderflow) {
    EXPECT_EQ(logAddExp(-floatInfinity, 2.0f), 2.0f);
    EXPECT_EQ(logAddExp(2.0f, -floatInfinity), 2.0f);
    EXPECT_EQ(logAddExp(-floatInfinity, -floatInfinity), -floatInfinity);
    EXPECT_FLOAT_EQ(logAddExp(0.0f, 0.0f), std::log(2.0f));
    EXPECT_FLOAT_EQ(logAddExp(std::log(0.25f), std::log(0.5f)), std::log(0.75f));
    EXPECT_FLOAT_EQ(logAddExp(1000.0f, 1000.0f), 1000.0f + std::log(2.0f));
    EXPECT_FLOAT_EQ(logAddExp(-1000.0f, 0.0f), 0.0f);
    EXPECT_EQ(logAddExp(-3.0f, 5.0f), logAddExp(5.0f, -3.0f));
}

TEST(CtcBeamTest, TotalsAndLastToken) {
    const CtcBeam empty{{}, 0.0f, -floatInfinity, 0.0f, {}, std::nullopt};
    EXPECT_EQ(empty.totalAcoustic(), 0.0f);
    EXPECT_FALSE(empty.lastToken().has_value());
    const CtcBeam beam{{4, 7}, std::log(0.25f), std::log(0.5f), -1.5f, {"ca"}, "the"};
    EXPECT_FLOAT_EQ(beam.totalAcoustic(), std::log(0.75f));
    EXPECT_FLOAT_EQ(beam.total(), std::log(0.75f) - 1.5f);
    EXPECT_EQ(beam.lastToken(), 7);
}

// --- Beam search ---

TEST(CtcBeamSearchTest, OnPeakedFramesItAgreesWithGreedyDecoding) {
    const CtcVocabulary vocabulary = {{0, boundary + "the"}, {1, boundary + "ca"}, {2, "t"}};
    for (const auto& path : std::vector<std::vector<int>>{
             {3, 0, 0, 3, 1, 2, 2, 3}, {0, 1, 2, 3, 2}, {3, 3, 3}, {1, 3, 1, 2}}) {
        Rows rows;
        for (const int best : path) {
            rows.push_back(peaked(best, 4));
        }
        const std::string greedy = ctcGreedyDecode(rows, vocabulary, 3);
        EXPECT_EQ(ctcBeamSearch(rows, vocabulary, nullptr, 8, 0.0f, 0.0f, 3, 3), greedy);
        EXPECT_EQ(ctcBeamSearch(*arrayOf(rows, Layout::paddedRows), vocabulary, nullptr, 8, 0.0f,
                                0.0f, 3, 3),
                  greedy);
    }
}

TEST(CtcBeamSearchTest, SummingOverAlignmentsCanFavourAnotherText) {
    // Each frame: blank 0.6, "a" 0.4. The best single path is blank, blank (0.36), but "a" is
    // spelt by three paths: a a, a blank, blank a (0.16 + 0.24 + 0.24 = 0.64).
    const Rows rows = logOf({{0.4f, 0.0001f, 0.6f}, {0.4f, 0.0001f, 0.6f}});
    EXPECT_EQ(ctcGreedyDecode(rows, letters, lettersBlank), "");
    EXPECT_EQ(ctcBeamSearch(rows, letters, nullptr, 4, 0.0f, 0.0f, lettersBlank, 2), "a");
    // A beam of one keeps only the empty prefix after the first frame (0.6 against 0.4), and
    // the alignments of "a" through it are too few to win.
    EXPECT_EQ(ctcBeamSearch(rows, letters, nullptr, 1, 0.0f, 0.0f, lettersBlank, 2), "");
}

TEST(CtcBeamSearchTest, ARepeatNeedsABlankBetweenToBeSpeltTwice) {
    // a, blank, a: "aa"; a, a: "a".
    EXPECT_EQ(ctcBeamSearch(Rows{peaked(0, 3), peaked(2, 3), peaked(0, 3)}, letters, nullptr, 4,
                            0.0f, 0.0f, lettersBlank, 2),
              "aa");
    EXPECT_EQ(ctcBeamSearch(Rows{peaked(0, 3), peaked(0, 3)}, letters, nullptr, 4, 0.0f, 0.0f,
                            lettersBlank, 2),
              "a");
}

TEST(CtcBeamSearchTest, NothingToSearchGivesTheEmptyText) {
    const Rows rows = {peaked(0, 3), peaked(1, 3)};
    EXPECT_EQ(ctcBeamSearch(Rows{}, letters, nullptr, 4, 0.0f, 0.0f, lettersBlank, 2), "");
    EXPECT_EQ(
        ctcBeamSearch(Rows{{}, peaked(0, 3)}, letters, nullptr, 4, 0.0f, 0.0f, lettersBlank, 2),
        "");
    for (const int width : {0, -1, std::numeric_limits<int>::min()}) {
        EXPECT_EQ(ctcBeamSearch(rows, letters, nullptr, width, 0.0f, 0.0f, lettersBlank, 2), "");
    }
    for (const int candidates : {0, -3, std::numeric_limits<int>::min()}) {
        EXPECT_EQ(ctcBeamSearch(rows, letters, nullptr, 4, 0.0f, 0.0f, lettersBlank, candidates),
                  "");
    }
    // More candidates than classes are all the classes.
    EXPECT_EQ(ctcBeamSearch(rows, letters, nullptr, 4, 0.0f, 0.0f, lettersBlank, 1000), "ab");
}

TEST(CtcBeamSearchTest, ABlankIdOutsideTheFrameCountsAsNeverHeard) {
    // Without a blank, the three frames of "a", "a", "b" can only spell "ab".
    const Rows rows = {peaked(0, 2), peaked(0, 2), peaked(1, 2)};
    for (const int blank : {2, 99, -1}) {
        SCOPED_TRACE(blank);
        EXPECT_EQ(ctcBeamSearch(rows, letters, nullptr, 4, 0.0f, 0.0f, blank, 2), "ab");
    }
}

// A later frame shorter than the first was once read at the first frame's width, past its
// end. The classes it lacks are now never heard there.
TEST(CtcBeamSearchTest, AShorterLaterFrameIsNeverReadPastItsEnd) {
    const CtcVocabulary vocabulary = {{0, "a"}, {1, "b"}, {2, "c"}};
    // Four classes in the first frame (the blank last), two in the second: "c" and the blank
    // are not in it, so after "a" the search can only repeat "a" or add "b".
    const Rows rows = {logOf({{0.7f, 0.1f, 0.1f, 0.1f}}).front(), logOf({{0.2f, 0.8f}}).front()};
    EXPECT_EQ(ctcBeamSearch(rows, vocabulary, nullptr, 4, 0.0f, 0.0f, 3, 3), "ab");
    // A frame holding only the first class: everything else is unheard.
    const Rows shortest = {logOf({{0.1f, 0.1f, 0.7f, 0.1f}}).front(), {std::log(0.5f)}};
    EXPECT_EQ(ctcBeamSearch(shortest, vocabulary, nullptr, 4, 0.0f, 0.0f, 3, 3), "ca");
    // An empty later frame makes every beam impossible alike; the best of the frame before
    // stays first.
    EXPECT_EQ(ctcBeamSearch(Rows{peaked(0, 4), {}}, vocabulary, nullptr, 4, 0.0f, 0.0f, 3, 3), "a");
    // Longer frames are read at the first frame's width.
    const Rows longer = {logOf({{0.7f, 0.1f, 0.1f, 0.1f}}).front(),
                         logOf({{0.05f, 0.05f, 0.05f, 0.05f, 0.8f}}).front()};
    EXPECT_EQ(ctcBeamSearch(longer, vocabulary, nullptr, 4, 0.0f, 0.0f, 3, 3), "a");
}

TEST(CtcBeamSearchTest, ABigramModelChangesTheWordChosen) {
    // "▁the", then "▁ca" and a last piece the audio barely prefers as "p" over "t".
    const CtcVocabulary vocabulary = {
        {0, boundary + "the"}, {1, boundary + "ca"}, {2, "t"}, {3, "p"}};
    constexpr int blank = 4;
    const Rows rows = logOf({{0.9f, 0.025f, 0.025f, 0.025f, 0.025f},
                             {0.025f, 0.9f, 0.025f, 0.025f, 0.025f},
                             {0.01f, 0.01f, 0.45f, 0.52f, 0.01f}});
    EXPECT_EQ(ctcGreedyDecode(rows, vocabulary, blank), "the cap");
    EXPECT_EQ(ctcBeamSearch(rows, vocabulary, nullptr, 8, 1.0f, 0.0f, blank, 4), "the cap");

    testsupport::TemporaryDirectory directory;
    const auto file = directory.write("bigrams.arpa",
                                      "\\data\\\nngram 1=3\nngram 2=2\n\n"
                                      "\\1-grams:\n-1.0\tthe\t-0.2\n-2.0\tcat\n-2.0\tcap\n\n"
                                      "\\2-grams:\n-0.1\tthe\tcat\n-3.0\tthe\tcap\n\n\\end\\\n");
    const auto model = ARPALanguageModel::load(file);

    EXPECT_EQ(ctcBeamSearch(rows, vocabulary, &model, 8, 1.0f, 0.0f, blank, 4), "the cat");
    EXPECT_EQ(ctcBeamSearch(*arrayOf(rows, Layout::classMajor), vocabulary, &model, 8, 1.0f, 0.0f,
                            blank, 4),
              "the cat");
    // Weighed lightly enough, the model no longer outvotes the audio.
    EXPECT_EQ(ctcBeamSearch(rows, vocabulary, &model, 8, 0.01f, 0.0f, blank, 4), "the cap");
}

TEST(CtcBeamSearchTest, AWordBonusRewardsCompletedWords) {
    // "▁a" "b" or "▁a" "▁b": one word or two. The audio slightly prefers "b" without the mark;
    // a word bonus makes the second word worth it.
    const CtcVocabulary vocabulary = {{0, boundary + "a"}, {1, "b"}, {2, boundary + "b"}};
    const Rows rows = logOf({{0.9f, 0.04f, 0.04f, 0.02f}, {0.02f, 0.5f, 0.46f, 0.02f}});
    testsupport::TemporaryDirectory directory;
    const auto file =
        directory.write("unigrams.arpa", "\\1-grams:\n-1.0\ta\n-1.0\tb\n-1.0\tab\n\\end\\\n");
    const auto model = ARPALanguageModel::load(file);

    EXPECT_EQ(ctcBeamSearch(rows, vocabulary, &model, 8, 0.0f, 0.0f, 3, 3), "ab");
    EXPECT_EQ(ctcBeamSearch(rows, vocabulary, &model, 8, 0.0f, 1.0f, 3, 3), "a b");
}
