// The per-stage compute units of the legacy Kokoro chain: presets, the default by operating
// system version, and the preset names.

#include <gtest/gtest.h>

#include <vector>

#include "Platform/System/HostFacts.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudComputeUnits.h"

using namespace sonavex;
using platform::ml::MLComputeUnits;

namespace {

// Lists the units in the order of allRovizeRudStages. The columns of the preset table below follow
// that order, so reordering or adding stages means changing each row.
std::vector<MLComputeUnits> unitsByStage(const RovizeRudComputeUnits& units) {
    std::vector<MLComputeUnits> byStage;
    for (const RovizeRudStage stage : allRovizeRudStages) {
        byStage.push_back(units.units(stage));
    }
    return byStage;
}

// Makes the facts of a pretend host. Only the system name and version are set, since the default
// units depend on these two; the other fields keep their initial values.
platform::system::HostFacts rovizeRudHostRunning(std::string name, std::string version) {
    platform::system::HostFacts facts;
    facts.operatingSystemName = std::move(name);
    facts.operatingSystemVersion = std::move(version);
    return facts;
}

}  // namespace

TEST(RovizeRudComputeUnitsTest, PresetsPlaceEachStageAsTabled) {
    constexpr auto ane = MLComputeUnits::cpuAndNeuralEngine;
    constexpr auto gpu = MLComputeUnits::cpuAndGPU;
    constexpr auto cpu = MLComputeUnits::cpuOnly;
    struct Row {
        const char* name;
        RovizeRudComputeUnits units;
        std::vector<MLComputeUnits> expected;
    };
    // The two tail presets differ only in the fifth and seventh columns, GPU in one and CPU in the
    // other. The sixth stage lies between them and stays on the neural engine in both.
    const std::vector<Row> rows{
        {"cpuAndGpu", RovizeRudComputeUnits::cpuAndGpu, {gpu, gpu, gpu, gpu, gpu, gpu, gpu}},
        {"allAne", RovizeRudComputeUnits::allAne, {ane, ane, ane, ane, ane, ane, ane}},
        {"cpuOnly", RovizeRudComputeUnits::cpuOnly, {cpu, cpu, cpu, cpu, cpu, cpu, cpu}},
        {"aneTailGpu", RovizeRudComputeUnits::aneTailGpu, {ane, ane, ane, ane, gpu, ane, gpu}},
        {"aneTailCpu", RovizeRudComputeUnits::aneTailCpu, {ane, ane, ane, ane, cpu, ane, cpu}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(unitsByStage(row.units), row.expected);
    }
    // Moving the tail stage alone gives a mix equal to neither preset. Only when noise follows
    // does the value equal aneTailCpu, so equality compares each stage and these two are the ones
    // that differ.
    RovizeRudComputeUnits changed = RovizeRudComputeUnits::aneTailGpu;
    changed.tail = cpu;
    EXPECT_NE(changed, RovizeRudComputeUnits::aneTailGpu);
    changed.noise = cpu;
    EXPECT_EQ(changed, RovizeRudComputeUnits::aneTailCpu);
}

TEST(RovizeRudComputeUnitsTest, DefaultMovesTheTailToTheCpuFromVersion27) {
    // 26 and 27 are the two sides of the limit. Version 0 lies below it and so gets the GPU tail.
    EXPECT_EQ(RovizeRudComputeUnits::defaultUnits(26), RovizeRudComputeUnits::aneTailGpu);
    EXPECT_EQ(RovizeRudComputeUnits::defaultUnits(27), RovizeRudComputeUnits::aneTailCpu);
    EXPECT_EQ(RovizeRudComputeUnits::defaultUnits(0), RovizeRudComputeUnits::aneTailGpu);
}

TEST(RovizeRudComputeUnitsTest, DefaultIsReadAnewFromTheHostEachTime) {
    {
        // Each override lasts until its block closes, so the hosts do not overlap. Linux 6.1.0
        // reads as 0, not 6: its number has nothing to do with the limit of 27.
        platform::system::ScopedHostFactsOverride linux(rovizeRudHostRunning("Linux", "6.1.0"));
        EXPECT_EQ(rovizeRudOperatingSystemMajorVersion(), 0);
        EXPECT_EQ(RovizeRudComputeUnits::defaultUnits(), RovizeRudComputeUnits::aneTailGpu);
    }
    {
        platform::system::ScopedHostFactsOverride mac(rovizeRudHostRunning("macOS", "27.1"));
        // Only the part before the dot counts: "27.1" gives 27, which reaches the limit.
        EXPECT_EQ(rovizeRudOperatingSystemMajorVersion(), 27);
        EXPECT_EQ(RovizeRudComputeUnits::fromPreset(TtsComputeUnitPreset::defaultUnits),
                  RovizeRudComputeUnits::aneTailCpu);
    }
    // Going back below the limit shows that nothing is remembered. A default stored on first use
    // would still give the CPU tail of the block above.
    platform::system::ScopedHostFactsOverride mac(rovizeRudHostRunning("macOS", "26.5"));
    EXPECT_EQ(RovizeRudComputeUnits::fromPreset(TtsComputeUnitPreset::defaultUnits),
              RovizeRudComputeUnits::aneTailGpu);
}

TEST(RovizeRudComputeUnitsTest, EachPresetNameSelectsItsValue) {
    // The defaultUnits preset is left out here because its value depends on the host; the test
    // above checks it under pretend hosts.
    EXPECT_EQ(RovizeRudComputeUnits::fromPreset(TtsComputeUnitPreset::allAne),
              RovizeRudComputeUnits::allAne);
    EXPECT_EQ(RovizeRudComputeUnits::fromPreset(TtsComputeUnitPreset::cpuAndGpu),
              RovizeRudComputeUnits::cpuAndGpu);
    EXPECT_EQ(RovizeRudComputeUnits::fromPreset(TtsComputeUnitPreset::cpuOnly),
              RovizeRudComputeUnits::cpuOnly);
    EXPECT_EQ(RovizeRudComputeUnits::fromPreset(TtsComputeUnitPreset::aneTailGpu),
              RovizeRudComputeUnits::aneTailGpu);
}
