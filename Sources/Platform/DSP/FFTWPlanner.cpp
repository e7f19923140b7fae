/*
 * Provides the single mutex that guards FFTW planning and plan destruction.
 */
#include "Platform/DSP/FFTWPlanner.h"

namespace platform::dsp {

std::mutex& fftwPlannerMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace platform::dsp
