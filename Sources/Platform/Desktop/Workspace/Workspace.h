#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::workspace {

// An application of the session, as the workspace names it.
struct RunningApplication {
    std::int32_t processID = 0;
    // The application's identifier (a bundle identifier, or on X11 its window class); none
    // when it has none.
    std::optional<std::string> identifier;
    // The name to show for it; none when it has none.
    std::optional<std::string> name;

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

// The session's applications. Calls may come from any thread.
class Workspace {
  public:
    virtual ~Workspace() = default;

    // The application the user works in (whose window has the keyboard); none when no
    // application's window has it or its process cannot be told.
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
};

// This process's own id.
std::int32_t currentProcessID();

}  // namespace platform::workspace
