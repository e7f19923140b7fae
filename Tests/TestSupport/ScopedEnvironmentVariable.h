#pragma once

#include <optional>
#include <string>

#include "Platform/System/Environment.h"

namespace testsupport {

// Sets one environment variable (or removes it, for none) for the object's lifetime and
// restores what was there before.
class ScopedEnvironmentVariable {
  public:
    ScopedEnvironmentVariable(const char* name, std::optional<std::string> value)
        : name_(name), previous_(platform::system::environmentValue(name)) {
        platform::system::setEnvironmentValue(name, value);
    }
    ~ScopedEnvironmentVariable() { platform::system::setEnvironmentValue(name_, previous_); }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

  private:
    const char* name_;
    std::optional<std::string> previous_;
};

}  // namespace testsupport
