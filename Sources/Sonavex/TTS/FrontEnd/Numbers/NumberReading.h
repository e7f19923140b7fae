#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberSpeller.h"

// Reads the numbers of a text in one language: the scanner finds each form from left to right,
// the language's speller words it, and the text between forms is copied as it is. Pure; any
// thread.
namespace sonavex::Numbers {

// The text with every number, and every e-mail or web address, replaced by the speller's words,
// so that no digit, look-alike number or vulgar fraction is left. Where the speller parts its
// words from letters, a blank stands between the words and a letter or digit they touch.
// Two numbers that only blanks part are read apart, with the speller's pause between them where
// their words would run on into one number (NumberSpeller::pauseBetween: "2.1 4" two point one,
// four).
// Ill-formed UTF-8 reads as U+FFFD; text with no character that may start a number and no mark
// of an address (WebAddressScanning.h) comes back unchanged. Time linear in the
// text's length: a form is looked for at a character only once, and never at a combining mark,
// which belongs to the character before it, so that a run of marks is passed over in one step
// however long it is.
std::string readNumbers(std::string_view text, const NumberSpeller& speller);

// As readNumbers, for text the caller holds to be well-formed UTF-8 already (text it composed
// itself from text it checked): it is not checked again.
std::string readNumbersOfWellFormedText(std::string_view text, const NumberSpeller& speller);

// As readNumbers, counting into `formsTried` the places at which the scanner was asked for a
// form: for the tests that hold the reading to linear time by the work it does rather than by a
// clock. readNumbers is the same loop built without the count, which costs it nothing.
std::string readNumbersCountingForms(std::string_view text, const NumberSpeller& speller,
                                     std::size_t& formsTried);

// As readNumbers, but bytes that are no UTF-8 stay as they stand: each well-formed stretch
// between them is read on its own. For front ends whose phonemizer is handed the caller's
// bytes unrepaired.
std::string readNumbersKeepingIllFormedBytes(std::string_view text, const NumberSpeller& speller);

// The same reading, but nothing where the text is well-formed and holds no number to read: a
// caller that keeps the text need not copy it.
std::optional<std::string> numbersReadKeepingIllFormedBytes(std::string_view text,
                                                            const NumberSpeller& speller);

}  // namespace sonavex::Numbers
