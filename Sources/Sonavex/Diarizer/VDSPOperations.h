#pragma once

#include <span>
#include <vector>

// Small vector routines the diarization code shares. Pure; safe from any thread.
namespace sonavex::VDSPOperations {

// Every element times 1 ÷ max(‖v‖₂, 1e-12): a zero vector stays zero, an empty one empty.
std::vector<float> l2Normalize(std::span<const float> vector);

// m + ln Σ exp(xᵢ − m) with m the largest element; −∞ for an empty list.
float logSumExp(std::span<const float> values);

}  // namespace sonavex::VDSPOperations
