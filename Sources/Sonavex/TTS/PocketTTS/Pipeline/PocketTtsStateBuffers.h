#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/DSP/Float16.h"
#include "Platform/ML/MLMultiArray.h"

// Copies between the half-precision key-value caches a stateful Pocket model keeps in its state
// and plain lists of 16-bit values, in the tensors' logical (row-major) element order whatever
// their strides: the caches are exported once as a voice's snapshot and written back before
// every text chunk.
namespace sonavex::PocketTtsStateBuffers {

// Why a state tensor or a model answer could not be used. Equal when case and payload are.
class StateError : public std::runtime_error {
  public:
    enum class Case {
        // A write supplied `supplied` values to a tensor of `held` elements.
        stateBufferMismatch,
        // The tensor is not float16, or its strides follow no order the copies know.
        unsupportedStateLayout,
        // The "generate" function left out the output `name`.
        missingOutput,
    };

    static StateError stateBufferMismatch(const std::string& name, std::int64_t supplied,
                                          std::int64_t held);
    static StateError unsupportedStateLayout(const std::string& name);
    static StateError missingOutput(const std::string& name);

    Case errorCase() const { return case_; }
    const std::string& name() const { return name_; }
    std::int64_t supplied() const { return supplied_; }
    std::int64_t held() const { return held_; }

    bool operator==(const StateError& other) const {
        return case_ == other.case_ && name_ == other.name_ && supplied_ == other.supplied_ &&
               held_ == other.held_;
    }

  private:
    StateError(Case errorCase, const std::string& description, std::string name,
               std::int64_t supplied, std::int64_t held);

    Case case_;
    std::string name_;
    std::int64_t supplied_;
    std::int64_t held_;
};

// Throws unsupportedStateLayout(name) unless the tensor is float16, then
// stateBufferMismatch(name, expectedCount, its element count) unless it holds expectedCount
// elements.
void validateBuffer(const platform::ml::MLMultiArray& tensor, const std::string& name,
                    std::int64_t expectedCount);

// Writes `values` into the tensor in logical order: one block copy when its strides are the
// row-major strides of its shape, else element by element through the strides of a rank-4
// tensor. Validates first (with the list's length); a padded tensor of another rank is
// unsupportedStateLayout. Nothing is written when a check fails.
void writeStateBuffer(std::span<const platform::dsp::HalfBits> values,
                      platform::ml::MLMultiArray& tensor, const std::string& name);

// The tensor's elements in logical order, as writeStateBuffer lays them out. Only the element
// type and the layout are checked: the list is as long as the tensor.
std::vector<platform::dsp::HalfBits> readStateBuffer(const platform::ml::MLMultiArray& tensor,
                                                     const std::string& name);

}  // namespace sonavex::PocketTtsStateBuffers
