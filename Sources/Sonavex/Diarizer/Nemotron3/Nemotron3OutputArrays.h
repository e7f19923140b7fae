#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLMultiArray.h"

// The output side of a Nemotron 3 prediction: the buffers outputs are written into, and the
// arrays read back as dense floats.
namespace sonavex::Nemotron3OutputArrays {

// Every element of the array in logical (row-major) order. Arrays whose leading dimensions are
// all 1 are read row by row through the second-to-last stride, so padded rows cost no more
// than dense ones; float16 is converted with the vector routine. Other layouts and element
// types are read element by element.
std::vector<float> floats(const platform::ml::MLMultiArray& array);
// The same into `values`, whose storage is reused.
void readFloats(const platform::ml::MLMultiArray& array, std::vector<float>& values);

// A buffer of the shape for the named output, of the element type the description declares
// for it; float16 when it declares none (no such output, or no array type). Throws the model
// runtime's error when the array cannot be made.
std::shared_ptr<platform::ml::MLMultiArray> outputBacking(
    const platform::ml::MLModelDescription& description, const std::string& name,
    const platform::ml::MLShape& shape);

}  // namespace sonavex::Nemotron3OutputArrays
