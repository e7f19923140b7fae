// Runs one fuzz driver once on the empty input and on each file given, or on each file in a
// folder given, as libFuzzer runs its seeds, without libFuzzer: the normal build compiles every
// driver into this one program, each driver's entry points renamed after its target
// (fuzz/CMakeLists.txt, FuzzTargets.h), so that a driver that no longer builds, or that fails on
// its own seeds, fails the tests.
//   FuzzSeedReplay TARGET PATH...
// Each input is copied into a buffer of exactly its size, so that the sanitizer build sees a
// read past its end. A driver that fails ends the program as it ends a fuzzing run (an abort or
// a sanitizer's report); the program then names the input it was given last.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "FuzzTargets.h"
#include "TestSupport/ExactSizeText.h"

namespace {

// The files a path names: itself, or the regular files in it (not below it), in the order of
// their names.
std::vector<std::filesystem::path> inputsAt(const std::filesystem::path& path) {
    if (!std::filesystem::is_directory(path)) {
        return {path};
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool readWhole(const std::filesystem::path& path, std::vector<char>& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// Runs the driver on the bytes, from a heap buffer that ends where they end.
void run(const FuzzTarget& target, const std::vector<char>& bytes) {
    const testsupport::ExactSizeText exact(std::string_view(bytes.data(), bytes.size()));
    target.testOneInput(reinterpret_cast<const std::uint8_t*>(exact.view().data()),
                        exact.view().size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TARGET [FILE or FOLDER...]\n", argv[0]);
        return 2;
    }
    const std::string_view name = argv[1];
    const std::span<const FuzzTarget> targets = fuzzTargets();
    const auto target = std::find_if(targets.begin(), targets.end(),
                                     [&](const FuzzTarget& each) { return each.name == name; });
    if (target == targets.end()) {
        std::fprintf(stderr, "unknown fuzz target: %s\n", argv[1]);
        return 2;
    }
    std::vector<std::filesystem::path> inputs;
    for (int index = 2; index < argc; ++index) {
        std::error_code error;
        if (!std::filesystem::exists(argv[index], error)) {
            std::fprintf(stderr, "no such file or folder: %s\n", argv[index]);
            return 2;
        }
        const std::vector<std::filesystem::path> found = inputsAt(argv[index]);
        inputs.insert(inputs.end(), found.begin(), found.end());
    }
    if (target->initialize != nullptr) {
        target->initialize(&argc, &argv);
    }
    // The empty input first, as libFuzzer runs it.
    run(*target, {});
    std::vector<char> bytes;
    for (const std::filesystem::path& input : inputs) {
        if (!readWhole(input, bytes)) {
            std::fprintf(stderr, "cannot read %s\n", input.c_str());
            return 1;
        }
        // Named before it runs, so that a driver that ends the process leaves its name last.
        std::fprintf(stderr, "%s: %s (%zu bytes)\n", argv[1], input.c_str(), bytes.size());
        run(*target, bytes);
    }
    std::fprintf(stderr, "%s: %zu seeds and the empty input ran clean\n", argv[1], inputs.size());
    return 0;
}
