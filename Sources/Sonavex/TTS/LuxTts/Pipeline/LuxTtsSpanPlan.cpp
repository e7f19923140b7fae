/*
 * Decides whether text ids go through the model in one pass or several. plan first tests the whole
 * text against the token, frame and vocoder limits; only when that fails does it derive a span
 * size from the prompt's pace and cut the text at boundary ids. punctuationIds supplies those
 * boundaries from the vocabulary, and evenPausePositions spreads a pause allowance on its own.
 */
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsSpanPlan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/TTS/LuxTts/LuxTtsConstants.h"
#include "Sonavex/TTS/LuxTts/LuxTtsError.h"
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsMelExtractor.h"

namespace sonavex::LuxTtsSpanPlan {

namespace {

namespace lux = LuxTtsConstants;

constexpr std::array<std::string_view, 7> luxTtsPauseTokens{",", ".", ";", ":", "!", "?", "-"};
// Below half a hop the mel extractor yields no frame, and the pass refuses the prompt.
constexpr std::int64_t luxTtsShortestPromptSamples = lux::hopLength / 2;

// A true result means "do not split", not that the pass will succeed.
bool luxTtsFitsOnePass(std::int64_t textTokens, std::int64_t promptTokens,
                       std::int64_t promptSamples, float speed) {
    // The extra 1 is the pad slot, whose embedding serves the frames left over after the tokens'
    // equal shares.
    if (textTokens > lux::continuationSpanTokens ||
        textTokens + promptTokens + 1 > lux::maxTokens) {
        return false;
    }
    // Splitting cannot help these inputs, so they go on whole and the pass reports its own error.
    // The negated comparison also catches a NaN speed.
    if (promptSamples < luxTtsShortestPromptSamples || promptTokens == 0 || !(speed > 0.0f)) {
        return true;
    }
    const auto frames = static_cast<double>(LuxTtsMelExtractor::frameCount(
        std::min<std::int64_t>(promptSamples, lux::maxPromptSamples)));
    // In double, so that no speed near 0 wraps the estimate.
    const double generated = std::ceil(frames / static_cast<double>(promptTokens) *
                                       static_cast<double>(textTokens) / speed);
    return frames + generated <= lux::maxFrames && generated <= lux::vocoderBuckets.back();
}

}  // namespace

PunctuationIds punctuationIds(const LuxTtsTokenizer& tokenizer) {
    PunctuationIds ids;
    for (const std::string_view token : luxTtsPauseTokens) {
        // A mark absent from the vocabulary is skipped.
        if (const auto found = tokenizer.tokenToId().find(token);
            found != tokenizer.tokenToId().end()) {
            ids.pause.insert(found->second);
        }
    }
    ids.boundary = ids.pause;
    if (const auto space = tokenizer.tokenToId().find(std::string_view(" "));
        space != tokenizer.tokenToId().end()) {
        ids.boundary.insert(space->second);
    }
    return ids;
}

std::vector<double> evenPausePositions(std::int64_t allowance) {
    std::vector<double> positions;
    for (std::int64_t k = 0; k < allowance; ++k) {
        // An allowance of 2 gives 0.25 and 0.75, the middles of two equal parts.
        positions.push_back((static_cast<double>(k) + 0.5) / static_cast<double>(allowance));
    }
    return positions;
}

Spans plan(std::span<const std::int64_t> textIds, std::int64_t promptTokenCount,
           std::int64_t promptSamples, float speed,
           const LuxTtsContinuation::TokenIdSet& boundaryIds) {
    const auto textTokens = static_cast<std::int64_t>(textIds.size());
    if (luxTtsFitsOnePass(textTokens, promptTokenCount, promptSamples, speed)) {
        return {{std::vector<std::int64_t>(textIds.begin(), textIds.end())}, 0};
    }
    // Capped as in the pass, which conditions on no more than this much of the prompt.
    const std::int64_t promptFrames = LuxTtsMelExtractor::frameCount(
        std::min<std::int64_t>(promptSamples, lux::maxPromptSamples));
    const std::int64_t maxTokens =
        LuxTtsContinuation::maxSpanTokens(promptFrames, promptTokenCount, speed);
    // The floor of 1 avoids dividing by zero when a long text comes with no prompt ids.
    const double rate = static_cast<double>(promptFrames) /
                        static_cast<double>(std::max<std::int64_t>(promptTokenCount, 1));
    // A high rate means few ids fill the frame budget: 469 frames over 30 ids is about 15.6 per id
    // and is refused.
    if (!(rate <= lux::maxPromptFramesPerToken && maxTokens >= lux::minimumSpanTokens)) {
        throw LuxTtsError::inputTooLong(
            "prompt yields " + platform::text::fixedDecimal(rate, 1) + " mel frames per token " +
            "(plausible \u2264 " + std::to_string(static_cast<int>(lux::maxPromptFramesPerToken)) +
            ") at speed " + platform::text::shortestDecimal(speed) + ", leaving spans of " +
            std::to_string(maxTokens) + " tokens (minimum " +
            std::to_string(lux::minimumSpanTokens) +
            "); trim prompt silence or check that the transcript matches the clip");
    }
    return {LuxTtsContinuation::chunks(textIds, maxTokens, boundaryIds), maxTokens};
}

}  // namespace sonavex::LuxTtsSpanPlan
