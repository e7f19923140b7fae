#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace testsupport {

// A virtual X display of the test's own: Xvfb picks a free display number (-displayfd) and the
// rig stops it again. When Xvfb cannot start, name() is empty and reason() says why, for the
// test to skip with.
class XvfbRig {
  public:
    XvfbRig();
    ~XvfbRig();
    XvfbRig(const XvfbRig&) = delete;
    XvfbRig& operator=(const XvfbRig&) = delete;

    bool running() const { return !name_.empty(); }
    // ":N"
    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
    std::string reason_;
};

// Runs a program to its end (searched on the PATH), its output thrown away; whether it exited
// with 0.
bool runProgram(const std::string& program, const std::string& arguments);

}  // namespace testsupport
