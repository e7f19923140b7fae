#include "Platform/Text/Normalization.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/utf8.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/UnicodeScalars.h"

namespace platform::text {

namespace {

using NormalizerGetter = const icu::Normalizer2* (*)(UErrorCode&);

// The most non-starters in a row that Unicode's Stream-Safe Text Format allows (UAX #15).
constexpr int mostNonStarters = 30;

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

// What one pass over the bytes of a text tells normalising it: whether they are all ASCII, which
// every form leaves as it is; whether they are well-formed UTF-8; and whether a run of more than
// 30 non-starters may stand in them, which only then is looked for scalar by scalar.
struct BytesLook {
    bool ascii = true;
    bool wellFormed = true;
    bool mayHoldLongRun = false;
};

// Whether the well-formed character of three bytes in UTF-8 that starts with these bytes begins
// its compatibility decomposition with a starter, told by its bytes: the CJK punctuation, kana
// and ideographs of U+3000 to U+9FFF (lead bytes 0xE3 to 0xE9) but for the marks U+302A to
// U+302F and U+3099 and U+309A, and the Hangul syllables of U+B000 to U+CFFF (0xEB and 0xEC).
bool beginsWithStarter(std::uint8_t lead, std::uint8_t second, std::uint8_t third) {
    if (lead == 0xE3) {
        const bool ideographicMark = second == 0x80 && third - 0xAAU < 6;
        const bool voicingMark = second == 0x82 && third - 0x99U < 2;
        return !ideographicMark && !voicingMark;
    }
    return lead - 0xE4U < 6 || lead - 0xEBU < 2;
}

// One pass, which tells each character of the shapes most text is made of by its bytes alone.
// It keeps a bound on the non-starters in a row, counted as the format counts them, in the
// compatibility decomposition. No character's decomposition holds more non-starters than the
// character has bytes. After a character whose decomposition begins with a starter, the run is
// at most that character's own non-starters, so at most its bytes; after any other, at most the
// run before it and its bytes. ASCII holds no non-starter, and U+0080 to U+02FF (lead bytes 0xC2
// to 0xCB) begin with a starter. Latin, Chinese and Japanese prose thus never come near a bound
// of 30; a text whose bound passes 30 is looked at scalar by scalar.
BytesLook lookAtBytes(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::ptrdiff_t>(text.size());
    bool ascii = true;
    bool mayHoldLongRun = false;
    std::ptrdiff_t bound = 0;
    std::ptrdiff_t offset = 0;
    while (offset < length) {
        const std::uint8_t lead = bytes[offset];
        if (lead < 0x80) {
            // ASCII is passed over eight bytes at a time, up to the first byte beyond it.
            bound = 0;
            if (offset + 8 > length) {
                ++offset;
                continue;
            }
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + offset, sizeof word);
            const std::uint64_t highBits = word & 0x8080808080808080;
            if (highBits == 0) {
                offset += 8;
                continue;
            }
            const int bitsBefore = std::endian::native == std::endian::little
                                       ? std::countr_zero(highBits)
                                       : std::countl_zero(highBits);
            offset += bitsBefore / 8;
            continue;
        }
        ascii = false;
        if (offset + 3 <= length) {
            const std::uint8_t second = bytes[offset + 1];
            const std::uint8_t third = bytes[offset + 2];
            // Continuation bytes are 0x80 to 0xBF.
            const bool continuations = ((second ^ 0x80) | (third ^ 0x80)) < 0x40;
            // Three bytes but those after 0xE0 and 0xED, whose second byte is narrower.
            if ((lead & 0xF0) == 0xE0 && continuations && lead != 0xE0 && lead != 0xED) {
                bound = beginsWithStarter(lead, second, third) ? 3 : bound + 3;
                mayHoldLongRun |= bound > mostNonStarters;
                offset += 3;
                continue;
            }
            if (lead >= 0xC2 && lead <= 0xDF && (second ^ 0x80) < 0x40) {
                constexpr std::uint8_t firstLeadFromU0300 = 0xCC;
                bound = lead < firstLeadFromU0300 ? 2 : bound + 2;
                mayHoldLongRun |= bound > mostNonStarters;
                offset += 2;
                continue;
            }
        }
        const std::ptrdiff_t start = offset;
        UChar32 scalar = 0;
        U8_NEXT(bytes, offset, length, scalar);
        if (scalar < 0) {
            return {.ascii = false, .wellFormed = false, .mayHoldLongRun = false};
        }
        bound += offset - start;
        mayHoldLongRun |= bound > mostNonStarters;
    }
    return {.ascii = ascii, .wellFormed = true, .mayHoldLongRun = mayHoldLongRun};
}

// The well-formed text in Unicode's Stream-Safe Text Format: a combining grapheme joiner after
// each 30 non-starters in a row, counted in the compatibility decomposition as the format counts
// them. Normalising orders the marks of a run by their combining classes one by one, in time
// that grows with the square of the run: so bounded, a text of any length is normalised in time
// linear in its length.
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
        U8_NEXT_UNSAFE(text.data(), offset, scalar);
        if (decomposition->hasBoundaryBefore(scalar)) {
            counted = false;
            continue;
        }
        if (!counted && start > 0) {
            int32_t previousStart = start;
            UChar32 previous = 0;
            U8_PREV(text.data(), 0, previousStart, previous);
            run = nonStartersOf(*decomposition, previous).trailing;
        }
        const NonStarters nonStarters = nonStartersOf(*decomposition, scalar);
        if (run + nonStarters.leading > mostNonStarters) {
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

std::string normalize(std::string_view utf8, NormalizerGetter getter) {
    BytesLook look = lookAtBytes(utf8);
    // ASCII is unchanged by every normalisation form.
    if (look.ascii) {
        return std::string(utf8);
    }
    // Well-formed text, nearly all of it, is normalised where it stands.
    std::string_view text = utf8;
    std::string repaired;
    if (!look.wellFormed) {
        repaired = repairedUTF8(utf8);
        text = repaired;
        look = lookAtBytes(text);
    }
    std::string bounded;
    if (look.mayHoldLongRun) {
        bounded = streamSafe(text);
        text = bounded;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = getter(status);
    std::string normalized;
    icu::StringByteSink<std::string> sink(&normalized, static_cast<int32_t>(text.size()));
    if (U_SUCCESS(status)) {
        normalizer->normalizeUTF8(0,
                                  icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                                  sink, nullptr, status);
    }
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("cannot normalise text: ") + u_errorName(status));
    }
    return normalized;
}

}  // namespace

std::string canonicalComposition(std::string_view utf8) {
    return normalize(utf8, &icu::Normalizer2::getNFCInstance);
}

bool isCanonicallyComposed(std::string_view utf8) {
    const BytesLook look = lookAtBytes(utf8);
    if (look.ascii) {
        return true;
    }
    // A run of marks that may be long is left to composing, which bounds it.
    if (!look.wellFormed || look.mayHoldLongRun) {
        return false;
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
    return normalize(utf8, &icu::Normalizer2::getNFDInstance);
}

std::string compatibilityComposition(std::string_view utf8) {
    return normalize(utf8, &icu::Normalizer2::getNFKCInstance);
}

std::string compatibilityDecomposition(std::string_view utf8) {
    return normalize(utf8, &icu::Normalizer2::getNFKDInstance);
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
