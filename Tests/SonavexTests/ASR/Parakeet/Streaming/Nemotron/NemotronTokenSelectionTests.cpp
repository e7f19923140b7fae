// The multilingual transducer's token choice on hand-made logits: the plain argmax, the bias
// winning only when strictly better, NaNs never chosen, outputs of any layout read alike, and
// the trace line of a changed choice as standard error receives it.

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronTokenSelection.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/DSP/Float16.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/System/Environment.h"
#include "Sonavex/Shared/ASRError.h"
#include "TestSupport/TemporaryDirectory.h"
#include "TestSupport/WordMark.h"

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using sonavex::CustomVocabularyTerm;
using sonavex::NemotronBiasTrace;
using sonavex::NemotronMultilingualTokenizer;
using sonavex::NemotronVocabularyBias;
using sonavex::selectToken;

using testsupport::wordMark;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr std::int64_t blank = 5;

// Ids 0 "▁ku" and 1 "▁kube" begin "kubectl"; 2 "ctl" continues it; 9 "▁ku" lies beyond the
// six logits of these tests; 3 and 4 are other words; 5 is the blank.
const std::map<std::int64_t, std::string> pieces = {
    {0, wordMark + "ku"}, {1, wordMark + "kube"}, {2, "ctl"},
    {3, wordMark + "x"},  {4, wordMark + "yes"},  {9, wordMark + "ku"}};

std::unique_ptr<NemotronVocabularyBias> kubectlBias() {
    return NemotronVocabularyBias::make({CustomVocabularyTerm("kubectl")}, pieces, 4.5f);
}

