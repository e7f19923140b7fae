#pragma once

// For the Linux key event backend only: its connections to the X server.

#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace platform::events::x11 {

struct DisplayCloser {
    void operator()(Display* display) const;
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// Opens a connection to the display named `name` (the DISPLAY variable's when empty); none
// when the server does not answer. Its failures never end the process, as Xlib's would by
// default: a protocol error is kept for the ErrorTrap around the request, and a lost
// connection marks it dead (every later request on it does nothing).
DisplayHandle openDisplay(const std::string& name);

bool isDead(Display* display);

// Catches the protocol errors of the requests made on `display`, by the calling thread, while
// it lives.
class ErrorTrap {
  public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server to answer every request made so far; the error code of the first
    // that failed, 0 when none did.
    int finish();

  private:
    Display* display_;
    int outerError_;
};

}  // namespace platform::events::x11
