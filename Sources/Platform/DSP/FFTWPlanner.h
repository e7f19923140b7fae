#pragma once

#include <mutex>

namespace platform::dsp {

// FFTW's planner and plan destruction share global state and are not thread-safe; executing a
// finished plan is. Every setup that makes or destroys an FFTW plan holds this lock meanwhile.
std::mutex& fftwPlannerMutex();

}  // namespace platform::dsp
