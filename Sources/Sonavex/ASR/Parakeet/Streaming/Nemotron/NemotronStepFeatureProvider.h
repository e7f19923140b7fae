#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

// The inputs of one multilingual decode-step prediction, by name, in slots that are refilled
// between predictions, so that a step hands its arrays over without building a provider. A
// prediction sees only the slots set since the last clear.
class NemotronStepFeatureProvider final : public platform::ml::MLFeatureProvider {
  public:
    enum Slot : std::size_t { token, tokenLength, hIn, cIn, encoder, encoderProj, decoder, count };

    // Empties every slot.
    void clear();
    void set(Slot slot, std::shared_ptr<platform::ml::MLMultiArray> array);

    std::set<std::string> featureNames() const override;
    // The array of the set slot of that name ("token", "token_length", "h_in", "c_in",
    // "encoder", "encoder_proj", "decoder"); none otherwise.
    std::optional<platform::ml::MLFeatureValue> featureValue(
        const std::string& name) const override;

  private:
    std::array<std::shared_ptr<platform::ml::MLMultiArray>, Slot::count> arrays_{};
};

}  // namespace sonavex
