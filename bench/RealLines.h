#pragma once

// Real lines to read one per call, as the front ends are called: a few thousand sentences per
// language from the body of real text the readings diff reads (scripts/readings/corpus.sh makes
// it once from pinned packages, in timing/ beside the lines the diff reads), those that hold a
// number and as many that hold none.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// The folder of the real text: TALVORO_READINGS_CORPUS where it is set, else the one
// scripts/readings/corpus.sh under `sourceRoot` prints, making it first where it is not made yet.
inline std::string readingsCorpusFolder(std::string_view sourceRoot) {
    if (const char* named = std::getenv("TALVORO_READINGS_CORPUS"); named != nullptr) {
        return named;
    }
    const std::string command = "'" + std::string(sourceRoot) + "/scripts/readings/corpus.sh'";
    FILE* started = ::popen(command.c_str(), "r");
    if (started == nullptr) {
        throw std::runtime_error("cannot start " + command);
    }
    std::string folder;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, started) != nullptr) {
        folder += buffer;
    }
    if (::pclose(started) != 0 || folder.empty()) {
        throw std::runtime_error(command + " made no body of real text");
    }
    while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) {
        folder.pop_back();
    }
    return folder;
}

// Which lines of a language: those that hold a number, or prose that holds none.
enum class LineKind { numbers, prose };

// The language's lines of that kind, one string each, without their line ends. The readings
// diff's files escape nothing in a sentence: the corpus holds no tab and no line break in one.
inline std::vector<std::string> realLines(const std::string& corpusFolder,
                                          std::string_view language, LineKind kind) {
    const std::string path = corpusFolder + "/timing/" + std::string(language) +
                             (kind == LineKind::numbers ? ".numbers.txt" : ".prose.txt");
    std::ifstream file(path);
    if (!file) {
        throw std::runtime_error("cannot read " + path + " (made by scripts/readings/corpus.sh)");
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    if (lines.empty()) {
        throw std::runtime_error(path + " holds no line");
    }
    return lines;
}

}  // namespace bench
