#pragma once

#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// The number an amount written with a scale stands for, for a language that has no word of its
// own for that scale and says the number it makes instead: Mandarin and Japanese, which count in
// 万 and 亿 (まん and おく), for the thousands of "$85k", and any language for the myriads it
// does not count in. Pure; any thread.
namespace sonavex::Numbers {

// The quantity multiplied by the scale, its decimal mark moved: "1.5" and a million give
// "1500000", "2.25" and a thousand "2250", "1.23456" and a thousand "1234" and decimals "56".
// No leading zero is kept ("0.5" and a thousand give "500"). The quantity has no fraction.
Quantity scaledQuantity(const Quantity& quantity, Scale scale);

}  // namespace sonavex::Numbers
