#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/NeuTts/Tokenizer/NeuTtsBpeTokenizer.h"

namespace sonavex {

// The token layout the NeuTTS language model is prompted with, the speaker reference it embeds
// and the way back from generated speech tokens to codec codes. The layout, left to right:
// "<|TEXT_PROMPT_START|>", the emotion tag (none for "neutral"), the reference transcript's
// tokens then the new text's, "<|TEXT_PROMPT_END|>", "<|SPEECH_GENERATION_START|>", and the
// reference codes as speech tokens; the model continues with the new text's speech tokens and
// "<|SPEECH_GENERATION_END|>". The speech token of code c is the id of "<|speech_0|>" plus c.
namespace NeuTtsPrompt {

// A preset speaker's reference recording as codec codes (0 … 65535, 480 samples each at
// 24 kHz) with its transcript: the JSON object {"codes": [integers], "text": string}.
struct SpeakerReference {
    std::vector<std::int32_t> codes;
    std::string text;

    bool operator==(const SpeakerReference&) const = default;
};

// A speaker reference file that does not decode; `what()` names the file and the reason.
class SpeakerReferenceError : public std::runtime_error {
  public:
    // "Speaker reference " + source + " is invalid: " + reason.
    SpeakerReferenceError(const std::string& source, const std::string& reason);
};

// Decodes a speaker reference file's bytes; both keys are required and every code must be an
// integer from 0 to 65535. Throws SpeakerReferenceError naming `source` for anything else
// (not JSON, not an object, a key missing or of another kind, a code out of range).
SpeakerReference decodeSpeakerReference(std::string_view json, const std::string& source);

class PromptError : public std::runtime_error {
  public:
    enum class Case { unknownSpeaker, unknownEmotion, missingSpecialToken, promptTooLong };

    // "Unknown speaker '" + name + "'. Available: emily, paul, sophie, steven".
    static PromptError unknownSpeaker(const std::string& name);
    // "Unknown emotion '" + name + "'. Available: " + the seven emotions joined by ", ".
    static PromptError unknownEmotion(const std::string& name);
    // "Special token " + token + " missing from tokenizer vocabulary".
    static PromptError missingSpecialToken(const std::string& token);
    // "Prompt is " + count + " tokens; prefill window is " + limit + ". Use shorter text."
    static PromptError promptTooLong(std::int64_t count, std::int64_t limit);

    Case errorCase() const { return case_; }
    // The speaker, the emotion or the token text; empty for promptTooLong.
    const std::string& subject() const { return subject_; }
    std::int64_t count() const { return count_; }
    std::int64_t limit() const { return limit_; }

  private:
    PromptError(Case errorCase, const std::string& description, std::string subject,
                std::int64_t count = 0, std::int64_t limit = 0);

    Case case_;
    std::string subject_;
    std::int64_t count_;
    std::int64_t limit_;
};

// Curly single quotes to "'", curly double quotes to '"', then NFKC; nothing else changes.
std::string normalizedText(std::string_view text);

// The prompt ids of the layout above. The emotion must be one of NeuTtsConstants::emotions
// exactly (unknownEmotion, checked first). "neutral" encodes transcript + " " + text as one
// string; another emotion puts its tag ("<|" + upper-cased emotion + "|>") first and encodes
// the two apart. Special tokens are looked up among the added tokens, then the vocabulary
// (missingSpecialToken); "<|speech_0|>" is also refused when its id leaves no room for the
// 65,536 speech tokens below 2^31, and a reference code outside 0 … 65535 throws
// SpeakerReferenceError. More than 768 ids: promptTooLong (768 passes).
std::vector<std::int32_t> buildIds(const NeuTtsBpeTokenizer& tokenizer, std::string_view text,
                                   const SpeakerReference& reference, std::string_view emotion);

// The codes of the speech tokens among `ids`, in order: d = id − the id of "<|speech_0|>",
// kept when 0 ≤ d < 65536; every other id is dropped. missingSpecialToken when the tokenizer
// has no "<|speech_0|>".
std::vector<std::int32_t> extractCodes(const NeuTtsBpeTokenizer& tokenizer,
                                       std::span<const std::int32_t> ids);

}  // namespace NeuTtsPrompt

}  // namespace sonavex
