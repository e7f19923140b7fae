#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/ML/MLMultiArray.h"

// The arrays the Cohere decoder takes besides its token: attention masks in the caches'
// element type, zeroed caches, and its scores widened to 32-bit floats.
namespace sonavex::CohereMasks {

// What a masked position holds (exactly −10000 also in 16-bit floats).
inline constexpr float maskedValue = -10000.0f;

// [1, 1, 1, S]: 0 for the encoder positions below min(encoderValid, S), −10000 after them.
std::shared_ptr<platform::ml::MLMultiArray> buildCrossAttentionMask(
    std::int64_t encoderSeqLen, std::int64_t encoderValid,
    platform::ml::MLMultiArrayDataType dtype);

// Step s of the self-attention: static, [1, 1, 1, 108] with 0 at positions 0 … s and −10000
// after; dynamic, [1, 1, 1, s + 1] of zeros.
std::shared_ptr<platform::ml::MLMultiArray> buildSelfAttentionMask(
    std::int64_t step, bool useStatic, platform::ml::MLMultiArrayDataType dtype);

// Sets every element to 0.
void zeroFill(platform::ml::MLMultiArray& array);

// Every element in logical order as a 32-bit float.
std::vector<float> copyLogitsFloat32(const platform::ml::MLMultiArray& array);

}  // namespace sonavex::CohereMasks
