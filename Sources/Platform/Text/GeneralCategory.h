#pragma once

namespace platform::text {

// The Unicode general category of a scalar.
enum class GeneralCategory {
    uppercaseLetter,
    lowercaseLetter,
    titlecaseLetter,
    modifierLetter,
    otherLetter,
    nonspacingMark,
    spacingMark,
    enclosingMark,
    decimalNumber,
    letterNumber,
    otherNumber,
    connectorPunctuation,
    dashPunctuation,
    openPunctuation,
    closePunctuation,
    initialPunctuation,
    finalPunctuation,
    otherPunctuation,
    mathSymbol,
    currencySymbol,
    modifierSymbol,
    otherSymbol,
    spaceSeparator,
    lineSeparator,
    paragraphSeparator,
    control,
    format,
    surrogate,
    privateUse,
    unassigned,
};

// The category of the scalar; a value above U+10FFFF is `unassigned`.
GeneralCategory generalCategory(char32_t scalar);

// Punctuation: categories Pc, Pd, Ps, Pe, Pi, Pf and Po.
bool isPunctuation(char32_t scalar);

// A symbol: categories Sm, Sc, Sk and So.
bool isSymbol(char32_t scalar);

// A letter: categories Lu, Ll, Lt, Lm and Lo.
bool isLetter(char32_t scalar);

// A letter, a mark or a number: categories L, M and N, the scalars that carry words.
bool isAlphanumeric(char32_t scalar);

// A separator: categories Zs, Zl and Zp.
bool isSeparator(char32_t scalar);

// A space separator (Zs) or the tab: white space that never breaks a line.
bool isSpaceOrTab(char32_t scalar);

}  // namespace platform::text
