/*
 * Picks at run time the width of vectors that scans a text, and hands the kernels the pointer and
 * size behind each string view. scanForStarterGaps asks the processor checks before it calls a
 * kernel; the functions named for one width, and isWellFormedUTF8With256BitVectors, do not, so
 * their callers must ask first.
 */
#include "Platform/Text/StarterGapScan.h"

#include "Platform/Text/StarterGapScanKernel.h"

namespace platform::text {

namespace {

const unsigned char* bytesOf(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

bool processorHas256BitVectors() {
    // Asked once, at the first call, and kept; the language makes this initialisation safe between
    // threads.
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

bool processorHas512BitVectors() {
    // Both are needed: the kernel's shuffles and compares of single bytes belong to the second
    // set.
    static const bool has =
        __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
    return has;
}

bool isWellFormedUTF8With256BitVectors(std::string_view text) {
    return gapscan::wellFormedWith256BitVectors(bytesOf(text), text.size());
}

StarterGapScan scanForStarterGapsWith256BitVectors(std::string_view text, std::size_t from,
                                                   std::size_t bytesBefore) {
    return gapscan::scanWith256BitVectors(bytesOf(text), text.size(), from, bytesBefore);
}

StarterGapScan scanForStarterGapsWith512BitVectors(std::string_view text, std::size_t from,
                                                   std::size_t bytesBefore) {
    return gapscan::scanWith512BitVectors(bytesOf(text), text.size(), from, bytesBefore);
}

StarterGapScan scanForStarterGaps(std::string_view text, std::size_t from,
                                  std::size_t bytesBefore) {
    // Widest first, as a processor with 512-bit vectors would pass the other check too.
    if (processorHas512BitVectors()) {
        return scanForStarterGapsWith512BitVectors(text, from, bytesBefore);
    }
    if (processorHas256BitVectors()) {
        return scanForStarterGapsWith256BitVectors(text, from, bytesBefore);
    }
    // Nothing was checked on this path, so wellFormed is no finding about the bytes; it only keeps
    // the other fields in force.
    return {.wellFormed = true, .scannedTo = text.size(), .lookFrom = from, .foundStretch = true};
}

}  // namespace platform::text
