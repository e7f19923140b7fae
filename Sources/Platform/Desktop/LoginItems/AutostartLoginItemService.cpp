/*
 * Starts the application at login through a desktop entry in the user's autostart folder. That
 * file is the only record of the registration: registering writes it, unregistering deletes it,
 * and status() parses it afresh on each call, so changes made to it elsewhere are noticed. The
 * program's path is encoded twice on writing, first as an Exec argument and then as an entry
 * value, and reading undoes the two in the opposite order. Without a known program, registering
 * fails and the status is notFound.
 */
#include "Platform/Desktop/LoginItems/AutostartLoginItemService.h"

#include <unistd.h>

#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Errors/CocoaError.h"
#include "Platform/Files/FileManager.h"
#include "Platform/System/StandardFolders.h"

namespace platform::loginitems {

namespace {

// A value of a desktop entry: backslash, newline, tab and carriage return are escaped.
std::string escapedValue(std::string_view text) {
    std::string escaped;
    for (const char character : text) {
        switch (character) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            default:
                escaped += character;
        }
    }
    return escaped;
}

// Reverses escapedValue() and also reads "\s" as a space, which escapedValue() never writes.
std::string unescapedValue(std::string_view value) {
    std::string text;
    for (std::size_t index = 0; index < value.size(); ++index) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[index] != '\\' || index + 1 == value.size()) {
            text += value[index];
            continue;
        }
        // Steps past the escaped character, so the second backslash of a pair cannot begin another
        // escape: two backslashes followed by "n" give a backslash and an "n", not a newline.
        switch (value[++index]) {
            case 's':
                text += ' ';
                break;
            case 'n':
                text += '\n';
                break;
            case 't':
                text += '\t';
                break;
            case 'r':
                text += '\r';
                break;
            // Covers the doubled backslash; an unknown escape simply loses its backslash.
            default:
                text += value[index];
        }
    }
    return text;
}

// The program as the one argument of an "Exec" key: always in double quotes, so that no
// character of the path is taken for a separator or a shell character, with '"', '`', '$'
// and '\' escaped, and '%' doubled, since a lone one starts a field code.
std::string execArgument(const std::string& program) {
    // The path /opt/a$b%/x comes out as "/opt/a\$b%%/x", quotes included.
    std::string argument = "\"";
    for (const char character : program) {
        if (character == '"' || character == '`' || character == '$' || character == '\\') {
            argument += '\\';
        }
        if (character == '%') {
            argument += '%';
        }
        argument += character;
    }
    argument += '"';
    return argument;
}

// The program an "Exec" command (already unescaped as a value) starts: its first argument.
std::string firstExecArgument(std::string_view command) {
    std::string argument;
    std::size_t index = 0;
    if (!command.empty() && command.front() == '"') {
        // A quoted argument ends at the first quote that is not escaped, so spaces inside it
        // belong to the path.
        for (index = 1; index < command.size() && command[index] != '"'; ++index) {
            if (command[index] == '\\' && index + 1 < command.size()) {
                // Skips the backslash and takes the next character literally, so an escaped quote
                // does not end the argument.
                ++index;
            }
            argument += command[index];
        }
    } else {
        // An unquoted argument, as other programs may write it, ends at the first space.
        for (; index < command.size() && command[index] != ' '; ++index) {
            argument += command[index];
        }
    }
    // Percent signs are undone in a second pass, after the quoting: "%%" becomes "%", while a
    // field code such as "%u" stays as it is.
    std::string program;
    for (std::size_t at = 0; at < argument.size(); ++at) {
        program += argument[at];
        if (argument[at] == '%' && at + 1 < argument.size() && argument[at + 1] == '%') {
            ++at;
        }
    }
    return program;
}

