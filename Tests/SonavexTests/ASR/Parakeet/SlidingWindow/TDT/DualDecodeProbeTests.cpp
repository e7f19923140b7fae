// The probe of dual-decode arbitration: its statistics, its choice and its log line.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/DualDecodeProbe.h"

using sonavex::ChunkToken;
using sonavex::DualDecodeLayout;
using sonavex::DualDecodeProbe;

namespace {

// The mean confidence of a layout without tokens. Minus infinity loses to every finite confidence
// and still compares equal to itself, so tests can check it exactly.
constexpr float none = -std::numeric_limits<float>::infinity();

using Lists = std::vector<std::vector<ChunkToken>>;

// The default confidence matters where a test leaves it out: C's expected mean of 0.9 in the
// per-step test comes from it.
ChunkToken at(int token, int frame, float confidence = 0.9f) {
    return {token, frame, confidence, 1};
}

// Fills in the statistics directly, without `measure`, so that a case can sit exactly on a
// threshold. `tokensA` must not be zero, since both ratios divide by it. Without arguments for C,
// its ratio and agreement are 0 and its confidence minus infinity, which keeps it from being
// chosen.
DualDecodeProbe probe(std::int64_t tokensA, float confidenceA, std::int64_t tokensB,
                      float confidenceB, std::int64_t tokensC = 0, float confidenceC = none,
                      float agreementC = 0) {
    // Converted before dividing, as integer division would turn 80 / 100 into 0 instead of 0.8.
    const auto countA = static_cast<float>(tokensA);
    return {
        .tokensA = tokensA,
        .tokensB = tokensB,
        .tokensC = tokensC,
        .confidenceA = confidenceA,
        .confidenceB = confidenceB,
        .confidenceC = confidenceC,
        .ratioB = static_cast<float>(tokensB) / countA,
        .ratioC = static_cast<float>(tokensC) / countA,
        .agreementC = agreementC,
    };
}

}  // namespace

TEST(DualDecodeProbeTest, ChoosesByTokenCountsAgreementAndConfidence) {
    struct Case {
        const char* name;
        DualDecodeProbe probe;
        DualDecodeLayout chosen;
    };
    // Rows come in pairs around a limit. For C, a ratio of 1.15 passes and 1.14 fails, and an
    // agreement of 0.75 passes and 0.74 fails. For B, ratios of 0.6 and 0.9 pass while 0.5 and
    // 0.95 fail. Rows that reject C give B a ratio of 1.0, so that B cannot win in its place.
    const Case cases[] = {
        {"fewer, surer tokens in B", probe(100, 0.90f, 80, 0.95f), DualDecodeLayout::b},
        {"C also qualifies and is tested first", probe(100, 0.90f, 80, 0.95f, 120, 0.91f, 0.8f),
         DualDecodeLayout::c},
        {"C at the edges of its conditions", probe(100, 0.90f, 100, 0.90f, 115, 0.92f, 0.75f),
         DualDecodeLayout::c},
        {"C agreeing too little", probe(100, 0.90f, 100, 0.90f, 120, 0.90f, 0.74f),
         DualDecodeLayout::a},
        {"C too few", probe(100, 0.90f, 100, 0.90f, 114, 0.90f, 0.9f), DualDecodeLayout::a},
        {"C less sure", probe(100, 0.90f, 100, 0.90f, 120, 0.86f, 0.9f), DualDecodeLayout::a},
        {"C surer by too much", probe(100, 0.90f, 100, 0.90f, 120, 0.94f, 0.9f),
         DualDecodeLayout::a},
        {"B has lost speech", probe(100, 0.90f, 50, 0.99f), DualDecodeLayout::a},
        {"B nearly as many", probe(100, 0.90f, 95, 0.99f), DualDecodeLayout::a},
        {"B not surer by the margin", probe(100, 0.90f, 80, 0.9005f), DualDecodeLayout::a},
        {"B at the edge of its ratio", probe(100, 0.90f, 90, 0.95f), DualDecodeLayout::b},
        {"B at the lower edge of its ratio", probe(100, 0.90f, 60, 0.95f), DualDecodeLayout::b},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.probe.chosenLayout(), c.chosen) << c.name;
    }
}

