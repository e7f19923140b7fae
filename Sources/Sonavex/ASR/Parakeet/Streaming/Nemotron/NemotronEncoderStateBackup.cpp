/*
 * Copies each named buffer of a model's state into byte vectors and later writes those bytes back
 * under the same names. A restore without an earlier save changes nothing, because the map is
 * still empty.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronEncoderStateBackup.h"

#include <cstring>

#include "Platform/ML/MLMultiArrayDataType.h"

namespace sonavex {

namespace {

std::size_t byteCount(const platform::ml::MLMultiArray& array) {
    return static_cast<std::size_t>(array.count()) * platform::ml::elementSize(array.dataType());
}

}  // namespace

// A state's buffers are made by the model, contiguous, and keep their size for their life.
void NemotronEncoderStateBackup::save(const platform::ml::MLState& state) {
    for (const auto& name : state.stateNames()) {
        const auto buffer = state.multiArray(name);
        // The first save creates the entry; later ones find the same vector, and resizing it to an
        // unchanged size allocates nothing.
        auto& copy = bytes_[name];
        copy.resize(byteCount(*buffer));
        std::memcpy(copy.data(), buffer->dataPointer(), copy.size());
    }
}

void NemotronEncoderStateBackup::restore(platform::ml::MLState& state) const {
    for (const auto& [name, copy] : bytes_) {
        if (!state.stateNames().contains(name)) {
            continue;
        }
        const auto buffer = state.multiArray(name);
        // A buffer of another size is left alone, since copying could run past its end or fill
        // only part of it.
        if (byteCount(*buffer) == copy.size()) {
            std::memcpy(buffer->dataPointer(), copy.data(), copy.size());
        }
    }
}

}  // namespace sonavex
