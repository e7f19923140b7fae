#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// A fuzz driver's entry points, as the replay of its seeds (ReplaySeeds.cpp) calls them.
struct FuzzTarget {
    std::string_view name;
    int (*testOneInput)(const std::uint8_t* data, std::size_t size);
    // Null for a driver that needs no initialisation.
    int (*initialize)(int* argc, char*** argv);
};

// Every driver fuzz/CMakeLists.txt compiles into the replay program, in its order; defined in
// a source the build writes from FuzzTargets.cpp.in.
std::span<const FuzzTarget> fuzzTargets();
