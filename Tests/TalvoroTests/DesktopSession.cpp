/*
 * Runs helper programs as child processes for tests and talks to them in lines over pipes. A
 * virtual X display, a session bus with accessibility and a target application are each built on
 * one such child. Commands go out through the child's standard input, answers come back on its
 * standard output, and a start-up value such as a display number arrives on descriptor 3. Closing
 * the input is the sign to stop, and signals follow only when that does not work. The three
 * helpers keep a failed start as text in failure_ instead of throwing. The target takes the
 * display name and bus address as strings, so those must be up before it.
 */
#include "TalvoroTests/DesktopSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "Platform/System/Environment.h"

namespace talvorotests {

namespace {

// Setting the caller's variable to -1 makes a second call do nothing. Otherwise it could close an
// unrelated descriptor that has since been given the same number.
void closeQuietly(int& descriptor) {
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
}

// Waits up to `limit` for the child to end, and reaps it.
bool exited(pid_t pid, std::chrono::milliseconds limit) {
    // A pidfd turns readable when the process ends, so poll serves as a wait with a time limit,
    // which waitpid does not have.
    const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (descriptor >= 0) {
        pollfd entry{descriptor, POLLIN, 0};
        ::poll(&entry, 1, static_cast<int>(limit.count()));
        ::close(descriptor);
    }
    // With WNOHANG, 0 means the child still runs. An error, such as for a child already reaped,
    // counts as ended.
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) != 0;
}

}  // namespace

