#include "Platform/Text/NormalizationLook.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "Platform/Text/StarterGapScan.h"
#include "Platform/Text/UnicodeScalars.h"

namespace platform::text {

namespace {

constexpr std::uint8_t inFormFlag = 1;
constexpr std::uint8_t startsWithStarterFlag = 2;

// What a scalar tells the look, from Unicode's data as ICU holds it: whether it is a starter the
// form's quick check passes, and whether its compatibility decomposition begins with a starter.
std::uint8_t flagsOfScalar(UChar32 scalar, UProperty quickCheck,
                           const icu::Normalizer2& decomposition) {
    const bool passes =
        u_getIntPropertyValue(scalar, quickCheck) == UNORM_YES && u_getCombiningClass(scalar) == 0;
    icu::UnicodeString decomposed;
    const UChar32 first =
        decomposition.getDecomposition(scalar, decomposed) && !decomposed.isEmpty()
            ? decomposed.char32At(0)
            : scalar;
    const bool startsWithStarter = u_getCombiningClass(first) == 0;
    return static_cast<std::uint8_t>((passes ? inFormFlag : 0) |
                                     (startsWithStarter ? startsWithStarterFlag : 0));
}

const icu::Normalizer2& compatibilityDecompositionInstance() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* decomposition = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("cannot normalise text: ") + u_errorName(status));
    }
    return *decomposition;
}

// The flags of every scalar of the Basic Multilingual Plane for one form, drawn once; the
// scalars beyond it, rare in prose, are looked up one by one.
class FormFlags {
  public:
    explicit FormFlags(UProperty quickCheck)
        : quickCheck_(quickCheck), decomposition_(compatibilityDecompositionInstance()) {
        for (UChar32 scalar = 0; scalar < static_cast<UChar32>(basic_.size()); ++scalar) {
            basic_[static_cast<std::size_t>(scalar)] =
                flagsOfScalar(scalar, quickCheck_, decomposition_);
        }
    }

    std::uint8_t ofBasic(std::uint32_t scalar) const { return basic_[scalar]; }

    std::uint8_t ofAny(UChar32 scalar) const {
        return scalar < static_cast<UChar32>(basic_.size())
                   ? basic_[static_cast<std::size_t>(scalar)]
                   : flagsOfScalar(scalar, quickCheck_, decomposition_);
    }

  private:
    UProperty quickCheck_;
    const icu::Normalizer2& decomposition_;
    std::array<std::uint8_t, 0x10000> basic_{};
};

const FormFlags& flagsOf(NormalizationForm form) {
    switch (form) {
        case NormalizationForm::canonicalComposition: {
            static const auto flags = std::make_unique<FormFlags>(UCHAR_NFC_QUICK_CHECK);
            return *flags;
        }
        case NormalizationForm::canonicalDecomposition: {
            static const auto flags = std::make_unique<FormFlags>(UCHAR_NFD_QUICK_CHECK);
            return *flags;
        }
        case NormalizationForm::compatibilityComposition: {
            static const auto flags = std::make_unique<FormFlags>(UCHAR_NFKC_QUICK_CHECK);
            return *flags;
        }
        case NormalizationForm::compatibilityDecomposition:
            break;
    }
    static const auto flags = std::make_unique<FormFlags>(UCHAR_NFKD_QUICK_CHECK);
    return *flags;
}

// Passes the run of well-formed scalars of three bytes at the start of the bytes, which CJK text
// is made of, in a loop of its own, up to the first that is not in the form, and gives the bytes
// it passed: those led by 0xE1 to 0xEC and 0xEE to 0xEF, whose two continuation bytes may take
// any value from 0x80 to 0xBF.
std::ptrdiff_t threeByteScalars(const std::uint8_t* bytes, std::ptrdiff_t length,
                                const FormFlags& flags, bool& mayHoldLongRun,
                                std::ptrdiff_t& bound) {
    std::ptrdiff_t runBound = bound;
    bool longRun = false;
    std::ptrdiff_t offset = 0;
    for (; offset + 3 <= length; offset += 3) {
        const std::uint8_t lead = bytes[offset];
        const std::uint8_t second = bytes[offset + 1];
        const std::uint8_t third = bytes[offset + 2];
        // Continuation bytes are 0x80 to 0xBF.
        const bool continuations = ((second ^ 0x80) | (third ^ 0x80)) < 0x40;
        if ((lead & 0xF0) != 0xE0 || !continuations || lead == 0xE0 || lead == 0xED) {
            break;
        }
        const std::uint8_t scalarFlags =
            flags.ofBasic(((lead & 0x0FU) << 12) | ((second & 0x3FU) << 6) | (third & 0x3FU));
        if ((scalarFlags & inFormFlag) == 0) {
            break;
        }
        runBound = (scalarFlags & startsWithStarterFlag) != 0 ? 3 : runBound + 3;
        longRun |= runBound > mostNonStartersInARow;
    }
    mayHoldLongRun |= longRun;
    bound = runBound;
    return offset;
}

// What the pass tells of the text from a scalar on.
struct RunLook {
    bool wellFormed = true;
    bool mayHoldLongRun = false;
};

