#pragma once

#include <string_view>

namespace platform::workspace {

// Opens addresses (web pages, files, the system's settings) with the program the desktop
// chose for them, as if the user had clicked a link.
//
// Calls come from one thread at a time and never throw.
class AddressOpener {
  public:
    virtual ~AddressOpener() = default;

    // Hands the address to the desktop's handler for its scheme and answers whether a handler
    // was started. An address with no scheme, one whose scheme nothing on the desktop handles
    // and a handler that cannot be started are logged and open nothing.
    virtual bool open(std::string_view address) = 0;
};

}  // namespace platform::workspace
