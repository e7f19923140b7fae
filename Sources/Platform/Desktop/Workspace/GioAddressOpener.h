#pragma once

#include <string_view>
#include <utility>

#include "Platform/Desktop/Workspace/AddressOpener.h"
#include "Platform/Log/UnifiedLog.h"

namespace platform::workspace {

// Opens addresses with the desktop's default handlers through GIO, as "gio open" does: the
// handler of a scheme is the desktop entry that the freedesktop MIME associations give for
// "x-scheme-handler/<scheme>", and a file's is the default application of its content type.
// The handler is started as a process of its own (or activated over D-Bus when its entry asks
// for that); the call does not wait for it. What is not opened is logged to `log`.
class GioAddressOpener final : public AddressOpener {
  public:
    explicit GioAddressOpener(log::Logger log = log::Logger("platform.desktop", "workspace"))
        : log_(std::move(log)) {}

    bool open(std::string_view address) override;

  private:
    log::Logger log_;
};

}  // namespace platform::workspace
