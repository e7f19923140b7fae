#pragma once

#include <cstddef>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// A fraction the scanner found written with digits ("3/4", "3⁄4", "3分の1"), and where it ends:
// what its parts for amounts and for fractions written denominator first hand each other.
namespace sonavex::Numbers {

struct WrittenFraction {
    Fraction fraction;
    std::size_t end = 0;
};

}  // namespace sonavex::Numbers
