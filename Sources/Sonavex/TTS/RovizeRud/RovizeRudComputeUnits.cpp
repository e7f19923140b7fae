/*
 * Chooses the processors for the seven stage models, from fixed sets, a named preset or the
 * version of the running system. A preset maps either to a fixed set or to defaultUnits, which
 * reads the host's major version and compares it with one threshold. Nothing is cached, so each
 * default is worked out from the host facts at the time of the call.
 */
#include "Sonavex/TTS/RovizeRud/RovizeRudComputeUnits.h"

#include <charconv>
#include <string>

#include "Platform/System/HostFacts.h"

namespace sonavex {

using platform::ml::MLComputeUnits;

namespace {

constexpr MLComputeUnits ane = MLComputeUnits::cpuAndNeuralEngine;
constexpr MLComputeUnits gpu = MLComputeUnits::cpuAndGPU;
constexpr MLComputeUnits cpu = MLComputeUnits::cpuOnly;

constexpr RovizeRudComputeUnits uniformUnits(MLComputeUnits units) {
    // One value per stage; a stage added to the struct needs another entry here.
    return {units, units, units, units, units, units, units};
}

// The first major version whose default moves the noise and tail stages to the CPU.
constexpr int aneTailCpuFromMajorVersion = 27;

}  // namespace

const RovizeRudComputeUnits RovizeRudComputeUnits::cpuAndGpu = uniformUnits(gpu);
const RovizeRudComputeUnits RovizeRudComputeUnits::allAne = uniformUnits(ane);
const RovizeRudComputeUnits RovizeRudComputeUnits::cpuOnly = uniformUnits(cpu);
// Values follow the field order, so the fifth is noise and the seventh is tail, with vocoder
// between them staying on the Neural Engine. All fields share one type, so reordering them would
// move processors between stages without a compile error.
const RovizeRudComputeUnits RovizeRudComputeUnits::aneTailGpu{ane, ane, ane, ane, gpu, ane, gpu};
const RovizeRudComputeUnits RovizeRudComputeUnits::aneTailCpu{ane, ane, ane, ane, cpu, ane, cpu};

MLComputeUnits RovizeRudComputeUnits::units(RovizeRudStage stage) const {
    switch (stage) {
        case RovizeRudStage::albert:
            return albert;
        case RovizeRudStage::postAlbert:
            return postAlbert;
        case RovizeRudStage::alignment:
            return alignment;
        case RovizeRudStage::prosody:
            return prosody;
        case RovizeRudStage::noise:
            return noise;
        case RovizeRudStage::vocoder:
            return vocoder;
        case RovizeRudStage::tail:
            return tail;
    }
    // Only a value outside the cases above gets here, and it is given the tail's units.
    return tail;
}

RovizeRudComputeUnits RovizeRudComputeUnits::defaultUnits() {
    return defaultUnits(rovizeRudOperatingSystemMajorVersion());
}

RovizeRudComputeUnits RovizeRudComputeUnits::defaultUnits(int operatingSystemMajorVersion) {
    // The threshold itself takes the CPU set: 26 gives aneTailGpu and 27 gives aneTailCpu. The 0
    // reported for hosts other than macOS falls below it and gives aneTailGpu.
    return operatingSystemMajorVersion < aneTailCpuFromMajorVersion ? aneTailGpu : aneTailCpu;
}

RovizeRudComputeUnits RovizeRudComputeUnits::fromPreset(TtsComputeUnitPreset preset) {
    switch (preset) {
        case TtsComputeUnitPreset::defaultUnits:
            return defaultUnits();
        case TtsComputeUnitPreset::allAne:
            return allAne;
        case TtsComputeUnitPreset::cpuAndGpu:
            return cpuAndGpu;
        case TtsComputeUnitPreset::cpuOnly:
            return cpuOnly;
        case TtsComputeUnitPreset::aneTailGpu:
            return aneTailGpu;
    }
    return defaultUnits();
}

int rovizeRudOperatingSystemMajorVersion() {
    const auto facts = platform::system::hostFacts();
    if (facts.operatingSystemName != "macOS") {
        return 0;
    }
    const std::string& version = facts.operatingSystemVersion;
    int major = 0;
    // Parsing stops at the first character that is not a digit, so "26.1" gives 26. When no number
    // can be read, major keeps its 0 and the default is that of an older system.
    std::from_chars(version.data(), version.data() + version.size(), major);
    return major;
}

}  // namespace sonavex
