#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/Streaming/FloatOutput.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualTokenizer.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronVocabularyBias.h"

namespace sonavex {

// The multilingual streaming transducer's token choice over one joint step's logits: the plain
// argmax, unless the vocabulary bias offers a token whose logit plus boost beats it. Each
// change the bias makes can be traced, one line straight to standard error, for tuning boosts
// ("SONAVEX_BIAS_LOG").

// Whether a value of "SONAVEX_BIAS_LOG" turns the trace on: any value but none, the empty text,
// "0" and "false" in any case ("no" turns it on).
bool biasLogEnabled(const std::optional<std::string>& value);

// The process's switch: "SONAVEX_BIAS_LOG" read once, at the first call, from any thread.
bool nemotronBiasLogEnabled();

// What the trace needs to name the tokens of a changed choice. The default traces nothing.
struct NemotronBiasTrace {
    bool enabled = false;
    // Named "<blank>" when it is the plain choice.
    std::int64_t blankId = 0;
    // Names the other tokens by their raw pieces; without one, or for an id it lacks, "?".
    const NemotronMultilingualTokenizer* tokenizer = nullptr;
};

// When the trace is on, writes "bias-flip: '<plain>'(<logit>) -> '<picked>'(<logit>)" and a
// line feed to standard error in one write, the raw logits in the shortest decimal form that
// reads back as the same float. A failed write is ignored.
void traceBiasFlip(const NemotronBiasTrace& trace, std::int64_t plain, std::int64_t picked,
                   float plainLogit, float pickedLogit);

// The bias step of the token choice over `count` logits that `logitAt` reads by index: from the
// plain choice scored `plainScore`, each candidate below the count in list order whose logit
// plus boost is strictly greater than the best score so far takes over. A changed choice is
// traced with both raw logits.
template <typename LogitAt>
std::int64_t applyVocabularyBias(std::int64_t plain, float plainScore, std::uint64_t count,
                                 const LogitAt& logitAt, NemotronVocabularyBias& bias,
                                 const NemotronBiasTrace& trace) {
    float best = plainScore;
    std::int64_t pick = plain;
    for (const auto& candidate : bias.candidates()) {
        // One unsigned comparison also skips negative ids.
        if (static_cast<std::uint64_t>(candidate.tokenId) >= count) {
            continue;
        }
        const float score = logitAt(candidate.tokenId) + candidate.boost;
        if (best < score) {
            best = score;
            pick = candidate.tokenId;
        }
    }
    if (pick != plain) {
        traceBiasFlip(trace, plain, pick, plainScore, logitAt(pick));
    }
    return pick;
}

// The chosen token: the position of the largest logit (the lowest on ties; a NaN never wins,
// so logits of nothing but NaN give 0); then, with a bias, each candidate below the logit count
// in list order whose logit plus boost is strictly greater than the best score so far, starting
// from the plain choice's raw logit. A changed choice is traced. Throws ASRError
// processingFailed for empty logits.
std::int64_t selectToken(std::span<const float> logits, NemotronVocabularyBias* bias,
                         const NemotronBiasTrace& trace);

// The same over a joint's "logits" output of any shape, every element in logical order.
// Contiguous float32 logits are read in place; strided or float16 ones are gathered into
// `scratch`, which the caller keeps to reuse its storage.
std::int64_t selectToken(const FloatOutput& logits, NemotronVocabularyBias* bias,
                         const NemotronBiasTrace& trace, std::vector<float>& scratch);

}  // namespace sonavex
