/*
 * Keeps the bound model store in a thread-local pointer that a scope swaps in and puts back on
 * destruction, so nested scopes must end in reverse order.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSynthesisContext.h"

#include <utility>

#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"

namespace sonavex::PocketTtsSynthesizer {

namespace {

// Null on every new thread: a binding is not inherited by tasks running elsewhere.
thread_local PocketTtsModelStore* boundModelStore = nullptr;

}  // namespace

Context::ScopedModelStore::ScopedModelStore(PocketTtsModelStore& store)
    : previous_(std::exchange(boundModelStore, &store)) {}

Context::ScopedModelStore::~ScopedModelStore() {
    boundModelStore = previous_;
}

PocketTtsModelStore* Context::modelStore() {
    return boundModelStore;
}

PocketTtsModelStore& Context::requiredModelStore() {
    if (boundModelStore == nullptr) {
        throw PocketTTSError::processingFailed(
            "PocketTtsSynthesizer requires a model store context.");
    }
    return *boundModelStore;
}

}  // namespace sonavex::PocketTtsSynthesizer