TEST(DualDecodeProbeTest, AProbeInWhichAFoundNothingChoosesA) {
    const auto empty = DualDecodeProbe::measure({{}}, {{at(5, 10, 0.99f)}},
                                                {{at(5, 10), at(6, 11), at(7, 12)}}, 12);
    EXPECT_EQ(empty.tokensA, 0);
    EXPECT_EQ(empty.confidenceA, none);
    // With no tokens in A there is nothing to divide by, so the ratios are set to 1.0, a value at
    // which neither B nor C qualifies, however sure B is.
    EXPECT_EQ(empty.ratioB, 1.0f);
    EXPECT_EQ(empty.ratioC, 1.0f);
    EXPECT_EQ(empty.agreementC, 1.0f);
    EXPECT_EQ(empty.chosenLayout(), DualDecodeLayout::a);
}

TEST(DualDecodeProbeTest, MeasuresTokensConfidenceAndAgreementPerProbeStep) {
    const Lists a = {{at(5, 100, 0.8f), at(6, 110, 0.6f)}, {at(7, 300, 1.0f), at(7, 320, 1.0f)}};
    const Lists b = {{at(5, 100, 0.5f)}, {}};
    // Step 1: token 5 twelve frames away agrees, token 6 thirteen frames away does not. Step
    // 2: one C token agrees with both of A's; its token 6 would agree with step 1's, but a
    // token of another step never counts.
    const Lists c = {{at(5, 112), at(6, 123)}, {at(7, 310), at(6, 110)}};

    const auto measured = DualDecodeProbe::measure(a, b, c, 12);

    EXPECT_EQ(measured.tokensA, 4);
    EXPECT_EQ(measured.tokensB, 1);
    EXPECT_EQ(measured.tokensC, 4);
    // (0.8 + 0.6 + 1.0 + 1.0) / 4.
    EXPECT_FLOAT_EQ(measured.confidenceA, 0.85f);
    EXPECT_FLOAT_EQ(measured.confidenceB, 0.5f);
    EXPECT_FLOAT_EQ(measured.confidenceC, 0.9f);
    EXPECT_FLOAT_EQ(measured.ratioB, 0.25f);
    EXPECT_FLOAT_EQ(measured.ratioC, 1.0f);
    // The share of A's tokens that C confirms: 3 of 4. Counted over C's tokens it would be 2 of 4.
    EXPECT_FLOAT_EQ(measured.agreementC, 0.75f);
}

TEST(DualDecodeProbeTest, DescribesTheProbeOnOneLine) {
    const auto empty = DualDecodeProbe::measure({}, {}, {}, 12);
    EXPECT_EQ(empty.description(DualDecodeLayout::a),
              "[dual-decode probe] A=(n=0, conf=-inf) B=(n=0, conf=-inf) C=(n=0, conf=-inf) "
              "B/A=1.0 C/A=1.0 C-agree=1.0 -> A");

    // These confidences and their means are exact in binary, so the text shows no rounding noise.
    const auto measured =
        DualDecodeProbe::measure({{at(5, 1, 0.5f), at(6, 2, 1.0f)}}, {{at(5, 1, 0.875f)}},
                                 {{at(5, 1, 0.5f), at(6, 2, 1.0f), at(7, 3, 0.75f)}}, 12);
    // The layout printed is the argument, not a fresh choice: a B ratio of 0.5 loses in the table
    // above, yet the line ends in B.
    EXPECT_EQ(measured.description(DualDecodeLayout::b),
              "[dual-decode probe] A=(n=2, conf=0.75) B=(n=1, conf=0.875) C=(n=3, conf=0.75) "
              "B/A=0.5 C/A=1.5 C-agree=1.0 -> B");
}
