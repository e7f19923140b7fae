#pragma once

#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// The number an amount written with the letters of a scale stands for, for the languages that
// count it in units of their own (Mandarin 万 and 亿, Japanese まん and おく) rather than say
// the scale's word. Pure; any thread.
namespace sonavex::Numbers {

// The quantity multiplied by the scale, its decimal mark moved: "1.5" and a million give
// "1500000", "2.25" and a thousand "2250", "1.23456" and a thousand "1234" and decimals "56".
// No leading zero is kept ("0.5" and a thousand give "500"). The quantity has no fraction.
Quantity scaledQuantity(const Quantity& quantity, Scale scale);

}  // namespace sonavex::Numbers
