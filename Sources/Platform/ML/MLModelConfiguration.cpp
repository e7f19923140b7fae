/*
 * Gives the text name of each compute-unit choice; a value outside the four enumerators comes out
 * as "all", the configuration's own default.
 */
#include "Platform/ML/MLModelConfiguration.h"

namespace platform::ml {

std::string_view toString(MLComputeUnits units) {
    switch (units) {
        case MLComputeUnits::cpuOnly:
            return "cpuOnly";
        case MLComputeUnits::cpuAndGPU:
            return "cpuAndGPU";
        case MLComputeUnits::all:
            return "all";
        case MLComputeUnits::cpuAndNeuralEngine:
            return "cpuAndNeuralEngine";
    }
    return "all";
}

}  // namespace platform::ml
