#pragma once

#include <string>
#include <string_view>

namespace platform::log {

// Named timing intervals for a system profiler, under a subsystem and a category. This
// platform has no such profiler: intervals record nothing and cost nothing, so callers mark
// their expensive steps freely. Safe from any thread.
class Signposter {
  public:
    Signposter(std::string subsystem, std::string category);

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

  private:
    std::string subsystem_;
    std::string category_;
};

// One interval, open from construction to destruction.
class SignpostInterval {
  public:
    SignpostInterval(const Signposter& signposter, std::string_view name);
    ~SignpostInterval() = default;
    SignpostInterval(const SignpostInterval&) = delete;
    SignpostInterval& operator=(const SignpostInterval&) = delete;
};

// The category of intervals a profiler shows as points of interest.
inline constexpr std::string_view pointsOfInterestCategory = "PointsOfInterest";

}  // namespace platform::log