// The keys of the "[Desktop Entry]" group, their values unescaped.
std::vector<std::pair<std::string, std::string>> desktopEntryKeys(std::string_view contents) {
    std::vector<std::pair<std::string, std::string>> keys;
    bool inEntryGroup = false;
    while (!contents.empty()) {
        const auto end = contents.find('\n');
        std::string_view line = contents.substr(0, end);
        // The last line may lack a newline; the rest is then consumed whole, which ends the loop.
        contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // Any other group header switches collecting off, so the Exec key of a "[Desktop
            // Action ...]" group is not mistaken for the entry's own.
            inEntryGroup = line == "[Desktop Entry]";
            continue;
        }
        // Splits at the first '=', so a value may itself contain more of them.
        const auto equals = line.find('=');
        if (!inEntryGroup || equals == std::string_view::npos) {
            continue;
        }
        auto key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ') {
            key.remove_suffix(1);
        }
        auto value = line.substr(equals + 1);
        while (!value.empty() && value.front() == ' ') {
            value.remove_prefix(1);
        }
        // Repeated keys are all kept in file order, leaving it to the caller to decide which one
        // counts.
        keys.emplace_back(std::string(key), unescapedValue(value));
    }
    return keys;
}

}  // namespace

AutostartLoginItemService::AutostartLoginItemService(const std::string& applicationIdentifier,
                                                     std::string applicationName,
                                                     std::optional<std::filesystem::path> program)
    : applicationName_(std::move(applicationName)),
      program_(std::move(program)),
      entryPath_(system::userDefaultsDirectory() / "autostart" /
                 (applicationIdentifier + ".desktop")) {
    // A '/' would make entryPath_ point outside the autostart folder, and an empty identifier
    // would give a file named just ".desktop".
    if (applicationIdentifier.empty() || applicationIdentifier.find('/') != std::string::npos) {
        throw std::invalid_argument("\"" + applicationIdentifier +
                                    "\" cannot name an autostart entry");
    }
}

std::optional<std::filesystem::path> AutostartLoginItemService::currentProgram() {
    std::error_code error;
    // On Linux this link leads to the executable of the running process, however it was started.
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.empty() || !program.is_absolute()) {
        return std::nullopt;
    }
    return program;
}

LoginItemStatus AutostartLoginItemService::status() {
    if (!program_) {
        // Decided before the file is read: with no program there is nothing to compare an entry
        // with.
        return LoginItemStatus::notFound;
    }
    std::string contents;
    try {
        contents = files::readContents(entryPath_);
    } catch (const Error&) {
        // An entry that cannot be read counts as no registration, not as an error.
        return LoginItemStatus::notRegistered;
    }
    bool launchesProgram = false;
    bool switchedOff = false;
    for (const auto& [key, value] : desktopEntryKeys(contents)) {
        if (key == "Exec") {
            // The last Exec key decides. The paths are compared as text, so an entry left by a
            // copy of the program in another place does not count as registered.
            launchesProgram = firstExecArgument(value) == program_->string();
        } else if (key == "Hidden") {
            // Either key can switch the entry off, and once one has, no later line switches it
            // back on.
            switchedOff = switchedOff || value == "true";
        } else if (key == "X-GNOME-Autostart-enabled") {
            switchedOff = switchedOff || value == "false";
        }
    }
    return launchesProgram && !switchedOff ? LoginItemStatus::enabled
                                           : LoginItemStatus::notRegistered;
}

std::optional<std::string> AutostartLoginItemService::unavailability() {
    // registerApplication() uses the same check and gives this text as the description of its
    // error.
    if (!program_) {
        return "The application's program could not be found, so it cannot be started at login.";
    }
    return std::nullopt;
}

void AutostartLoginItemService::registerApplication() {
    if (const auto reason = unavailability()) {
        throw cocoaError(CocoaErrorCode::fileNoSuchFile, {.localizedDescription = *reason});
    }
    // Both encodings are needed, and in this order. A '$' in the path becomes "\$" as an argument
    // and then "\\$" as a value; a single backslash ends up as four. Neither off switch is
    // written, so status() reads this entry as enabled.
    const std::string entry =
        "[Desktop Entry]\nType=Application\nName=" + escapedValue(applicationName_) +
        "\nExec=" + escapedValue(execArgument(program_->string())) + "\n";
    // The autostart folder may not exist yet, and the entry is written inside it.
    files::createDirectory(entryPath_.parent_path());
    files::writeAtomically(entryPath_, entry);
}

void AutostartLoginItemService::unregisterApplication() {
    // Needs no program, so an entry can be removed even when registering is unavailable.
    files::removeItemIfPresent(entryPath_);
}

}  // namespace platform::loginitems
