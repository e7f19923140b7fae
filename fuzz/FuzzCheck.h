#pragma once

#include <cstdio>
#include <cstdlib>

// Ends the run as a crash, naming the broken promise, when a driver's check fails: libFuzzer
// then keeps the input that broke it.
#define FUZZ_REQUIRE(condition)                                                                \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)
