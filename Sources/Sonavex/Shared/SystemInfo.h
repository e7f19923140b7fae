#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/System/HostFacts.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// What the engine tells its logs about the machine and about this process's memory.
class SystemInfo {
  public:
    SystemInfo() = delete;

    static constexpr bool isAppleSilicon = platform::system::isBuiltForArm64;
    static constexpr bool isIntelMac = platform::system::isBuiltForX86_64;

    // One line describing the host:
    // "<system> <version>, arch=<arch>, chip=<chip>, cores=<active>/<all>, mem=<memory>". The
    // chip is the processor brand, else the hardware model, else "UnknownChip".
    static std::string summary();

    static std::optional<std::uint64_t> currentResidentMemoryBytes();
    static std::optional<std::uint64_t> peakResidentMemoryBytes();

    // Logs "Host environment: " and the summary at info level through `logger`, the first
    // time any caller in the process asks.
    static void logOnce(const AppLogger& logger);
};

// Remembers, for the whole process, whether the host summary has been logged. An actor, so
// that loads starting together log it once between them.
class SystemInfoReporter {
  public:
    static SystemInfoReporter& shared();

    void logIfNeeded(const AppLogger& logger);

  private:
    SystemInfoReporter() = default;

    platform::concurrency::ActorExecutor executor_;
    bool didLog_ = false;
};

}  // namespace sonavex
