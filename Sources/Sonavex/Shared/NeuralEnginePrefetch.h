#pragma once

#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

// Touches the array's first and last element so that its storage is paged in before a
// prediction reads it. Does nothing for an empty array.
void prefetchToNeuralEngine(const platform::ml::MLMultiArray& array);

}  // namespace sonavex
