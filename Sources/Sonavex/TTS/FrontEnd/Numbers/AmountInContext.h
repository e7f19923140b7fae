#pragma once

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// What the words around an amount make of it beyond its shape, as the writing's tables say (see
// NumberScanner.h): a code led by a zero, a year of two digits whose century is left unsaid, a
// count of one day, a rate's hundredths, a number of four digits that counts rather than names a
// year, a day before its month's name, a lone "s" after it that is a decade's plural or a letter
// counted rather than a second. Pure; any thread.
namespace sonavex::Numbers {

// Sets on the amounts of the form, found in the text, what the words around them make of them:
// Amount::code, Amount::twoDigitYear, Amount::dayBeforeMonthName, Amount::countsOneDay,
// Amount::countsRateHundredths and Amount::countsNoun; and an amount's suffix or counted letter
// in place of a second's symbol (Amount::suffix, Amount::countedLetter).
void readWordsAroundAmounts(const ScannedText& text, NumberForm& form);

}  // namespace sonavex::Numbers