TEST(NemotronTokenSelection, WithoutABiasThePlainArgmaxWinsAndNaNsNever) {
    struct Case {
        std::vector<float> logits;
        std::int64_t expected;
    };
    const Case cases[] = {
        {{0, 1, 7, 3, 7, 2}, 2},
        {{nan, 1, nan, 3, nan}, 3},
        {{nan, -infinity, -infinity}, 1},
        {{-infinity, -infinity}, 0},
        {{nan, nan}, 0},
        {{-1, -1, -0.5f}, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(selectToken(c.logits, nullptr, {}), c.expected);
    }
    // An empty candidate list changes nothing either.
    EXPECT_EQ(selectToken(std::vector<float>{0, 1, 9}, nullptr, {}), 2);
    EXPECT_THROW(selectToken(std::vector<float>{}, nullptr, {}), sonavex::ASRError);
}

TEST(NemotronTokenSelection, ACandidateWinsOnlyWhenItsBoostedLogitIsStrictlyGreater) {
    struct Case {
        const char* name;
        std::vector<float> logits;
        std::int64_t expected;
    };
    const Case cases[] = {
        // ▁ku at 0.25 + 4.5 beats the blank's 3.5.
        {"flip", {0.25f, -9, -9, -9, -9, 3.5f}, 0},
        // -1 + 4.5 only equals 3.5: the plain choice stays.
        {"tie with plain", {-1, -9, -9, -9, -9, 3.5f}, blank},
        // The plain choice is a candidate too: ▁kube's own 5 + 4.5 beats ▁ku's 4 + 4.5.
        {"plain rescored", {4, 5, -9, -9, -9, 0}, 1},
        // Two candidates equally scored: the first in the list stays.
        {"candidate tie", {1, 1, -9, -9, -9, 2}, 0},
        // "ctl" is no candidate at a fresh start, however close.
        {"not a candidate", {-9, -9, 3.4f, -9, -9, 3.5f}, blank},
        // A NaN candidate never wins.
        {"nan candidate", {nan, -9, -9, -9, -9, 0}, blank},
    };
    for (const auto& c : cases) {
        auto bias = kubectlBias();
        ASSERT_NE(bias, nullptr);
        EXPECT_EQ(selectToken(c.logits, bias.get(), {}), c.expected) << c.name;
    }
    // After ▁kube, "ctl" continues the term.
    auto bias = kubectlBias();
    bias->observe(1);
    EXPECT_EQ(selectToken(std::vector<float>{-9, -9, 3.4f, -9, -9, 3.5f}, bias.get(), {}), 2);
}

TEST(NemotronTokenSelection, CandidatesBeyondTheLogitsAreSkipped) {
    const std::map<std::int64_t, std::string> farPieces = {{9, wordMark + "kube"}};
    auto bias = NemotronVocabularyBias::make({CustomVocabularyTerm("kubectl")}, farPieces, 4.5f);
    ASSERT_NE(bias, nullptr);
    ASSERT_EQ(bias->candidates().size(), 1u);
    EXPECT_EQ(selectToken(std::vector<float>{0, 1, 2, 3, 4, 5}, bias.get(), {}), blank);
}

class NemotronBiasTraceTest : public ::testing::Test {
  protected:
    NemotronMultilingualTokenizer tokenizer() {
        std::string json = "{";
        for (const auto& [id, piece] : pieces) {
            json +=
                (json.size() > 1 ? ", \"" : "\"") + std::to_string(id) + "\": \"" + piece + "\"";
        }
        return NemotronMultilingualTokenizer(folder.write("tokenizer.json", json + "}"), {});
    }

    // What one choice writes to standard error.
    std::string traced(const std::vector<float>& logits, const NemotronBiasTrace& trace,
                       std::int64_t expected) {
        auto bias = kubectlBias();
        testing::internal::CaptureStderr();
        const auto chosen = selectToken(logits, bias.get(), trace);
        const std::string written = testing::internal::GetCapturedStderr();
        EXPECT_EQ(chosen, expected);
        return written;
    }

    testsupport::TemporaryDirectory folder;
};

TEST_F(NemotronBiasTraceTest, AFlipIsOneLineWithTheRawLogits) {
    const auto names = tokenizer();
    const NemotronBiasTrace on{true, blank, &names};
    EXPECT_EQ(traced({0.25f, -9, -9, -9, -9, 3.5f}, on, 0),
              "bias-flip: '<blank>'(3.5) -> '" + wordMark + "ku'(0.25)\n");
    // A plain choice that is no blank is named by its piece; floats keep a fraction part.
    EXPECT_EQ(traced({9, -9, -9, -9, 12, -9}, on, 0),
              "bias-flip: '" + wordMark + "yes'(12.0) -> '" + wordMark + "ku'(9.0)\n");
    // Without a tokenizer every name but the blank is "?".
    EXPECT_EQ(traced({9, -9, -9, 12, -9, -9}, {true, blank, nullptr}, 0),
              "bias-flip: '?'(12.0) -> '?'(9.0)\n");
    // No flip, or the trace off: nothing.
    EXPECT_EQ(traced({-9, -9, -9, -9, -9, 3.5f}, on, blank), "");
    EXPECT_EQ(traced({0.25f, -9, -9, -9, -9, 3.5f}, {false, blank, &names}, 0), "");
}

TEST(NemotronTokenSelectionOutput, StridedAndHalfPrecisionLogitsChooseAsContiguousOnes) {
    const std::vector<float> values = {0.25f, -9, -9, 7, -9, 3.5f};
    auto contiguous = MLMultiArray::make({1, 1, 6}, MLMultiArrayDataType::float32);
    // [1, 2, 3] with a gap after each row of three.
    std::vector<float> padded(16, 100.0f);
    auto strided =
        MLMultiArray::wrapping(padded.data(), {1, 2, 3}, MLMultiArrayDataType::float32, {8, 4, 1});
    auto half = MLMultiArray::make({6}, MLMultiArrayDataType::float16);
    for (std::int64_t i = 0; i < 6; ++i) {
        contiguous->setValue(i, values[static_cast<std::size_t>(i)]);
        strided->setValue(i, values[static_cast<std::size_t>(i)]);
        half->data<platform::dsp::HalfBits>()[i] =
            platform::dsp::floatToHalf(values[static_cast<std::size_t>(i)]);
    }
    std::vector<float> scratch;
    for (const auto& array : {contiguous, strided, half}) {
        const sonavex::FloatOutput logits(array, "logits");
        EXPECT_EQ(selectToken(logits, nullptr, {}, scratch), 3);
        // ▁ku's 0.25 + 4.5 beats 3.5 but not 7; ▁kube's -9 + 9 would not either.
        auto bias = kubectlBias();
        EXPECT_EQ(selectToken(logits, bias.get(), {}, scratch), 3);
    }
    auto integers = MLMultiArray::make({6}, MLMultiArrayDataType::int32);
    try {
        selectToken(sonavex::FloatOutput(integers, "logits"), nullptr, {}, scratch);
        FAIL() << "int32 logits were read";
    } catch (const sonavex::ASRError& error) {
        EXPECT_NE(std::string(error.what()).find("logits"), std::string::npos) << error.what();
    }
    auto empty = MLMultiArray::make({1, 0, 6}, MLMultiArrayDataType::float32);
    EXPECT_THROW(selectToken(sonavex::FloatOutput(empty, "logits"), nullptr, {}, scratch),
                 sonavex::ASRError);
}

TEST(NemotronBiasLogSwitch, OnlyUnsetEmptyZeroAndFalseKeepTheTraceOff) {
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, false}, {"", false},      {"0", false},     {"false", false},
        {"FALSE", false},      {"FaLsE", false}, {"no", true},     {"1", true},
        {"true", true},        {"00", true},     {" false", true}, {"off", true},
    };
    for (const auto& [value, enabled] : cases) {
        EXPECT_EQ(sonavex::biasLogEnabled(value), enabled) << value.value_or("(unset)");
    }
}

TEST(NemotronBiasLogSwitch, TheProcessReadsItsSwitchOnce) {
    platform::system::setEnvironmentValue("SONAVEX_BIAS_LOG", "no");
    EXPECT_TRUE(sonavex::nemotronBiasLogEnabled());
    platform::system::setEnvironmentValue("SONAVEX_BIAS_LOG", "0");
    EXPECT_TRUE(sonavex::nemotronBiasLogEnabled());
    platform::system::setEnvironmentValue("SONAVEX_BIAS_LOG", std::nullopt);
}

}  // namespace
