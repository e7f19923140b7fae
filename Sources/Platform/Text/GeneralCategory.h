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

}  // namespace platform::text
