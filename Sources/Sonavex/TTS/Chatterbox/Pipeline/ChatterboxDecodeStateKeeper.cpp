/*
 * Passes a decode model's state from one request to the next through a single slot. Lending
 * empties the slot and wraps the state in a lease, and the lease's destructor refills it unless
 * another state got there first. The mutex guards only that slot, so zeroing and making states run
 * outside it.
 */
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxDecodeStateKeeper.h"

#include <cstring>
#include <utility>

namespace sonavex {

ChatterboxDecodeStateKeeper::Lease::Lease(ChatterboxDecodeStateKeeper& keeper,
                                          std::shared_ptr<platform::ml::MLState> state)
    : keeper_(keeper), state_(std::move(state)) {}

ChatterboxDecodeStateKeeper::Lease::~Lease() {
    keeper_.takeBack(std::move(state_));
}

ChatterboxDecodeStateKeeper::ChatterboxDecodeStateKeeper(std::int64_t seededLayers) {
    for (std::int64_t layer = 0; layer < seededLayers; ++layer) {
        seededNames_.insert("kv_k_" + std::to_string(layer));
        seededNames_.insert("kv_v_" + std::to_string(layer));
    }
}

ChatterboxDecodeStateKeeper::Lease ChatterboxDecodeStateKeeper::lend(
    const platform::ml::MLModel& decode) {
    std::shared_ptr<platform::ml::MLState> state;
    {
        const std::lock_guard lock(mutex_);
        // The move leaves kept_ null, so a request arriving before this lease ends takes the
        // makeState branch below.
        state = std::move(kept_);
    }
    if (!state) {
        return Lease(*this, decode.makeState());
    }
    for (const auto& name : state->stateNames()) {
        // With two seeded layers, kv_k_1 is skipped and kv_k_2 would be zeroed.
        if (!seededNames_.contains(name)) {
            const auto buffer = state->multiArray(name);
            std::memset(buffer->dataPointer(), 0, buffer->storageByteCount());
        }
    }
    return Lease(*this, std::move(state));
}

// A state not kept is released after the lock, on the returning request's thread.
void ChatterboxDecodeStateKeeper::takeBack(std::shared_ptr<platform::ml::MLState> state) {
    const std::lock_guard lock(mutex_);
    if (!kept_) {
        kept_ = std::move(state);
    }
}

}  // namespace sonavex
