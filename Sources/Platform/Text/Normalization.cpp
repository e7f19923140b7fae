#include "Platform/Text/Normalization.h"

#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "Platform/System/PagePopulation.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/NormalizationLook.h"
#include "Platform/Text/StringTailSink.h"
#include "Platform/Text/UnicodeScalars.h"

namespace platform::text {

namespace {

// U+034F COMBINING GRAPHEME JOINER, a starter that changes nothing of how text reads, which the
// format sets after each 30 non-starters of a longer run.
constexpr std::string_view combiningGraphemeJoiner = "\u034F";

// The non-starters (combining class other than 0) a scalar's compatibility decomposition begins
// and ends with, and whether it holds nothing else.
struct NonStarters {
    int leading = 0;
    int trailing = 0;
    bool only = false;
};

NonStarters nonStartersOf(const icu::Normalizer2& decomposition, UChar32 scalar) {
    icu::UnicodeString decomposed;
    if (!decomposition.getDecomposition(scalar, decomposed)) {
        return decomposition.getCombiningClass(scalar) != 0 ? NonStarters{1, 1, true}
                                                            : NonStarters{};
    }
    NonStarters counted{.leading = 0, .trailing = 0, .only = true};
    for (int32_t index = 0; index < decomposed.length();) {
        const UChar32 part = decomposed.char32At(index);
        index += U16_LENGTH(part);
        if (decomposition.getCombiningClass(part) == 0) {
            counted.only = false;
            counted.trailing = 0;
            continue;
        }
        counted.leading += counted.only ? 1 : 0;
        ++counted.trailing;
    }
    return counted;
}

// Whether the three bytes at the offset are a kana or an ideograph, which Chinese and Japanese
// prose is mostly made of: starters that decompose to starters, told by their bytes without a
// lookup. The ideographs (and the hexagrams among them) of U+4000 to U+9FFF lead with 0xE4 to
// 0xE9; the kana of U+3040 to U+30FF with 0xE3 and 0x81 to 0x83, but for the two combining
// voicing marks U+3099 and U+309A.
bool isKanaOrIdeographAt(std::string_view text, std::size_t offset) {
    const auto byte = [&](std::size_t index) {
        return static_cast<unsigned char>(text[offset + index]);
    };
    if (offset + 3 > text.size()) {
        return false;
    }
    if (byte(0) >= 0xE4 && byte(0) <= 0xE9) {
        return true;
    }
    const bool voicingMark = byte(1) == 0x82 && (byte(2) == 0x99 || byte(2) == 0x9A);
    return byte(0) == 0xE3 && byte(1) >= 0x81 && byte(1) <= 0x83 && !voicingMark;
}

// The text in Unicode's Stream-Safe Text Format: a combining grapheme joiner after each 30
// non-starters in a row, counted in the compatibility decomposition as the format counts them.
// Normalising orders the marks of a run by their combining classes one by one, in time that grows
// with the square of the run: so bounded, a text of any length is normalised in time linear in
// its length. Normalising repairs the text before it comes here; still, every scalar is decoded
// within the text's bytes whatever they hold, and an ill-formed sequence is written as U+FFFD, as
// repairing writes it.
std::string streamSafe(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* decomposition = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("cannot normalise text: ") + u_errorName(status));
    }
    std::string safe;
    std::size_t copied = 0;
    // The non-starters in a row before the offset, when `counted`; else the scalar before the
    // offset starts with a starter, and the run is the non-starters it ends with, looked up only
    // when a non-starter follows, so that prose costs one lookup a scalar at most.
    int run = 0;
    bool counted = false;
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t offset = 0; offset < length;) {
        // The bytes below 0xCC, which start no scalar from U+0300 on, where the non-starters
        // are, are passed over eight at a time where none of eight is 0xCC or more, else one at
        // a time: ASCII and Latin prose costs a few operations a word.
        constexpr unsigned char firstNonStarterByte = 0xCC;
        if (static_cast<unsigned char>(text[offset]) < firstNonStarterByte) {
            std::uint64_t word = 0;
            if (offset + 8 <= length) {
                std::memcpy(&word, text.data() + offset, sizeof word);
            }
            constexpr std::uint64_t highBits = 0x8080808080808080;
            constexpr std::uint64_t lowBits = 0x7F7F7F7F7F7F7F7F;
            // A byte's high bit, and its low seven bits 0x4C or more: the byte is 0xCC or more.
            constexpr std::uint64_t toHighBitFrom4C = 0x3434343434343434;
            const bool eightBelow = offset + 8 <= length &&
                                    (((word & lowBits) + toHighBitFrom4C) & word & highBits) == 0;
            offset += eightBelow ? 8 : 1;
            counted = false;
            continue;
        }
        if (isKanaOrIdeographAt(text, static_cast<std::size_t>(offset))) {
            offset += 3;
            counted = false;
            continue;
        }
        const int32_t start = offset;
        UChar32 scalar = 0;
        U8_NEXT(text.data(), offset, length, scalar);
        if (scalar < 0) {
            safe.append(text, copied, static_cast<std::size_t>(start) - copied);
            safe += "\uFFFD";
            copied = static_cast<std::size_t>(offset);
            counted = false;
            continue;
        }
        if (decomposition->hasBoundaryBefore(scalar)) {
            counted = false;
            continue;
        }
        if (!counted && start > 0) {
            int32_t previousStart = start;
            UChar32 previous = 0;
            U8_PREV_OR_FFFD(text.data(), 0, previousStart, previous);
            run = nonStartersOf(*decomposition, previous).trailing;
        }
        const NonStarters nonStarters = nonStartersOf(*decomposition, scalar);
        if (run + nonStarters.leading > mostNonStartersInARow) {
            safe.append(text, copied, static_cast<std::size_t>(start) - copied);
            safe += combiningGraphemeJoiner;
            copied = static_cast<std::size_t>(start);
            run = 0;
        }
        run = nonStarters.only ? run + nonStarters.leading : nonStarters.trailing;
        counted = true;
    }
    safe.append(text, copied);
    return safe;
}

