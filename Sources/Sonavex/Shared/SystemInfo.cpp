#include "Sonavex/Shared/SystemInfo.h"

#include "Platform/System/ByteCountFormatting.h"
#include "Platform/System/ProcessMemory.h"

namespace sonavex {

std::string SystemInfo::summary() {
    // One reading of the host facts serves every part of the line, so the line describes one
    // moment of the machine. Nothing here runs translated, so the line says nothing of it.
    const auto host = platform::system::hostFacts();
    const std::string chip =
        host.processorBrand.value_or(host.hardwareModel.value_or("UnknownChip"));
    return host.operatingSystemName + " " + host.operatingSystemVersion +
           ", arch=" + host.architecture + ", chip=" + chip +
           ", cores=" + std::to_string(host.activeProcessorCount) + "/" +
           std::to_string(host.processorCount) +
           ", mem=" + platform::system::formatMemoryByteCount(host.physicalMemoryBytes);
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
