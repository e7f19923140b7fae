/*
 * Holds one process-wide atomic flag, initially true, in a function-local static that the getter
 * and setter both reach through one accessor.
 */
#include "Platform/ML/MLRuntimeSupport.h"

#include <atomic>

namespace platform::ml {

namespace {

std::atomic<bool>& statefulAndMultiFunctionSwitch() {
    static std::atomic<bool> runs{true};
    return runs;
}

}  // namespace

bool runsStatefulAndMultiFunctionModels() {
    return statefulAndMultiFunctionSwitch().load();
}

void setRunsStatefulAndMultiFunctionModels(bool runs) {
    statefulAndMultiFunctionSwitch().store(runs);
}

}  // namespace platform::ml
