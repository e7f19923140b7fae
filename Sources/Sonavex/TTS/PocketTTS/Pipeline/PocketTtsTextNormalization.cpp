/*
 * Brings text into the form the model is given and works out how much of the cache it may use.
 * precleanedText evens out quotes and spacing, and normalizeText builds on it with sentence form,
 * padding and the number of frames to run after the end of speech. The estimates turn word counts
 * into frames, which ChunkBudget adds to the voice's position and the token count to decide
 * whether a chunk fits.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextNormalization.h"

#include <algorithm>
#include <cmath>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextSpacing.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsConstants.h"

namespace sonavex::PocketTtsSynthesizer {

namespace {

// One frame covers 80 ms of audio; both frame estimates below convert seconds with this rate.
constexpr double framesPerSecond = 12.5;
constexpr std::string_view shortTextPadding = "        ";

// What "\s" matches: tab, line feed, form feed, carriage return and every separator.
bool isRegexSpace(char32_t scalar) {
    return scalar == U'\t' || scalar == U'\n' || scalar == U'\f' || scalar == U'\r' ||
           platform::text::isSeparator(scalar);
}

// Replaces one scalar by one scalar. Curly quotes become straight for every language, guillemets
// and no-break spaces only for French.
char32_t plainForm(char32_t scalar, PocketTtsLanguage language) {
    switch (scalar) {
        case U'\u2018':
        case U'\u2019':
            return U'\'';
        case U'\u201C':
        case U'\u201D':
            return U'"';
        default:
            break;
    }
    if (language == PocketTtsLanguage::french24L) {
        if (scalar == U'\u00AB' || scalar == U'\u00BB') {
            return U'"';
        }
        if (scalar == U'\u00A0' || scalar == U'\u202F') {
            return U' ';
        }
    }
    return scalar;
}

bool isOneOf(std::string_view character, std::initializer_list<std::string_view> set) {
    return std::ranges::find(set, character) != set.end();
}

// Drops trailing commas, semicolons and colons, capitalizes a leading letter and adds a full stop
// unless the text ends in one of the three sentence marks: "hello, world," becomes "Hello,
// world.". Text made only of dropped marks comes back empty, without a full stop.
std::string sentenceForm(const std::string& cleaned) {
    std::size_t kept = 0;
    {
        const CharacterViews characters(cleaned);
        kept = characters.size();
        while (kept > 0 && isOneOf(characters[kept - 1], {",", ";", ":"})) {
            --kept;
        }
        // Turns kept from a count of characters into a count of bytes, which substr needs.
        kept = characters.between(0, kept).size();
    }
    std::string text = trimmedOfSpaces(std::string_view(cleaned).substr(0, kept));
    if (text.empty()) {
        return text;
    }
    const CharacterViews characters(text);
    // This copy and endsSentence are taken before text is reassigned, because characters was built
    // over the old text.
    const std::string first(characters[0]);
    const bool endsSentence = isOneOf(characters[characters.size() - 1], {".", "!", "?"});
    if (platform::text::isLetter(platform::text::unicodeScalars(first).front())) {
        // The remainder is cut by the size of the original character, so an uppercase form of
        // another byte length neither loses nor repeats text.
        text = platform::text::uppercased(first) + text.substr(first.size());
    }
    if (!endsSentence) {
        text += '.';
    }
    return text;
}

}  // namespace

std::string precleanedText(std::string_view text, PocketTtsLanguage language) {
    const std::u32string scalars = platform::text::unicodeScalars(text);
    const std::u32string_view trimmed =
        platform::text::trimmingScalars(scalars, platform::text::isWhiteSpace);
    std::u32string cleaned;
    cleaned.reserve(trimmed.size());
    for (const char32_t scalar : trimmed) {
        // Mapping comes before the space test, so a replaced no-break space collapses with the
        // spaces around it. Any run of spaces, tabs and line breaks ends up as a single space.
        const char32_t plain = plainForm(scalar, language);
        if (!isRegexSpace(plain)) {
            cleaned += plain;
        } else if (cleaned.empty() || cleaned.back() != U' ') {
            cleaned += U' ';
        }
    }
    return platform::text::utf8(cleaned);
}

NormalizedText normalizeText(std::string_view text, bool isMidSentence,
                             PocketTtsLanguage language) {
    std::string normalized = precleanedText(text, language);
    // A continuation gets no capital, full stop or padding, however short it is.
    if (isMidSentence) {
        return {std::move(normalized), PocketTtsConstants::longTextExtraFrames};
    }
    normalized = sentenceForm(normalized);
    const auto words = static_cast<std::int64_t>(spaceSeparatedWords(normalized).size());
    if (words < PocketTtsConstants::shortTextWordThreshold) {
        // The padding goes on last, since precleanedText would trim it away.
        return {std::string(shortTextPadding) + normalized, PocketTtsConstants::shortTextPadFrames};
    }
    return {std::move(normalized), PocketTtsConstants::longTextExtraFrames};
}

// Allows half a second per word plus two seconds, rounded up: ten words give (5 + 2) * 12.5 =
// 87.5, so 88 frames. Empty text still counts as 25.
std::int64_t estimateRequiredCacheFrames(std::string_view text) {
    std::int64_t words = 0;
    bool inWord = false;
    const CharacterViews characters(text);
    for (std::size_t index = 0; index < characters.size(); ++index) {
        const bool space =
            platform::text::isWhiteSpace(platform::text::unicodeScalars(characters[index]).front());
        // Counts a word at its first character only, so repeated spaces and the leading padding
        // add nothing.
        words += !space && !inWord ? 1 : 0;
        inWord = !space;
    }
    const double frames = std::ceil((static_cast<double>(words) * 0.5 + 2.0) * framesPerSecond);
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(frames));
}

// Allows a full second per word plus two, rounded down: three words give 62.5, so 62 frames. This
// is the more generous estimate, meant as a limit on generation rather than for the cache budget.
std::int64_t estimateMaxFrames(std::string_view text) {
    const auto words = static_cast<double>(spaceSeparatedWords(text).size());
    return static_cast<std::int64_t>((words + 2.0) * framesPerSecond);
}

std::int64_t effectiveMaxTokensPerChunk(std::int64_t requested, std::int64_t voiceCachePosition) {
    constexpr std::int64_t cacheLength = PocketTtsConstants::kvCacheMaxLen;
    if (requested < 1) {
        throw PocketTTSError::processingFailed(
            "PocketTTS maxTokensPerChunk must be greater than zero");
    }
    if (voiceCachePosition < 0) {
        throw PocketTTSError::processingFailed("PocketTTS voice cache position cannot be negative");
    }
    // The last accepted position, cacheLength - 2, leaves exactly one token below, so the result
    // is never less than 1.
    if (voiceCachePosition > cacheLength - 2) {
        throw PocketTTSError::processingFailed(
            "PocketTTS voice conditioning uses " + std::to_string(voiceCachePosition) + " of " +
            std::to_string(cacheLength) + " cache positions, leaving too little " +
            "room for generation");
    }
    return std::min(cacheLength - 1 - voiceCachePosition, requested);
}

std::int64_t voiceCachePosition(const PocketTtsVoiceData& voice) {
    if (!voice.cacheSnapshot) {
        // A prompt takes one position more than its frames, for the row placed before the voice:
        // 125 frames end at 126. No prompt takes none.
        return voice.promptLength <= 0 ? 0 : voice.promptLength + 1;
    }
    const auto& layers = voice.cacheSnapshot->layers;
    if (layers.empty()) {
        return voice.cacheSnapshot->cacheSeqLen;
    }
    // Layers may report different offsets; the furthest one counts, so the remaining room is not
    // overestimated.
    return std::ranges::max(layers, {}, &PocketTtsVoiceCacheSnapshot::LayerCache::offset).offset;
}

// Tests the normalized form, as that is what gets embedded. With a voice at 126, ten words (88
// frames) and 20 tokens need 126 + 88 + 20 = 234 positions; without a voice only maxTokens
// applies.
bool ChunkBudget::admits(std::string_view candidate, bool isMidSentence) const {
    const std::string normalized = normalizeText(candidate, isMidSentence, language).text;
    // With a voice, the frames alone may leave no room whatever the tokens; then a long
    // candidate is refused without being tokenized.
    const std::int64_t voiceAndFrames =
        voiceCachePosition ? *voiceCachePosition + estimateRequiredCacheFrames(normalized) : 0;
    if (voiceAndFrames > PocketTtsConstants::kvCacheMaxLen) {
        return false;
    }
    const std::int64_t tokens = tokenCount(normalized);
    return tokens <= maxTokens &&
           (!voiceCachePosition || voiceAndFrames + tokens <= PocketTtsConstants::kvCacheMaxLen);
}

// Counts the text exactly as given; a caller that wants the normalized count must normalize first.
std::int64_t ChunkBudget::tokenCount(std::string_view text) const {
    return static_cast<std::int64_t>(tokenizer.encode(text).size());
}

}  // namespace sonavex::PocketTtsSynthesizer
