#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// Unicode normalisation of UTF-8 text under canonical equivalence. Ill-formed bytes are first
// replaced with U+FFFD. A run of more than 30 non-starters (combining marks, counted in the
// compatibility decomposition) is then broken after each 30 by U+034F COMBINING GRAPHEME JOINER,
// as Unicode's Stream-Safe Text Format does, so that ordering the marks of a run costs time
// linear in the text however long the run; text without such a run is normalised as it stands.

// Normalization Form C: precomposed where a precomposed scalar exists ("e" + U+0301 -> U+00E9).
std::string canonicalComposition(std::string_view utf8);

// Whether canonicalComposition gives the text back as it stands, told without writing anything:
// true only for well-formed text that is already composed and holds no run of marks the
// stream-safe bound could break. Text whose bytes leave room for a run of more than 30 marks is
// told false whatever it holds, and left to composing. A caller told true may read the text
// itself rather than a composed copy.
bool isCanonicallyComposed(std::string_view utf8);

// Normalization Form D: fully decomposed, marks in canonical order (U+00E9 -> "e" + U+0301).
std::string canonicalDecomposition(std::string_view utf8);

// Normalization Form KC: compatibility characters replaced by their plain forms, then
// composed (full-width "Ａ" -> "A", "ﬁ" -> "fi", "①" -> "1", U+00A0 -> " ").
std::string compatibilityComposition(std::string_view utf8);

// Normalization Form KD: compatibility characters replaced by their plain forms, everything
// fully decomposed ("ﬁ" -> "fi", U+00E9 -> "e" + U+0301, full-width "Ａ" -> "A").
std::string compatibilityDecomposition(std::string_view utf8);

// The text without its diacritical marks, whatever the language: decomposed, every
// nonspacing mark (category Mn) removed, and composed again ("Crème brûlée" -> "Creme
// brulee"). Letters that merely look accented but have no decomposition ("ø", "ł") stay.
std::string foldingDiacritics(std::string_view utf8);

// Whether canonical composition keeps a boundary before the scalar: it is neither changed nor
// joined to what precedes it. Composing text splits at such scalars, so text made only of them
// is already composed, and a prefix ending before one composes on its own.
bool hasCompositionBoundaryBefore(char32_t scalar);

// Whether the two texts are canonically equivalent, that is read as the same text.
bool canonicallyEquivalent(std::string_view first, std::string_view second);

}  // namespace platform::text
