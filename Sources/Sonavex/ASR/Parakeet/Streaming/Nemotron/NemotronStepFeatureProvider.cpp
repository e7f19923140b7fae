/*
 * Serves decode-step inputs out of a fixed array of shared pointers, in which a null pointer means
 * that the input is absent. Both lookups join a slot to its name by position and skip null slots.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronStepFeatureProvider.h"

#include <string_view>
#include <utility>

namespace sonavex {

namespace {

// Must follow the order of the Slot enum. A missing name would still compile and leave an empty
// one at the end.
constexpr std::array<std::string_view, NemotronStepFeatureProvider::Slot::count> slotNames = {
    "token", "token_length", "h_in", "c_in", "encoder", "encoder_proj", "decoder"};

}  // namespace

void NemotronStepFeatureProvider::clear() {
    for (auto& array : arrays_) {
        array.reset();
    }
}

// Setting a null array has the same effect as clearing that slot.
void NemotronStepFeatureProvider::set(Slot slot,
                                      std::shared_ptr<platform::ml::MLMultiArray> array) {
    arrays_[slot] = std::move(array);
}

std::set<std::string> NemotronStepFeatureProvider::featureNames() const {
    std::set<std::string> names;
    for (std::size_t slot = 0; slot < arrays_.size(); ++slot) {
        if (arrays_[slot]) {
            names.emplace(slotNames[slot]);
        }
    }
    return names;
}

std::optional<platform::ml::MLFeatureValue> NemotronStepFeatureProvider::featureValue(
    const std::string& name) const {
    for (std::size_t slot = 0; slot < arrays_.size(); ++slot) {
        if (arrays_[slot] && slotNames[slot] == name) {
            return platform::ml::MLFeatureValue::fromMultiArray(arrays_[slot]);
        }
    }
    return std::nullopt;
}

}  // namespace sonavex
