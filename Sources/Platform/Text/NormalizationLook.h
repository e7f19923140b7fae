#pragma once

#include <cstddef>
#include <string_view>

namespace platform::text {

// The four normalisation forms of Unicode (UAX #15).
enum class NormalizationForm {
    canonicalComposition,
    canonicalDecomposition,
    compatibilityComposition,
    compatibilityDecomposition,
};

// The most non-starters in a row that Unicode's Stream-Safe Text Format allows (UAX #15),
// counted in the compatibility decomposition whatever the form.
inline constexpr int mostNonStartersInARow = 30;

// What one pass over the bytes of a text tells normalising it to a form.
struct NormalizationLook {
    // Whether the whole text is well-formed UTF-8, as `isWellFormedUTF8` tells it, however early
    // the pass knows the rest; when not, the others say nothing.
    bool wellFormed = true;
    // Every scalar a starter that the form's quick check passes: the text is in the form already
    // and normalising it gives it back as it stands, unless a long run of marks is bounded.
    bool inForm = true;
    // A run of more than `mostNonStartersInARow` non-starters may stand in the text. The pass
    // keeps a bound on the run that never falls below it: no scalar's compatibility
    // decomposition holds more non-starters than the scalar has bytes in UTF-8, so after a
    // scalar whose decomposition begins with a starter the run is at most that scalar's bytes,
    // and after any other at most the run before it and its bytes. Prose of any script keeps
    // the bound far below the limit; only where it passes is the text looked at scalar by scalar.
    bool mayHoldLongRun = false;
    // The bytes before the first scalar that is not such a starter: all of the text when it is
    // in the form.
    std::size_t inFormUpTo = 0;
};

// One pass over the bytes. Up to the first scalar not in the form, ASCII is passed eight bytes
// at a time, and every other scalar of the Basic Multilingual Plane costs one lookup in a table
// drawn from Unicode's data once per form; the rest, which normalising changes anyway, is only
// checked well-formed and for long runs, a vector at a time (StarterGapScan.h).
NormalizationLook lookBeforeNormalizing(std::string_view text, NormalizationForm form);

}  // namespace platform::text
