#include "TestSupport/OnnxTestGraphs.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <system_error>

#include "Platform/Crypto/Digest.h"
#include "Platform/Files/FileManager.h"
#include "TestSupport/ChildProcess.h"

namespace testsupport {

namespace {

const std::filesystem::path graphScript = TALVORO_ONNX_GRAPH_SCRIPT;
const std::filesystem::path graphCache = TALVORO_ONNX_GRAPH_CACHE;

// Writes the graphs beside their final folder, then moves them there in one step, so that
// tests running side by side never see a folder half written; the first move wins.
std::filesystem::path writtenGraphs() {
    platform::crypto::SHA256 hash;
    const auto folder = graphCache / platform::crypto::hashFileHex(graphScript, hash).substr(0, 16);
    if (std::filesystem::exists(folder)) {
        return folder;
    }
    std::filesystem::create_directories(graphCache);
    std::string pattern = (graphCache / "staging-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder in " + graphCache.string());
    }
    const std::filesystem::path staging = pattern;
    const auto log = staging / "script.log";
    // Debian's interpreter, which has python3-onnx, whatever else is first on the PATH.
    const auto child = spawnChild({"/usr/bin/python3", graphScript.string(), staging.string()},
                                  {.file = log, .errorsWithOutput = true});
    const int status = child ? waitForChild(*child) : -1;
    if (status != 0) {
        std::error_code ignored;
        std::filesystem::remove_all(staging, ignored);
        throw std::runtime_error("writing the ONNX test graphs failed: " +
                                 platform::files::readContents(log));
    }
    std::filesystem::remove(log);
    std::error_code moved;
    std::filesystem::rename(staging, folder, moved);
    if (moved) {
        std::filesystem::remove_all(staging);
    }
    return folder;
}

}  // namespace

std::filesystem::path onnxTestGraph(std::string_view name) {
    static const auto folder = writtenGraphs();
    return folder / (std::string(name) + ".onnx");
}

std::filesystem::path sileroVoiceActivityModel() {
    return TALVORO_SILERO_VAD_MODEL;
}

}  // namespace testsupport
