#include "Sonavex/Shared/NeuralEnginePrefetch.h"

namespace sonavex {

void prefetchToNeuralEngine(const platform::ml::MLMultiArray& array) {
    if (array.count() == 0) {
        return;
    }
    // Volatile so that the reads, whose values nobody needs, are not optimised away.
    [[maybe_unused]] volatile double first = array.value(0);
    [[maybe_unused]] volatile double last = array.value(array.count() - 1);
}

}  // namespace sonavex
