#include "Sonavex/Shared/SystemInfo.h"

#include "Platform/System/ByteCountFormatting.h"
#include "Platform/System/ProcessMemory.h"
#include "Platform/System/SystemControls.h"

namespace sonavex {

namespace {

std::string chipName() {
    using platform::system::systemControlString;
    if (auto brand = systemControlString("machdep.cpu.brand_string")) {
        return *brand;
    }
    if (auto model = systemControlString("hw.model")) {
        return *model;
    }
    return "UnknownChip";
}

bool runsTranslated() {
    return platform::system::systemControlInt32("sysctl.proc_translated") == 1;
}

}  // namespace

std::string SystemInfo::summary() {
    const auto host = platform::system::hostFacts();
    return host.operatingSystemName + " " + host.operatingSystemVersion +
           ", arch=" + host.architecture + ", chip=" + chipName() +
           ", cores=" + std::to_string(host.activeProcessorCount) + "/" +
           std::to_string(host.processorCount) +
           ", mem=" + platform::system::formatMemoryByteCount(host.physicalMemoryBytes) +
           ", rosetta=" + (runsTranslated() ? "true" : "false");
}

std::optional<std::uint64_t> SystemInfo::currentResidentMemoryBytes() {
    return platform::system::currentResidentBytes();
}

std::optional<std::uint64_t> SystemInfo::peakResidentMemoryBytes() {
    return platform::system::peakResidentBytes();
}

void SystemInfo::logOnce(const AppLogger& logger) {
    SystemInfoReporter::shared().logIfNeeded(logger);
}

SystemInfoReporter& SystemInfoReporter::shared() {
    static SystemInfoReporter reporter;
    return reporter;
}

void SystemInfoReporter::logIfNeeded(const AppLogger& logger) {
    executor_.isolated([&] {
        if (didLog_) {
            return;
        }
        didLog_ = true;
        logger.info("Host environment: " + SystemInfo::summary());
    });
}

}  // namespace sonavex
