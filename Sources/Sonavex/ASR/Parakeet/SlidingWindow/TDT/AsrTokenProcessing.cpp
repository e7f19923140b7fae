/*
 * Turns the parallel lists of a decode into timed tokens with text, and its token confidences into
 * one score. Timing pairs the lists by index, sorts by frame, then converts frames to seconds with
 * the emission delay taken off. The delay comes from the environment; no state is kept between
 * calls.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrTokenProcessing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/System/Environment.h"
#include "Platform/Text/NumberParsing.h"
#include "Sonavex/Shared/ASRConstants.h"
#include "Sonavex/Shared/TokenText.h"

namespace sonavex {

namespace {

constexpr int defaultEmissionDelayFrames = 1;
constexpr double oneFrameSeconds = ASRConstants::secondsPerEncoderFrame;
constexpr double shortestTokenSeconds = 0.001;

// Keeps the values of one token together so that sorting by frame cannot separate them. A duration
// of 0 means none was given.
struct TimedToken {
    int tokenId;
    int frame;
    float confidence;
    int duration;
};

// An id missing from the vocabulary still gets a text, for example "token_42", so its timing is
// not lost.
std::string tokenText(const TokenVocabulary& vocabulary, int tokenId) {
    const auto piece = token_text::pieceOf(vocabulary, tokenId);
    return token_text::withWordMarksAsSpaces(piece ? std::string(*piece)
                                                   : "token_" + std::to_string(tokenId));
}

// The subtraction is done in 64 bits because the delay may be as low as the smallest int. With a
// delay of 1, frame 0 gives -1 and is held at 0 seconds, and frame 10 gives 9 frames.
double startSeconds(int frame, int emissionDelay) {
    const std::int64_t delayed = std::int64_t{frame} - emissionDelay;
    return static_cast<double>(std::max<std::int64_t>(delayed, 0)) * oneFrameSeconds;
}

}  // namespace

int AsrTokenProcessing::emissionDelayFrames() {
    const auto value = platform::system::environmentValue("TDT_EMISSION_DELAY_FRAMES");
    const auto parsed =
        value ? platform::text::wholeNumberAllowingPlus<std::int64_t>(*value) : std::nullopt;
    if (!parsed) {
        return defaultEmissionDelayFrames;
    }
    // Parsed as 64 bits first, so 5000000000 is clamped to 2147483647 instead of being rejected as
    // unparsable.
    return static_cast<int>(std::clamp<std::int64_t>(*parsed, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

float AsrTokenProcessing::calculateConfidence(const AppLogger& logger, int tokenCount, bool isEmpty,
                                              std::span<const float> tokenConfidences) {
    // Tested before the sizes, so an empty transcript causes no warning.
    if (isEmpty) {
        return ASRConstants::minConfidence;
    }
    // Past this check tokenCount equals the list's size and is above zero, which the division
    // below needs.
    if (tokenConfidences.empty() ||
        tokenConfidences.size() != static_cast<std::size_t>(std::max(tokenCount, 0))) {
        logger.warning("Expected token confidences but got none - this should not happen");
        return 0.5f;
    }
    float sum = 0;
    for (const float confidence : tokenConfidences) {
        sum += confidence;
    }
    const float mean = sum / static_cast<float>(tokenCount);
    // NaN needs its own test: comparisons with it are false, so std::min and std::max would both
    // hand it on.
    const float capped = std::isnan(mean) ? ASRConstants::maxConfidence
                                          : std::min(mean, ASRConstants::maxConfidence);
    return std::max(capped, ASRConstants::minConfidence);
}

std::vector<TokenTiming> AsrTokenProcessing::createTokenTimings(
    const TokenVocabulary& vocabulary, std::span<const int> tokenIds,
    std::span<const int> timestamps, std::span<const float> confidences,
    std::span<const int> tokenDurations) {
    const std::size_t count = tokenIds.size();
    if (count == 0 || timestamps.size() != count || confidences.size() != count) {
        return {};
    }
    const bool hasDurations = !tokenDurations.empty();
    // Tokens beyond the end of a shorter duration list are dropped.
    const std::size_t paired = hasDurations ? std::min(count, tokenDurations.size()) : count;
    std::vector<TimedToken> tokens;
    tokens.reserve(paired);
    for (std::size_t i = 0; i < paired; ++i) {
        tokens.push_back(
            {tokenIds[i], timestamps[i], confidences[i], hasDurations ? tokenDurations[i] : 0});
    }
    // Stable, so tokens on the same frame keep the order in which they were given.
    std::stable_sort(
        tokens.begin(), tokens.end(),
        [](const TimedToken& lhs, const TimedToken& rhs) { return lhs.frame < rhs.frame; });

    // Read once per call, so all tokens of one result shift by the same amount.
    const int emissionDelay = emissionDelayFrames();
    std::vector<TokenTiming> timings;
    timings.reserve(tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const TimedToken& token = tokens[i];
        const double start = startSeconds(token.frame, emissionDelay);
        double end = 0;
        // At 0.08 s a frame and a delay of 1, a token at frame 10 starts at 0.72 s; a duration of
        // 3 ends it at 0.96 s. Without a duration, a next token at frame 15 ends it at 1.12 s, and
        // one on the same frame at 0.80 s.
        if (hasDurations && token.duration > 0) {
            end = start + std::max(token.duration * oneFrameSeconds, oneFrameSeconds);
        } else if (i + 1 < tokens.size()) {
            end =
                std::max(startSeconds(tokens[i + 1].frame, emissionDelay), start + oneFrameSeconds);
        } else {
            end = start + oneFrameSeconds;
        }
        end = std::max(end, start + shortestTokenSeconds);
        timings.push_back(
            {tokenText(vocabulary, token.tokenId), token.tokenId, start, end, token.confidence});
    }
    return timings;
}

}  // namespace sonavex
