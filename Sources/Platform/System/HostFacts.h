#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::system {

// The processor architecture this program was built for.
#if defined(__aarch64__)
inline constexpr std::string_view buildArchitecture = "arm64";
#elif defined(__x86_64__)
inline constexpr std::string_view buildArchitecture = "x86_64";
#else
inline constexpr std::string_view buildArchitecture = "unknown";
#endif
inline constexpr bool isBuiltForArm64 = buildArchitecture == "arm64";
inline constexpr bool isBuiltForX86_64 = buildArchitecture == "x86_64";

// What the engine reports about the machine it runs on.
struct HostFacts {
    std::string operatingSystemName;     // "Linux"
    std::string operatingSystemVersion;  // kernel release and distribution
    std::string architecture{buildArchitecture};
    std::optional<std::string> processorBrand;  // nothing when the processor does not say
    std::optional<std::string> hardwareModel;   // nothing when the firmware does not say
    int activeProcessorCount = 0;
    int processorCount = 0;
    std::uint64_t physicalMemoryBytes = 0;
    std::optional<bool> runsTranslated;  // nothing when it cannot be told

    bool operator==(const HostFacts&) const = default;
};

// The machine's facts, read from the system on first use, or the override a test has set.
HostFacts hostFacts();

// Reads the facts afresh. The operating system's description (os-release), the processor
// brand (cpuinfo "model name") and the hardware model (DMI product name) come from files
// under `root`; the kernel release, processor counts and memory from the running kernel.
// The process always runs natively here.
HostFacts readHostFacts(const std::filesystem::path& root = "/");

// Makes hostFacts() answer `facts` while it lives, then restores what was there before.
class ScopedHostFactsOverride {
  public:
    explicit ScopedHostFactsOverride(HostFacts facts);
    ~ScopedHostFactsOverride();
    ScopedHostFactsOverride(const ScopedHostFactsOverride&) = delete;
    ScopedHostFactsOverride& operator=(const ScopedHostFactsOverride&) = delete;

  private:
    std::optional<HostFacts> previous_;
};

}  // namespace platform::system
