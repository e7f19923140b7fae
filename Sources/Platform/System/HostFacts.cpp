/*
 * Gathers a description of the machine from kernel calls and a few small text files, and hands it
 * out through a cached copy. The file readers turn a missing file, key or value into no value, so
 * one absent source does not stop the others. A process-wide override, guarded by a mutex, takes
 * precedence over the cache for as long as a scoped object holds it.
 */
#include "Platform/System/HostFacts.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

#include "Platform/Text/Trimming.h"

namespace platform::system {

namespace {

std::mutex overrideMutex;
std::optional<HostFacts> overriddenFacts;

std::string_view trimmed(std::string_view text) {
    return platform::text::trimmingCharacters(text, " \t\r\n");
}

std::optional<std::string> nonEmpty(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    return std::string(text);
}

// Reads to the end of the stream instead of asking for a size first, since files under /proc
// report a size of zero.
std::optional<std::string> fileContents(const std::filesystem::path& path) {
    std::ifstream file(path);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// The value of the first "key : value" line of a text whose key is `key`, as cpuinfo and
// os-release ("KEY=value") write them.
std::optional<std::string> keyedValue(std::string_view text, std::string_view key, char separator) {
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        const auto split = line.find(separator);
        // The line is split at its first separator only, so a value may contain more of them.
        // Trimming the key lets "model name\t: X" match "model name".
        if (split != std::string::npos && trimmed(std::string_view(line).substr(0, split)) == key) {
            return std::string(trimmed(std::string_view(line).substr(split + 1)));
        }
    }
    return std::nullopt;
}

std::string_view unquoted(std::string_view value) {
    // The size check keeps a lone quote character from being taken as both the opening and the
    // closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

std::optional<std::string> distributionName(const std::filesystem::path& root) {
    for (const char* candidate : {"etc/os-release", "usr/lib/os-release"}) {
        if (const auto contents = fileContents(root / candidate)) {
            if (const auto name = keyedValue(*contents, "PRETTY_NAME", '=')) {
                // The first file that has the key decides, even when its value is empty; the
                // second is tried only if the first is unreadable or lacks the key.
                return nonEmpty(unquoted(*name));
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> processorBrand(const std::filesystem::path& root) {
    // The path is relative on purpose: appending an absolute one would replace `root`.
    const auto cpuinfo = fileContents(root / "proc/cpuinfo");
    if (!cpuinfo) {
        return std::nullopt;
    }
    const auto brand = keyedValue(*cpuinfo, "model name", ':');
    return brand ? nonEmpty(*brand) : std::nullopt;
}

std::optional<std::string> hardwareModel(const std::filesystem::path& root) {
    const auto productName = fileContents(root / "sys/devices/virtual/dmi/id/product_name");
    return productName ? nonEmpty(trimmed(*productName)) : std::nullopt;
}

}  // namespace

HostFacts readHostFacts(const std::filesystem::path& root) {
    HostFacts facts;
    utsname kernel{};
    if (::uname(&kernel) == 0) {
        facts.operatingSystemName = kernel.sysname;
        facts.operatingSystemVersion = kernel.release;
    }
    if (const auto distribution = distributionName(root)) {
        facts.operatingSystemVersion += " (" + *distribution + ")";
    }
    facts.processorBrand = processorBrand(root);
    facts.hardwareModel = hardwareModel(root);
    facts.activeProcessorCount = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
    facts.processorCount = static_cast<int>(::sysconf(_SC_NPROCESSORS_CONF));
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    // sysconf returns -1 when it cannot tell, which would turn into a huge unsigned number; the
    // size then stays 0.
    if (pages > 0 && pageSize > 0) {
        facts.physicalMemoryBytes =
            static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    }
    facts.runsTranslated = false;
    return facts;
}

HostFacts hostFacts() {
    {
        // The override is checked on each call, so it also wins after the system facts have been
        // cached. The result is copied while the lock is held, and the lock is released before the
        // slower first read.
        std::lock_guard lock(overrideMutex);
        if (overriddenFacts) {
            return *overriddenFacts;
        }
    }
    // The machine does not change while the program runs.
    static const HostFacts systemFacts = readHostFacts();
    return systemFacts;
}

ScopedHostFactsOverride::ScopedHostFactsOverride(HostFacts facts) {
    std::lock_guard lock(overrideMutex);
    // Keeping the earlier override lets scopes nest, provided they end in reverse order: with A
    // then B, ending B brings back A, and ending A brings back what preceded it.
    previous_ = std::exchange(overriddenFacts, std::move(facts));
}

ScopedHostFactsOverride::~ScopedHostFactsOverride() {
    std::lock_guard lock(overrideMutex);
    overriddenFacts = std::move(previous_);
}

}  // namespace platform::system
