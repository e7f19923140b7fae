// The probe of dual-decode arbitration: how many tokens each layout found in its first
// chunks, how sure the decoder was of them and how far layouts A and C agree, and which
// layout that makes the better choice for the rest of the recording.

#include <cstdlib>
#include <limits>
#include <string>

#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/DualDecodeProbe.h"

namespace sonavex {

namespace {

// C must find this many more tokens than A, agree with this share of A's tokens and stay
// this close to A's mean confidence.
constexpr float leastRatioForC = 1.15f;
constexpr float leastAgreementForC = 0.75f;
constexpr float confidenceReachForC = 0.03f;
// B finding fewer than this share of A's tokens has lost speech.
constexpr float ratioBelowWhichBLosesSpeech = 0.6f;
// B may find at most this share of A's tokens, with a mean confidence above A's by more than
// the margin: fewer, surer tokens.
constexpr float greatestRatioForB = 0.9f;
constexpr float confidenceMarginForB = 0.001f;

struct Tally {
    std::int64_t count = 0;
    float confidenceSum = 0;

    explicit Tally(const std::vector<std::vector<ChunkToken>>& lists) {
        for (const auto& list : lists) {
            count += static_cast<std::int64_t>(list.size());
            for (const ChunkToken& token : list) {
                confidenceSum += token.confidence;
            }
        }
    }

    float meanConfidence() const {
        return count == 0 ? -std::numeric_limits<float>::infinity()
                          : confidenceSum / static_cast<float>(count);
    }
};

std::int64_t agreeingTokens(const std::vector<std::vector<ChunkToken>>& probeA,
                            const std::vector<std::vector<ChunkToken>>& probeC,
                            std::int64_t toleranceFrames) {
    std::int64_t agreeing = 0;
    for (std::size_t step = 0; step < probeA.size() && step < probeC.size(); ++step) {
        for (const ChunkToken& token : probeA[step]) {
            for (const ChunkToken& candidate : probeC[step]) {
                if (candidate.token == token.token &&
                    std::llabs(std::int64_t{candidate.timestamp} - token.timestamp) <=
                        toleranceFrames) {
                    ++agreeing;
                    break;
                }
            }
        }
    }
    return agreeing;
}

}  // namespace

DualDecodeProbe DualDecodeProbe::measure(const std::vector<std::vector<ChunkToken>>& probeA,
                                         const std::vector<std::vector<ChunkToken>>& probeB,
                                         const std::vector<std::vector<ChunkToken>>& probeC,
                                         std::int64_t toleranceFrames) {
    const Tally a(probeA);
    const Tally b(probeB);
    const Tally c(probeC);
    DualDecodeProbe probe{
        .tokensA = a.count,
        .tokensB = b.count,
        .tokensC = c.count,
        .confidenceA = a.meanConfidence(),
        .confidenceB = b.meanConfidence(),
        .confidenceC = c.meanConfidence(),
    };
    if (a.count >= 1) {
        const auto countA = static_cast<float>(a.count);
        probe.ratioB = static_cast<float>(b.count) / countA;
        probe.ratioC = static_cast<float>(c.count) / countA;
        probe.agreementC =
            static_cast<float>(agreeingTokens(probeA, probeC, toleranceFrames)) / countA;
    }
    return probe;
}

DualDecodeLayout DualDecodeProbe::chosenLayout() const {
    if (tokensA >= 1 && ratioC >= leastRatioForC && agreementC >= leastAgreementForC &&
        confidenceA - confidenceReachForC <= confidenceC &&
        confidenceC <= confidenceA + confidenceReachForC) {
        return DualDecodeLayout::c;
    }
    if (tokensA >= 1 && ratioB < ratioBelowWhichBLosesSpeech) {
        return DualDecodeLayout::a;
    }
    if (ratioB <= greatestRatioForB && confidenceA + confidenceMarginForB < confidenceB) {
        return DualDecodeLayout::b;
    }
    return DualDecodeLayout::a;
}

std::string DualDecodeProbe::description(DualDecodeLayout chosen) const {
    using platform::text::shortestDecimal;
    return "[dual-decode probe] A=(n=" + std::to_string(tokensA) +
           ", conf=" + shortestDecimal(confidenceA) + ") B=(n=" + std::to_string(tokensB) +
           ", conf=" + shortestDecimal(confidenceB) + ") C=(n=" + std::to_string(tokensC) +
           ", conf=" + shortestDecimal(confidenceC) + ") B/A=" + shortestDecimal(ratioB) +
           " C/A=" + shortestDecimal(ratioC) + " C-agree=" + shortestDecimal(agreementC) + " -> " +
           static_cast<char>(chosen);
}

}  // namespace sonavex
