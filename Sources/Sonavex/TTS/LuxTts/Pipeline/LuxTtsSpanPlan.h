#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsContinuation.h"
#include "Sonavex/TTS/LuxTts/Tokenizer/LuxTtsTokenizer.h"

// How the LuxTTS manager lays text ids out over passes: whole in one pass when the fixed shapes
// hold it at the prompt's pace, else in balanced spans that continue each other's voice, and how
// many pauses each span may show beyond its punctuation. Pure functions; callable from any
// thread.
namespace sonavex::LuxTtsSpanPlan {

struct PunctuationIds {
    // The ids of ",", ".", ";", ":", "!", "?" and "-" that the vocabulary holds.
    LuxTtsContinuation::TokenIdSet pause;
    // Those and the id of " ".
    LuxTtsContinuation::TokenIdSet boundary;
};

PunctuationIds punctuationIds(const LuxTtsTokenizer& tokenizer);

// (k + 0.5) ÷ n for k = 0 … n − 1: n pauses the caller allows, spread evenly; none for n < 1.
std::vector<double> evenPausePositions(std::int64_t allowance);

struct Spans {
    std::vector<std::vector<std::int64_t>> spans;
    // The most ids of one span when the text had to be split; 0 when it is one pass.
    std::int64_t maxSpanTokens = 0;
};

// One span of every text id when there are at most 102, the prompt's and the text's ids leave
// the pad slot free, and either the pass will refuse the prompt or speed itself (fewer than 128
// samples, no prompt ids, a speed not above 0) or the generated frames G = ⌈S ÷ Q × P ÷ speed⌉
// (in double, S the mel frames of the first 120,000 prompt samples) keep S + G ≤ 1024 and
// G ≤ 555. Otherwise the spans of LuxTtsContinuation::chunks at its maxSpanTokens, which must
// leave at least 8 ids at no more than 12 prompt frames per token: else LuxTtsError
// inputTooLong "prompt yields <rate, one decimal> mel frames per token (plausible ≤ 12) at
// speed <speed>, leaving spans of <f> tokens (minimum 8); trim prompt silence or check that
// the transcript matches the clip".
Spans plan(std::span<const std::int64_t> textIds, std::int64_t promptTokenCount,
           std::int64_t promptSamples, float speed,
           const LuxTtsContinuation::TokenIdSet& boundaryIds);

}  // namespace sonavex::LuxTtsSpanPlan