// The bound on the run of non-starters kept scalar by scalar from the scalar boundary `offset`,
// after a run of at most `bound`, up to the first scalar whose decomposition begins with a
// starter at or after `until`, or to a bound past the limit: then `offset` is the scalar
// boundary after the scalar that passed it, and the bytes from there on are not looked at yet.
struct Walk {
    bool wellFormed = true;
    bool longRun = false;
    std::ptrdiff_t offset = 0;
    std::ptrdiff_t bound = 0;
};

Walk walkScalars(const std::uint8_t* bytes, std::ptrdiff_t length, std::ptrdiff_t offset,
                 std::ptrdiff_t bound, std::ptrdiff_t until, const FormFlags& flags) {
    bool startedWithStarter = false;
    while (offset < length && !(offset >= until && startedWithStarter)) {
        const std::ptrdiff_t start = offset;
        UChar32 scalar = 0;
        U8_NEXT(bytes, offset, length, scalar);
        if (scalar < 0) {
            return {.wellFormed = false};
        }
        startedWithStarter = (flags.ofAny(scalar) & startsWithStarterFlag) != 0;
        bound = startedWithStarter ? offset - start : bound + (offset - start);
        if (bound > mostNonStartersInARow) {
            return {.longRun = true, .offset = offset};
        }
    }
    return {.offset = offset, .bound = bound};
}

// The text from the scalar boundary `offset` on, after a run of at most `bound`: the vector
// pass checks it and finds the stretches without a starter it can tell, which are walked scalar
// by scalar.
RunLook lookForRuns(std::string_view text, std::ptrdiff_t offset, std::ptrdiff_t bound,
                    const FormFlags& flags) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::ptrdiff_t>(text.size());
    while (offset < length) {
        const StarterGapScan scan = scanForStarterGaps(text, static_cast<std::size_t>(offset),
                                                       static_cast<std::size_t>(bound));
        if (!scan.wellFormed) {
            return {.wellFormed = false};
        }
        if (!scan.foundStretch) {
            return {};
        }
        const auto lookFrom = static_cast<std::ptrdiff_t>(scan.lookFrom);
        const Walk walk = walkScalars(bytes, length, lookFrom, lookFrom == offset ? bound : 0,
                                      static_cast<std::ptrdiff_t>(scan.scannedTo), flags);
        if (!walk.wellFormed) {
            return {.wellFormed = false};
        }
        if (walk.longRun) {
            // No more runs need finding, but the rest must still be well-formed: normalising
            // repairs ill-formed bytes only where the look says so.
            return {
                .wellFormed = isWellFormedUTF8(text.substr(static_cast<std::size_t>(walk.offset))),
                .mayHoldLongRun = true};
        }
        offset = walk.offset;
        bound = walk.bound;
    }
    return {};
}

}  // namespace

NormalizationLook lookBeforeNormalizing(std::string_view text, NormalizationForm form) {
    const FormFlags& flags = flagsOf(form);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::ptrdiff_t>(text.size());
    bool mayHoldLongRun = false;
    std::ptrdiff_t bound = 0;
    std::ptrdiff_t offset = 0;
    while (offset < length) {
        const std::uint8_t lead = bytes[offset];
        if (lead < 0x80) {
            // ASCII, in every form and all starters, is passed eight bytes at a time, up to the
            // first byte beyond it.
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
        if (offset + 3 <= length) {
            const std::ptrdiff_t passed =
                threeByteScalars(bytes + offset, length - offset, flags, mayHoldLongRun, bound);
            if (passed > 0) {
                offset += passed;
                continue;
            }
        }
        std::ptrdiff_t next = offset;
        std::uint8_t scalarFlags = 0;
        if (lead >= 0xC2 && lead <= 0xDF && offset + 2 <= length &&
            (bytes[offset + 1] ^ 0x80) < 0x40) {
            scalarFlags = flags.ofBasic(((lead & 0x1FU) << 6) | (bytes[offset + 1] & 0x3FU));
            next += 2;
        } else {
            UChar32 scalar = 0;
            U8_NEXT(bytes, next, length, scalar);
            if (scalar < 0) {
                return {.wellFormed = false, .inForm = false, .mayHoldLongRun = false};
            }
            scalarFlags = flags.ofAny(scalar);
        }
        if ((scalarFlags & inFormFlag) == 0) {
            // Normalising changes the text from here on: the rest is only checked.
            const RunLook rest = lookForRuns(text, offset, bound, flags);
            return {.wellFormed = rest.wellFormed,
                    .inForm = false,
                    .mayHoldLongRun = mayHoldLongRun || rest.mayHoldLongRun,
                    .inFormUpTo = static_cast<std::size_t>(offset)};
        }
        bound = (scalarFlags & startsWithStarterFlag) != 0 ? next - offset : bound + next - offset;
        mayHoldLongRun |= bound > mostNonStartersInARow;
        offset = next;
    }
    return {.wellFormed = true,
            .inForm = true,
            .mayHoldLongRun = mayHoldLongRun,
            .inFormUpTo = text.size()};
}

}  // namespace platform::text
