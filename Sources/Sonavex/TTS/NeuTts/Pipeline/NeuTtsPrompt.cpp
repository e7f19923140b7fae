/*
 * Lays out the token prompt of the NeuTTS language model and turns speech token ids back into
 * codec codes. decodeSpeakerReference reads a voice's text and codes from JSON; buildIds frames
 * that text and the new text with special tokens and appends the codes as speech tokens;
 * extractCodes goes the other way. Both directions rest on one rule: code c has the id of
 * "<|speech_0|>" plus c. Nothing here keeps state, and bad input ends in SpeakerReferenceError or
 * PromptError.
 */
#include "Sonavex/TTS/NeuTts/Pipeline/NeuTtsPrompt.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "Platform/Coding/JSON.h"
#include "Platform/Text/Normalization.h"
#include "Sonavex/TTS/NeuTts/NeuTtsConstants.h"

namespace sonavex::NeuTtsPrompt {

namespace {

using platform::json::Value;

constexpr std::string_view speechZeroToken = "<|speech_0|>";

template <std::size_t Count>
std::string joinedNames(const std::array<std::string_view, Count>& names) {
    std::string joined;
    for (const std::string_view name : names) {
        if (!joined.empty())
            joined += ", ";
        joined += name;
    }
    return joined;
}

// The search resumes after the inserted text, so a replacement is never itself replaced. `find`
// must not be empty: it would match at every position and the loop would go on inserting.
void replaceEvery(std::string& text, std::string_view find, std::string_view replacement) {
    for (std::size_t at = text.find(find); at != std::string::npos;
         at = text.find(find, at + replacement.size()))
        text.replace(at, find.size(), replacement);
}

std::int32_t specialId(const NeuTtsBpeTokenizer& tokenizer, std::string_view token) {
    if (const auto id = tokenizer.tokenId(token))
        return *id;
    throw PromptError::missingSpecialToken(std::string(token));
}

// The id of "<|speech_0|>", refused when the speech tokens above it would pass 2^31 - 1.
std::int32_t speechZeroId(const NeuTtsBpeTokenizer& tokenizer) {
    const std::int32_t base = specialId(tokenizer, speechZeroToken);
    // The subtraction stands on the limit's side so that the test itself cannot overflow. The
    // highest base that passes is 2147483647 − 65535 = 2147418112.
    if (base > std::numeric_limits<std::int32_t>::max() - (NeuTtsConstants::codebookSize - 1))
        throw PromptError::missingSpecialToken(std::string(speechZeroToken));
    return base;
}

// Only a to z change, whatever the locale: 'a' is 97 and becomes 65, 'A'. Bytes of multi-byte
// UTF-8 characters pass through untouched.
std::string upperCasedAscii(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return result;
}

// The upper bound is written out in the message, so it has to be changed together with
// codebookSize.
std::string outOfRangeCode(std::size_t index, const std::string& value) {
    return "code " + std::to_string(index) + " (" + value + ") is not an integer from 0 to 65535";
}

void append(std::vector<std::int32_t>& ids, const std::vector<std::int32_t>& more) {
    ids.insert(ids.end(), more.begin(), more.end());
}

}  // namespace

SpeakerReferenceError::SpeakerReferenceError(const std::string& source, const std::string& reason)
    : std::runtime_error("Speaker reference " + source + " is invalid: " + reason) {}

// Parser errors are rethrown as SpeakerReferenceError, so a caller has one type to catch for a bad
// document. Members other than "codes" and "text" are ignored, and an empty code array or text is
// accepted.
SpeakerReference decodeSpeakerReference(std::string_view json, const std::string& source) {
    Value root;
    try {
        root = Value::parse(json);
    } catch (const platform::json::Error& error) {
        throw SpeakerReferenceError(source, error.what());
    }
    if (!root.is_object())
        throw SpeakerReferenceError(source, "not a JSON object");
    const auto codes = root.find("codes");
    if (codes == root.end() || !codes->is_array())
        throw SpeakerReferenceError(source, "\"codes\" is not an array");
    const auto text = root.find("text");
    if (text == root.end() || !text->is_string())
        throw SpeakerReferenceError(source, "\"text\" is not a string");
    SpeakerReference reference;
    reference.text = text->get<std::string>();
    reference.codes.reserve(codes->size());
    for (std::size_t i = 0; i < codes->size(); ++i) {
        const Value& code = (*codes)[i];
        // Unsigned and signed numbers are each compared in their own type. 0 and 65535 pass; −1,
        // 65536 and values that are not integers are refused, with their index in the message.
        const bool inRange = (code.is_number_unsigned() &&
                              code.get<std::uint64_t>() <
                                  static_cast<std::uint64_t>(NeuTtsConstants::codebookSize)) ||
                             (code.is_number_integer() && code.get<std::int64_t>() >= 0 &&
                              code.get<std::int64_t>() < NeuTtsConstants::codebookSize);
        if (!inRange)
            throw SpeakerReferenceError(source, outOfRangeCode(i, code.dump()));
        reference.codes.push_back(static_cast<std::int32_t>(code.get<std::int64_t>()));
    }
    return reference;
}

// The subject carries the offending name or token, while count and limit are given by
// promptTooLong alone, which leaves the subject empty.
PromptError::PromptError(Case errorCase, const std::string& description, std::string subject,
                         std::int64_t count, std::int64_t limit)
    : std::runtime_error(description),
      case_(errorCase),
      subject_(std::move(subject)),
      count_(count),
      limit_(limit) {}

PromptError PromptError::unknownSpeaker(const std::string& name) {
    return {Case::unknownSpeaker,
            "Unknown speaker '" + name + "'. Available: " + joinedNames(NeuTtsConstants::speakers),
            name};
}

PromptError PromptError::unknownEmotion(const std::string& name) {
    return {Case::unknownEmotion,
            "Unknown emotion '" + name + "'. Available: " + joinedNames(NeuTtsConstants::emotions),
            name};
}

PromptError PromptError::missingSpecialToken(const std::string& token) {
    return {Case::missingSpecialToken,
            "Special token " + token + " missing from tokenizer vocabulary", token};
}

PromptError PromptError::promptTooLong(std::int64_t count, std::int64_t limit) {
    return {Case::promptTooLong,
            "Prompt is " + std::to_string(count) + " tokens; prefill window is " +
                std::to_string(limit) + ". Use shorter text.",
            {},
            count,
            limit};
}

// Compatibility composition leaves curly quotes as they are, so they are mapped to the straight
// ones by hand first.
std::string normalizedText(std::string_view text) {
    std::string result(text);
    replaceEvery(result, "\u2018", "'");
    replaceEvery(result, "\u2019", "'");
    replaceEvery(result, "\u201C", "\"");
    replaceEvery(result, "\u201D", "\"");
    return platform::text::compatibilityComposition(result);
}

// The order of the ids is: text start, the emotion token unless neutral, the text ids, text end,
// generation start, then one id per reference code. With the neutral emotion, 10 text ids and 200
// codes make 1 + 10 + 2 + 200 = 213 ids.
std::vector<std::int32_t> buildIds(const NeuTtsBpeTokenizer& tokenizer, std::string_view text,
                                   const SpeakerReference& reference, std::string_view emotion) {
    const auto& emotions = NeuTtsConstants::emotions;
    if (std::find(emotions.begin(), emotions.end(), emotion) == emotions.end())
        throw PromptError::unknownEmotion(std::string(emotion));
    const std::string referenceText = normalizedText(reference.text);
    const std::string newText = normalizedText(text);

    std::vector<std::int32_t> ids{specialId(tokenizer, "<|TEXT_PROMPT_START|>")};
    // Neutral has no token of its own, and both texts are encoded as one string joined by a space.
    // The other emotions encode the texts apart and without that space, so the same words can give
    // different ids in the two branches.
    if (emotion == "neutral") {
        append(ids, tokenizer.encode(referenceText + " " + newText));
    } else {
        // The name was checked against the list above, so only known emotions get here: "happy"
        // looks up "<|HAPPY|>".
        ids.push_back(specialId(tokenizer, "<|" + upperCasedAscii(emotion) + "|>"));
        append(ids, tokenizer.encode(referenceText));
        append(ids, tokenizer.encode(newText));
    }
    ids.push_back(specialId(tokenizer, "<|TEXT_PROMPT_END|>"));
    ids.push_back(specialId(tokenizer, "<|SPEECH_GENERATION_START|>"));
    const std::int32_t speechZero = speechZeroId(tokenizer);
    for (std::size_t i = 0; i < reference.codes.size(); ++i) {
        const std::int32_t code = reference.codes[i];
        // A reference need not come from decodeSpeakerReference, so its codes are checked again. A
        // code outside the range would land on the id of some other token, or overflow the sum.
        if (code < 0 || code >= NeuTtsConstants::codebookSize)
            throw SpeakerReferenceError("given to the prompt",
                                        outOfRangeCode(i, std::to_string(code)));
        ids.push_back(speechZero + code);
    }
    // The whole prompt counts, reference codes included, so a longer voice sample leaves less room
    // for text. 768 ids pass and 769 are refused; nothing is cut to fit.
    if (ids.size() > static_cast<std::size_t>(NeuTtsConstants::prefillLength))
        throw PromptError::promptTooLong(static_cast<std::int64_t>(ids.size()),
                                         NeuTtsConstants::prefillLength);
    return ids;
}

// Ids that are not speech tokens are dropped without notice and the rest keep their order, so the
// result may be empty. With a base of 1000, id 1007 gives code 7, while 999 and 66536 fall
// outside.
std::vector<std::int32_t> extractCodes(const NeuTtsBpeTokenizer& tokenizer,
                                       std::span<const std::int32_t> ids) {
    const std::int64_t base = specialId(tokenizer, speechZeroToken);
    std::vector<std::int32_t> codes;
    for (const std::int32_t id : ids) {
        // The difference is taken in 64 bits because two 32-bit ids far apart could overflow it.
        const std::int64_t code = std::int64_t{id} - base;
        if (code >= 0 && code < NeuTtsConstants::codebookSize)
            codes.push_back(static_cast<std::int32_t>(code));
    }
    return codes;
}

}  // namespace sonavex::NeuTtsPrompt
