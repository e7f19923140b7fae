#pragma once

#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

// Sets every element of the array to `value`, converted as the element accessor converts
// (integers truncated and held in range, float16 rounded). Storage without padding is
// filled in one pass; padded layouts are set element by element.
void resetData(platform::ml::MLMultiArray& array, double value);

// Copies the elements of `source` into `receiver` in logical order; the receiver keeps its
// shape and layout. Arrays of one type, shape and unpadded layout are copied as one block.
// A source with fewer elements than the receiver fills only that many leading elements; the
// receiver's remaining elements keep their values.
void copyData(platform::ml::MLMultiArray& receiver, const platform::ml::MLMultiArray& source);

}  // namespace sonavex
