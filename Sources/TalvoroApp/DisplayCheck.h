#pragma once

#include <memory>
#include <optional>
#include <string>

namespace talvoro::app {

// Whether the application can show itself in this session: DISPLAY must name an X server that
// answers. Made without Qt, which would end the process on its own terms when there is none.
//
// The check's connection stays open until release(): an X server whose last client leaves
// resets itself, and a connection made during the reset (Qt's own, right after the check, on a
// server that nobody else uses yet) is refused.
class GraphicalSessionCheck {
  public:
    GraphicalSessionCheck();
    ~GraphicalSessionCheck();
    GraphicalSessionCheck(const GraphicalSessionCheck&) = delete;
    GraphicalSessionCheck& operator=(const GraphicalSessionCheck&) = delete;

    // Why the application cannot show itself, in words for the user; none when it can.
    const std::optional<std::string>& problem() const { return problem_; }

    // Closes the check's connection, once the application has its own.
    void release();

  private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
    std::optional<std::string> problem_;
};

}  // namespace talvoro::app
