#pragma once

namespace sonavex {
class PocketTtsModelStore;
}

namespace sonavex::PocketTtsSynthesizer {

// The model store the static synthesis entry points read, bound by their caller (the manager)
// for the duration of a call. The binding belongs to the calling thread: the entry points read
// it there, before any generating task exists, and the generating task needs none.
struct Context {
    // Binds `store` on this thread while the scope lives; the previous binding comes back
    // afterwards, so bindings nest.
    class ScopedModelStore {
      public:
        explicit ScopedModelStore(PocketTtsModelStore& store);
        ~ScopedModelStore();
        ScopedModelStore(const ScopedModelStore&) = delete;
        ScopedModelStore& operator=(const ScopedModelStore&) = delete;

      private:
        PocketTtsModelStore* previous_;
    };

    // The store bound on this thread, or null.
    static PocketTtsModelStore* modelStore();
    // The bound store; throws processingFailed "PocketTtsSynthesizer requires a model store
    // context." when none is bound.
    static PocketTtsModelStore& requiredModelStore();
};

}  // namespace sonavex::PocketTtsSynthesizer
