#include "TestSupport/OnnxTestGraphs.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "Platform/Crypto/Digest.h"
#include "Platform/Files/FileManager.h"
#include "TestSupport/ChildProcess.h"

namespace testsupport {

namespace {

const std::filesystem::path scriptFolder = TALVORO_ONNX_SCRIPT_FOLDER;
const std::filesystem::path graphCache = TALVORO_ONNX_GRAPH_CACHE;

// Runs one of our graph scripts with its arguments and a fresh folder to write into, once per
// version of the script and arguments: later calls find the folder named after their hash.
// The script writes beside the final folder, which it then becomes in one step, so that tests
// running side by side never see a folder half written; the first move wins.
std::filesystem::path writtenByScript(const std::string& script,
                                      const std::vector<std::string>& arguments) {
    const auto scriptPath = scriptFolder / script;
    platform::crypto::SHA256 hash;
    for (const auto& argument : arguments) {
        hash.update(argument + "\n");
    }
    const auto folder = graphCache / platform::crypto::hashFileHex(scriptPath, hash).substr(0, 16);
    if (std::filesystem::exists(folder)) {
        return folder;
    }
    std::filesystem::create_directories(graphCache);
    std::string pattern = (graphCache / "staging-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder in " + graphCache.string());
    }
    const std::filesystem::path staging = pattern;
    const auto log = graphCache / (staging.filename().string() + ".log");
    // Debian's interpreter, which has python3-onnx, whatever else is first on the PATH.
    std::vector<std::string> command{"/usr/bin/python3", scriptPath.string(), staging.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const auto child = spawnChild(command, {.file = log, .errorsWithOutput = true});
    const int status = child ? waitForChild(*child) : -1;
    std::error_code ignored;
    if (status != 0) {
        std::filesystem::remove_all(staging, ignored);
        const auto output = platform::files::readContents(log);
        std::filesystem::remove(log, ignored);
        throw std::runtime_error(script + " failed: " + output);
    }
    std::filesystem::remove(log, ignored);
    std::error_code moved;
    std::filesystem::rename(staging, folder, moved);
    if (moved) {
        std::filesystem::remove_all(staging, ignored);
    }
    return folder;
}

}  // namespace

std::filesystem::path onnxTestGraph(std::string_view name) {
    static const auto folder = writtenByScript("write_test_graphs.py", {});
    return folder / (std::string(name) + ".onnx");
}

std::filesystem::path parakeetExportStandIn(std::string_view kind,
                                            const std::vector<std::string>& flags) {
    std::vector<std::string> arguments{std::string(kind)};
    arguments.insert(arguments.end(), flags.begin(), flags.end());
    return writtenByScript("write_parakeet_exports.py", arguments);
}

std::filesystem::path sileroVoiceActivityModel() {
    return TALVORO_SILERO_VAD_MODEL;
}

}  // namespace testsupport
