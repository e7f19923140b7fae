#include "Platform/Text/Normalization.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>

#include <stdexcept>

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/UnicodeScalars.h"

namespace platform::text {

namespace {

using NormalizerGetter = const icu::Normalizer2* (*)(UErrorCode&);

std::string normalize(std::string_view utf8, NormalizerGetter getter) {
    // ASCII is unchanged by every normalisation form.
    if (isASCII(utf8)) {
        return std::string(utf8);
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = getter(status);
    const std::string text = repairedUTF8(utf8);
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
