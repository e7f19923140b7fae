#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronEncoderStateBuffers.h"

#include <cstring>

#include "Platform/ML/MLMultiArrayDataType.h"

namespace sonavex {

namespace {

std::size_t byteCount(const platform::ml::MLMultiArray& array) {
    return static_cast<std::size_t>(array.count()) * platform::ml::elementSize(array.dataType());
}

// Whether every buffer of `from` has one of the same size in `to`. A state's buffers are made by
// the model, contiguous, and keep their size for their life.
bool fits(const platform::ml::MLState& from, const platform::ml::MLState& to) {
    const auto names = from.stateNames();
    if (names != to.stateNames()) {
        return false;
    }
    for (const auto& name : names) {
        if (byteCount(*from.multiArray(name)) != byteCount(*to.multiArray(name))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::shared_ptr<platform::ml::MLState> NemotronEncoderStateBuffers::level(
    const platform::ml::MLState& committed, const platform::ml::MLModel& encoder) {
    if (!spare_ || spare_.get() == &committed || !fits(committed, *spare_)) {
        spare_ = encoder.makeState();
    }
    for (const auto& name : committed.stateNames()) {
        const auto from = committed.multiArray(name);
        std::memcpy(spare_->multiArray(name)->dataPointer(), from->dataPointer(), byteCount(*from));
    }
    return spare_;
}

}  // namespace sonavex