const icu::Normalizer2* normalizerOf(NormalizationForm form, UErrorCode& status) {
    switch (form) {
        case NormalizationForm::canonicalComposition:
            return icu::Normalizer2::getNFCInstance(status);
        case NormalizationForm::canonicalDecomposition:
            return icu::Normalizer2::getNFDInstance(status);
        case NormalizationForm::compatibilityComposition:
            return icu::Normalizer2::getNFKCInstance(status);
        case NormalizationForm::compatibilityDecomposition:
            break;
    }
    return icu::Normalizer2::getNFKDInstance(status);
}

// The bytes at the start of well-formed text that normalising leaves as they stand, given the
// bytes before the first scalar the look found not in the form: up to the scalar before that
// one, which may join it, where the form keeps a boundary before that scalar.
std::size_t keptAsItStands(std::string_view text, std::size_t inFormUpTo,
                           const icu::Normalizer2& normalizer) {
    if (inFormUpTo == 0) {
        return 0;
    }
    auto start = static_cast<int32_t>(inFormUpTo);
    UChar32 scalar = 0;
    U8_PREV_OR_FFFD(text.data(), 0, start, scalar);
    return normalizer.hasBoundaryBefore(scalar) ? static_cast<std::size_t>(start) : 0;
}

std::string normalize(std::string_view utf8, NormalizationForm form) {
    NormalizationLook look = lookBeforeNormalizing(utf8, form);
    // Text in the form already, as nearly all is, is given back as it stands, in pages asked for
    // at once where it is long.
    if (look.wellFormed && look.inForm && !look.mayHoldLongRun) {
        return platform::system::populatedCopy(utf8);
    }
    // Well-formed text is normalised where it stands.
    std::string_view text = utf8;
    std::string repaired;
    if (!look.wellFormed) {
        repaired = repairedUTF8(utf8);
        text = repaired;
        look = lookBeforeNormalizing(text, form);
    }
    std::string bounded;
    if (look.mayHoldLongRun) {
        bounded = streamSafe(text);
        text = bounded;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = normalizerOf(form, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("cannot normalise text: ") + u_errorName(status));
    }
    // What is in the form up to a boundary is copied; ICU normalises the rest.
    const std::size_t kept =
        look.mayHoldLongRun ? 0 : keptAsItStands(text, look.inFormUpTo, *normalizer);
    std::string normalized;
    normalized.reserve(text.size());
    normalized.append(text, 0, kept);
    const std::string_view rest = text.substr(kept);
    StringTailSink sink(normalized, rest.size());
    normalizer->normalizeUTF8(0, icu::StringPiece(rest.data(), static_cast<int32_t>(rest.size())),
                              sink, nullptr, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("cannot normalise text: ") + u_errorName(status));
    }
    sink.finish();
    return normalized;
}

}  // namespace

std::string canonicalComposition(std::string_view utf8) {
    return normalize(utf8, NormalizationForm::canonicalComposition);
}

bool isCanonicallyComposed(std::string_view utf8) {
    const NormalizationLook look =
        lookBeforeNormalizing(utf8, NormalizationForm::canonicalComposition);
    // A run of marks that may be long is left to composing, which bounds it.
    if (!look.wellFormed || look.mayHoldLongRun) {
        return false;
    }
    if (look.inForm) {
        return true;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* composition = icu::Normalizer2::getNFCInstance(status);
    const bool composed =
        U_SUCCESS(status) &&
        composition->isNormalizedUTF8(
            icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())), status);
    return U_SUCCESS(status) && composed;
}

std::string canonicalDecomposition(std::string_view utf8) {
    return normalize(utf8, NormalizationForm::canonicalDecomposition);
}

std::string compatibilityComposition(std::string_view utf8) {
    return normalize(utf8, NormalizationForm::compatibilityComposition);
}

std::string compatibilityDecomposition(std::string_view utf8) {
    return normalize(utf8, NormalizationForm::compatibilityDecomposition);
}

std::string foldingDiacritics(std::string_view utf8) {
    if (isASCII(utf8)) {
        return std::string(utf8);
    }
    std::u32string scalars = unicodeScalars(canonicalDecomposition(utf8));
    std::erase_if(scalars, [](char32_t scalar) {
        return generalCategory(scalar) == GeneralCategory::nonspacingMark;
    });
    return canonicalComposition(platform::text::utf8(scalars));
}

bool hasCompositionBoundaryBefore(char32_t scalar) {
    // Nothing below U+0300 combines with what precedes it; the common case needs no lookup.
    if (scalar < 0x300) {
        return true;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) && normalizer->hasBoundaryBefore(static_cast<UChar32>(scalar));
}

bool canonicallyEquivalent(std::string_view first, std::string_view second) {
    return first == second || canonicalDecomposition(first) == canonicalDecomposition(second);
}

}  // namespace platform::text
