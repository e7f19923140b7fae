/*
 * Translates ICU's character type of a scalar into the GeneralCategory enumeration, and builds the
 * class tests on that one translation. Each test groups categories in a switch whose default is
 * false, so unassigned scalars and values out of range belong to none of the classes.
 */
#include "Platform/Text/GeneralCategory.h"

#include <unicode/uchar.h>

namespace platform::text {

GeneralCategory generalCategory(char32_t scalar) {
    // Checked before the cast to the signed UChar32, where a value such as 0xFFFFFFFF would turn
    // negative.
    if (scalar > 0x10FFFF) {
        return GeneralCategory::unassigned;
    }
    // The cast to the enumeration and the lack of a default let a compiler warn when a category
    // has no case here.
    switch (static_cast<UCharCategory>(u_charType(static_cast<UChar32>(scalar)))) {
        case U_UPPERCASE_LETTER:
            return GeneralCategory::uppercaseLetter;
        case U_LOWERCASE_LETTER:
            return GeneralCategory::lowercaseLetter;
        case U_TITLECASE_LETTER:
            return GeneralCategory::titlecaseLetter;
        case U_MODIFIER_LETTER:
            return GeneralCategory::modifierLetter;
        case U_OTHER_LETTER:
            return GeneralCategory::otherLetter;
        case U_NON_SPACING_MARK:
            return GeneralCategory::nonspacingMark;
        case U_COMBINING_SPACING_MARK:
            return GeneralCategory::spacingMark;
        case U_ENCLOSING_MARK:
            return GeneralCategory::enclosingMark;
        case U_DECIMAL_DIGIT_NUMBER:
            return GeneralCategory::decimalNumber;
        case U_LETTER_NUMBER:
            return GeneralCategory::letterNumber;
        case U_OTHER_NUMBER:
            return GeneralCategory::otherNumber;
        case U_CONNECTOR_PUNCTUATION:
            return GeneralCategory::connectorPunctuation;
        case U_DASH_PUNCTUATION:
            return GeneralCategory::dashPunctuation;
        case U_START_PUNCTUATION:
            return GeneralCategory::openPunctuation;
        case U_END_PUNCTUATION:
            return GeneralCategory::closePunctuation;
        case U_INITIAL_PUNCTUATION:
            return GeneralCategory::initialPunctuation;
        case U_FINAL_PUNCTUATION:
            return GeneralCategory::finalPunctuation;
        case U_OTHER_PUNCTUATION:
            return GeneralCategory::otherPunctuation;
        case U_MATH_SYMBOL:
            return GeneralCategory::mathSymbol;
        case U_CURRENCY_SYMBOL:
            return GeneralCategory::currencySymbol;
        case U_MODIFIER_SYMBOL:
            return GeneralCategory::modifierSymbol;
        case U_OTHER_SYMBOL:
            return GeneralCategory::otherSymbol;
        case U_SPACE_SEPARATOR:
            return GeneralCategory::spaceSeparator;
        case U_LINE_SEPARATOR:
            return GeneralCategory::lineSeparator;
        case U_PARAGRAPH_SEPARATOR:
            return GeneralCategory::paragraphSeparator;
        case U_CONTROL_CHAR:
            return GeneralCategory::control;
        case U_FORMAT_CHAR:
            return GeneralCategory::format;
        // Surrogate values such as 0xD800 lie below the limit checked above, so they reach ICU and
        // get a category of their own.
        case U_SURROGATE:
            return GeneralCategory::surrogate;
        case U_PRIVATE_USE_CHAR:
            return GeneralCategory::privateUse;
        // ICU's value for unassigned scalars; the count below it is no category and is named only
        // to complete the switch.
        case U_GENERAL_OTHER_TYPES:
        case U_CHAR_CATEGORY_COUNT:
            break;
    }
    return GeneralCategory::unassigned;
}

bool isPunctuation(char32_t scalar) {
    // "_" is a connector, "-" a dash, "(" and ")" open and close, and "!" is other punctuation.
    // "$" and "+" are symbols, so they give false here.
    switch (generalCategory(scalar)) {
        case GeneralCategory::connectorPunctuation:
        case GeneralCategory::dashPunctuation:
        case GeneralCategory::openPunctuation:
        case GeneralCategory::closePunctuation:
        case GeneralCategory::initialPunctuation:
        case GeneralCategory::finalPunctuation:
        case GeneralCategory::otherPunctuation:
            return true;
        default:
            return false;
    }
}

bool isSymbol(char32_t scalar) {
    // "+" is a math symbol, "€" a currency symbol, "^" a modifier symbol and "©" another symbol.
    switch (generalCategory(scalar)) {
        case GeneralCategory::mathSymbol:
        case GeneralCategory::currencySymbol:
        case GeneralCategory::modifierSymbol:
        case GeneralCategory::otherSymbol:
            return true;
        default:
            return false;
    }
}

bool isLetter(char32_t scalar) {
    // The category decides, not the look: U+2160, the Roman numeral one, is a letter number and
    // gives false, while an ideograph is an other letter and gives true.
    switch (generalCategory(scalar)) {
        case GeneralCategory::uppercaseLetter:
        case GeneralCategory::lowercaseLetter:
        case GeneralCategory::titlecaseLetter:
        case GeneralCategory::modifierLetter:
        case GeneralCategory::otherLetter:
            return true;
        default:
            return false;
    }
}

bool isAlphanumeric(char32_t scalar) {
    // Letters are settled with one lookup; any other scalar is looked up a second time below.
    if (isLetter(scalar)) {
        return true;
    }
    // "½" passes as an other number and a lone U+0301 as a nonspacing mark; "_" is punctuation and
    // fails.
    switch (generalCategory(scalar)) {
        case GeneralCategory::nonspacingMark:
        case GeneralCategory::spacingMark:
        case GeneralCategory::enclosingMark:
        case GeneralCategory::decimalNumber:
        case GeneralCategory::letterNumber:
        case GeneralCategory::otherNumber:
            return true;
        default:
            return false;
    }
}

bool isSeparator(char32_t scalar) {
    // Line feed, carriage return and tab are control characters in Unicode, so they give false;
    // U+2028 gives true.
    switch (generalCategory(scalar)) {
        case GeneralCategory::spaceSeparator:
        case GeneralCategory::lineSeparator:
        case GeneralCategory::paragraphSeparator:
            return true;
        default:
            return false;
    }
}

bool isSpaceOrTab(char32_t scalar) {
    // The tab is a control character, so its category would not admit it. The no-break space
    // U+00A0 passes; U+2028 does not.
    return scalar == U'\t' || generalCategory(scalar) == GeneralCategory::spaceSeparator;
}

}  // namespace platform::text
