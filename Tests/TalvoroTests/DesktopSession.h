#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/TemporaryDirectory.h"

namespace talvorotests {

// A process the tests start: its standard input and output are pipes of ours, and it is
// stopped (terminated, then killed) and waited for when the object goes.
class ChildProcess {
  public:
    // Starts `arguments` (the program looked up on PATH) with exactly `environment`. With
    // `reportDescriptor`, the child's descriptor 3 is another pipe whose lines readReport()
    // reads. Throws std::runtime_error when the program cannot be started.
    ChildProcess(const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment,
                 bool reportDescriptor = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    void writeLine(const std::string& line);
    // The next line of its standard output (or of descriptor 3); none when none comes within
    // `limit` of real time or the stream ends.
    std::optional<std::string> readLine(std::chrono::milliseconds limit = std::chrono::seconds(20));
    std::optional<std::string> readReport(
        std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Closes its standard input.
    void closeInput();
    // A child that ends by itself once its input closes (and stops what it started on the
    // way) is given `grace` to do so before it is terminated.
    void endsWhenInputCloses(std::chrono::milliseconds grace) { grace_ = grace; }

  private:
    static std::optional<std::string> readFrom(int descriptor, std::string& buffer,
                                               std::chrono::milliseconds limit);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int report_ = -1;
    std::chrono::milliseconds grace_{0};
    std::string outputBuffer_;
    std::string reportBuffer_;
};

// The environment the rigs give their programs: PATH and HOME from ours, and the given values.
std::map<std::string, std::string> childEnvironment(std::map<std::string, std::string> values = {});

// An X server of our own on a free display.
class VirtualDisplay {
  public:
    // Starts Xvfb; on failure `failure()` says why.
    VirtualDisplay();
    const std::optional<std::string>& failure() const { return failure_; }
    // ":N".
    const std::string& name() const { return name_; }

  private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
    std::optional<std::string> failure_;
};

// A session bus of our own with the accessibility bus on it, ready once made, its sockets in
// a runtime folder of its own.
//
// A process has one: libatspi connects to the accessibility bus once for the whole process and
// never again, and libdbus (which libatspi and Qt find the accessibility bus with) keeps the
// first session bus a process uses, so a second session would be one they cannot see. Made by
// the first desktop test, it is shared by the process's later tests (the applications
// of one test leave the bus with their processes) and stopped when the process ends. Its
// launcher has no display: each test has a display of its own.
class AccessibilitySession {
  public:
    static AccessibilitySession& shared();

    const std::optional<std::string>& failure() const { return failure_; }
    const std::string& sessionBusAddress() const { return address_; }

  private:
    AccessibilitySession();

    testsupport::TemporaryDirectory runtime_;
    std::unique_ptr<ChildProcess> session_;
    std::string address_;
    std::optional<std::string> failure_;
};

// The Qt program of Tests/TargetApp: a line edit ("line"), a text area ("area") and a
// password field ("password").
class TargetApplication {
  public:
    TargetApplication(const std::string& display, const std::string& sessionBusAddress);
    const std::optional<std::string>& failure() const { return failure_; }
    pid_t pid() const { return process_->pid(); }
    // Sends one command and returns its one-line answer ("" when none came). With
    // `whileWaiting`, it is called between short waits for the answer (to run our own event
    // loop, when the answer needs us).
    std::string command(const std::string& line,
                        const std::function<void()>& whileWaiting = nullptr);
    // Sends a line without waiting, and reads the next answer.
    void send(const std::string& line);
    std::string nextLine();

  private:
    std::unique_ptr<ChildProcess> process_;
    std::optional<std::string> failure_;
};

}  // namespace talvorotests
