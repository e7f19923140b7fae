/*
 * Records a decoded token in the chunk's working state and in the stream's running results. emit
 * does the whole update and leaves timing and bias to appendTokenTiming, while tokenizerPiece
 * supplies the text from which a language tag names the stream's language. The lists only grow
 * here, so a caller that wants to undo a chunk must remember their earlier lengths.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronTokenEmission.h"

#include <utility>

namespace sonavex {

namespace {

// Seconds of one encoder frame.
constexpr double frameSeconds = 0.08;

}  // namespace

NemotronTokenEmission::NemotronTokenEmission(NemotronEmittedTokens& stream,
                                             NemotronVocabularyBias* bias,
                                             const NemotronMultilingualTokenizer& tokenizer,
                                             std::int64_t absoluteFrameBase)
    : stream_(stream), bias_(bias), tokenizer_(tokenizer), absoluteFrameBase_(absoluteFrameBase) {}

void NemotronTokenEmission::emit(std::int64_t token, std::int64_t frameInChunk,
                                 std::shared_ptr<platform::ml::MLMultiArray> hOut,
                                 std::shared_ptr<platform::ml::MLMultiArray> cOut,
                                 NemotronDecoderWorkingState& state) {
    state.newTokens.push_back(token);
    stream_.accumulatedTokenIds.push_back(token);
    appendTokenTiming(token, frameInChunk);
    // From here the token and the state that came with it are paired as input for the next
    // prediction, so they must change together.
    state.currentH = std::move(hOut);
    state.currentC = std::move(cOut);
    // Decoders only emit ids they could feed back: 32-bit by the models' contracts.
    state.currentToken = static_cast<std::int32_t>(token);
    // A tag without a piece leaves the language unset, so a later tag can still name it.
    if (tokenizer_.langTagTokenIds().contains(token) && !stream_.firstDetectedLanguage) {
        if (const auto piece = tokenizerPiece(token, tokenizer_)) {
            stream_.firstDetectedLanguage =
                NemotronMultilingualTokenizer::stripAngleBrackets(*piece);
        }
    }
}

void NemotronTokenEmission::appendTokenTiming(std::int64_t token, std::int64_t frameInChunk) {
    // Comes before the tag check so that the bias follows the full token sequence, tags included.
    if (bias_) {
        bias_->observe(token);
    }
    if (tokenizer_.langTagTokenIds().contains(token)) {
        return;
    }
    // A base of 100 and frame 5 in the chunk give 105 × 0.08 = 8.4 s, ending at 8.48 s.
    const double start = static_cast<double>(absoluteFrameBase_ + frameInChunk) * frameSeconds;
    stream_.accumulatedTokenTimings.push_back({
        .token = tokenizer_.rawToken(token).value_or(""),
        .tokenId = static_cast<int>(token),
        .startTime = start,
        .endTime = start + frameSeconds,
        .confidence = 1.0f,
    });
}

std::optional<std::string> tokenizerPiece(std::int64_t tokenId,
                                          const NemotronMultilingualTokenizer& tokenizer) {
    const std::int64_t ids[] = {tokenId};
    auto decoded = tokenizer.decode(ids);
    // Tested before the text, so that a tag is rendered as a tag whatever text came with it.
    if (decoded.detectedLanguage) {
        return "<" + *decoded.detectedLanguage + ">";
    }
    if (decoded.text.empty()) {
        return std::nullopt;
    }
    return std::move(decoded.text);
}

}  // namespace sonavex
