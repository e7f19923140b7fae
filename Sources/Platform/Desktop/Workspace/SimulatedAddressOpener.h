#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Desktop/Workspace/AddressOpener.h"

namespace platform::workspace {

// An address opener for tests: it records every address it opens and every one it refuses.
// Every scheme has a handler unless the test says that nothing handles it.
class SimulatedAddressOpener final : public AddressOpener {
  public:
    bool open(std::string_view address) override;

    // From now on nothing handles addresses of the scheme (compared without case).
    void removeHandler(std::string scheme);

    std::vector<std::string> opened() const;
    std::vector<std::string> refused() const;

  private:
    mutable std::mutex mutex_;
    std::set<std::string, std::less<>> unhandled_;
    std::vector<std::string> opened_;
    std::vector<std::string> refused_;
};

}  // namespace platform::workspace