// The child gets no other variable of the test's own. PATH and HOME are filled in only where the
// caller gave no value.
std::map<std::string, std::string> childEnvironment(std::map<std::string, std::string> values) {
    for (const char* name : {"PATH", "HOME"}) {
        if (auto value = platform::system::environmentValue(name);
            value && !values.contains(name)) {
            values[name] = *value;
        }
    }
    return values;
}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment,
                           bool reportDescriptor) {
    int inputPipe[2];
    int outputPipe[2];
    // Stays -1 when no report is asked for, which readFrom and closeQuietly both accept.
    int reportPipe[2] = {-1, -1};
    // Close-on-exec keeps our ends out of every child. If a later child inherited the write end of
    // this input, closing ours would no longer give the reader an end of file.
    if (::pipe2(inputPipe, O_CLOEXEC) != 0 || ::pipe2(outputPipe, O_CLOEXEC) != 0 ||
        (reportDescriptor && ::pipe2(reportPipe, O_CLOEXEC) != 0)) {
        throw std::runtime_error("cannot make pipes");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry close-on-exec, so the program starts with just these
    // pipe ends open.
    posix_spawn_file_actions_adddup2(&actions, inputPipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
    if (reportDescriptor) {
        posix_spawn_file_actions_adddup2(&actions, reportPipe[1], 3);
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment) {
        entries.push_back(name + "=" + value);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // Pointers are taken only once entries is complete, since a growing vector moves its strings
    // and would leave them dangling.
    std::vector<char*> envp;
    for (std::string& entry : entries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // posix_spawnp looks the program up on the PATH it is given in the environment.
    const int result = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(inputPipe[0]);
    ::close(outputPipe[1]);
    // With our copies of the child's ends closed, a read here can meet the end of file once the
    // child's side has closed its own.
    if (reportDescriptor) {
        ::close(reportPipe[1]);
    }
    input_ = inputPipe[1];
    output_ = outputPipe[0];
    report_ = reportPipe[0];
    if (result != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + arguments.front());
    }
}

// The input closes first, as that asks the child to end; it then has grace_ to do so before
// SIGTERM, and five more seconds before SIGKILL. The output stays open until then, so a child
// still writing while it stops does not hit a broken pipe.
ChildProcess::~ChildProcess() {
    closeQuietly(input_);
    if (pid_ > 0) {
        if (!exited(pid_, grace_)) {
            ::kill(pid_, SIGTERM);
            if (!exited(pid_, std::chrono::seconds(5))) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
        }
    }
    closeQuietly(output_);
    closeQuietly(report_);
}

void ChildProcess::writeLine(const std::string& line) {
    const std::string data = line + "\n";
    std::size_t written = 0;
    // A pipe may take only part of the data, so the loop goes on from what was written. After
    // closeInput the descriptor is -1, the write fails and the line is dropped without an
    // exception.
    while (written < data.size()) {
        const ssize_t count = ::write(input_, data.data() + written, data.size() - written);
        if (count <= 0) {
            if (count < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
        written += static_cast<std::size_t>(count);
    }
}

void ChildProcess::closeInput() {
    closeQuietly(input_);
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds limit) {
    return readFrom(output_, outputBuffer_, limit);
}

std::optional<std::string> ChildProcess::readReport(std::chrono::milliseconds limit) {
    return readFrom(report_, reportBuffer_, limit);
}

std::optional<std::string> ChildProcess::readFrom(int descriptor, std::string& buffer,
                                                  std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        // The buffer is searched before the time is checked, so a line that has already arrived is
        // returned even with a limit of zero. If "a\nb" came in one read, this call returns "a"
        // and "b" waits for the rest of its line.
        if (const std::size_t end = buffer.find('\n'); end != std::string::npos) {
            std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // poll ignores a negative descriptor and would just sleep until the limit, so a missing
        // report pipe is answered at once.
        if (descriptor < 0 || left.count() <= 0) {
            return std::nullopt;
        }
        pollfd entry{descriptor, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            // Both a timeout and an interrupting signal come here; the time left, worked out again
            // above, decides whether to go on.
            continue;
        }
        char chunk[512];
        const ssize_t count = ::read(descriptor, chunk, sizeof chunk);
        // At the end of file or on an error, text without a closing newline stays in the buffer
        // and is not returned.
        if (count <= 0) {
            return std::nullopt;
        }
        buffer.append(chunk, static_cast<std::size_t>(count));
    }
}

VirtualDisplay::VirtualDisplay() {
    try {
        // The server lives as long as our pipe to the shell, so that it goes with a test
        // that dies too: the shell stops it once the pipe closes.
        const std::string script =
            "Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp </dev/null & server=$!; "
            "exec 3>&-; cat >/dev/null; kill $server; wait $server";
        server_ = std::make_unique<ChildProcess>(std::vector<std::string>{"sh", "-c", script},
                                                 childEnvironment(), true);
        // SIGTERM would reach only the shell and leave the server running, so the shell gets time
        // to stop the server itself.
        server_->endsWhenInputCloses(std::chrono::seconds(5));
    } catch (const std::exception& error) {
        failure_ = std::string("Xvfb cannot start: ") + error.what();
        return;
    }
    const std::optional<std::string> number = server_->readReport();
    // A missing Xvfb ends up here and not in the catch above, because the program spawned is sh.
    // The shell closes its own descriptor 3, so the report then ends without a line.
    if (!number || number->empty()) {
        failure_ = "Xvfb did not report a display";
        server_.reset();
        return;
    }
    // A reported "99" becomes the display name ":99".
    name_ = ":" + *number;
}

AccessibilitySession& AccessibilitySession::shared() {
    // Built on the first call and shared by the whole process; its destructor runs at normal exit
    // and closes the pipe that keeps the bus up.
    static AccessibilitySession session;
    return session;
}

AccessibilitySession::AccessibilitySession() {
    // The launcher lives as long as our pipe to the shell: when it closes, the shell stops
    // the launcher and dbus-run-session takes the bus down. The session is reported once the
    // launcher serves its name on the bus (gdbus waits for the name without starting
    // anything).
    const std::string script =
        "/usr/libexec/at-spi-bus-launcher --launch-immediately </dev/null >/dev/null 2>&1 & "
        "launcher=$!; "
        "if gdbus wait --session --timeout 20 org.a11y.Bus >/dev/null 2>&1; then "
        "echo \"$DBUS_SESSION_BUS_ADDRESS\" >&3; fi; "
        "exec 3>&-; cat >/dev/null; kill $launcher; wait $launcher";
    try {
        session_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"dbus-run-session", "--", "sh", "-c", script},
            childEnvironment({{"XDG_RUNTIME_DIR", runtime_.path().string()}}), true);
    } catch (const std::exception& error) {
        failure_ = std::string("dbus-run-session cannot start: ") + error.what();
        return;
    }
    // Terminated, dbus-run-session would leave its bus daemon running (and holding our output
    // open); with its input closed it stops the launcher and then the daemon itself.
    session_->endsWhenInputCloses(std::chrono::seconds(5));
    const std::optional<std::string> address = session_->readReport();
    // The shell echoes the address only if the name appeared on the bus within gdbus's 20 seconds.
    if (!address || address->empty()) {
        failure_ = "dbus-run-session did not start a session bus with the accessibility bus on it";
        session_.reset();
        return;
    }
    address_ = *address;
}

TargetApplication::TargetApplication(const std::string& display,
                                     const std::string& sessionBusAddress) {
    auto environment = childEnvironment({{"DISPLAY", display},
                                         {"QT_QPA_PLATFORM", "xcb"},
                                         {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                                         {"QT_ACCESSIBILITY", "1"}});
    // Without an address the variable stays unset, as childEnvironment does not pass on the test's
    // own bus.
    if (!sessionBusAddress.empty()) {
        environment["DBUS_SESSION_BUS_ADDRESS"] = sessionBusAddress;
    }
    try {
        process_ = std::make_unique<ChildProcess>(std::vector<std::string>{TALVORO_TARGET_APP},
                                                  environment);
    } catch (const std::exception& error) {
        failure_ = std::string("the target application cannot start: ") + error.what();
        return;
    }
    process_->endsWhenInputCloses(std::chrono::seconds(2));
    const std::optional<std::string> ready = process_->readLine();
    if (!ready || !ready->starts_with("ready ")) {
        failure_ = "the target application did not come up";
    }
}

// Needs a process that started, since process_ is null after a failed start. An empty result
// stands for no answer in time as well as for a blank line.
std::string TargetApplication::command(const std::string& line,
                                       const std::function<void()>& whileWaiting) {
    process_->writeLine(line);
    if (!whileWaiting) {
        return process_->readLine().value_or("");
    }
    // The answer may need us (the clipboard's owner) to answer first.
    for (int attempt = 0; attempt < 2000; ++attempt) {
        whileWaiting();
        if (auto answer = process_->readLine(std::chrono::milliseconds(10))) {
            return *answer;
        }
    }
    return "";
}

// Does not read an answer. If the target gives one, take it with nextLine before the next command,
// which would otherwise return it as its own.
void TargetApplication::send(const std::string& line) {
    process_->writeLine(line);
}

std::string TargetApplication::nextLine() {
    return process_->readLine().value_or("");
}

}  // namespace talvorotests
