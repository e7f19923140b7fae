#pragma once

#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudStageTypes.h"
#include "Sonavex/TTS/TtsComputeUnitPreset.h"

namespace sonavex {

// The processors each stage model of the legacy Kokoro chain is opened with, one field per
// stage in run order. Equal when all seven fields are.
struct RovizeRudComputeUnits {
    using MLComputeUnits = platform::ml::MLComputeUnits;

    MLComputeUnits albert;
    MLComputeUnits postAlbert;
    MLComputeUnits alignment;
    MLComputeUnits prosody;
    MLComputeUnits noise;
    MLComputeUnits vocoder;
    MLComputeUnits tail;

    bool operator==(const RovizeRudComputeUnits&) const = default;

    // The field of one stage.
    MLComputeUnits units(RovizeRudStage stage) const;

    static const RovizeRudComputeUnits cpuAndGpu;
    // The Neural Engine (with the CPU) for every stage; no preset uses `all`.
    static const RovizeRudComputeUnits allAne;
    static const RovizeRudComputeUnits cpuOnly;
    // The Neural Engine except for the noise and tail stages, which run on the GPU.
    static const RovizeRudComputeUnits aneTailGpu;
    // As aneTailGpu, with the noise and tail stages on the CPU. No preset name selects it.
    static const RovizeRudComputeUnits aneTailCpu;

    // Read anew on every call: aneTailGpu when the running operating system's major version is
    // below 27, aneTailCpu from 27 on.
    static RovizeRudComputeUnits defaultUnits();
    // The same choice for a given major version.
    static RovizeRudComputeUnits defaultUnits(int operatingSystemMajorVersion);

    // The value a named preset selects; defaultUnits gives defaultUnits() at this moment.
    static RovizeRudComputeUnits fromPreset(TtsComputeUnitPreset preset);
};

// The major version the compute-unit defaults are chosen by: that of macOS when the host
// reports macOS, else 0 (no Linux release carries the fault the later default avoids).
int rovizeRudOperatingSystemMajorVersion();

}  // namespace sonavex
