#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Platform/System/StandardFolders.h"
#include "Platform/Time/ManualClock.h"
#include "Sonavex/ModelNames/ModelNamesKokoro.h"
#include "Sonavex/Shared/AppLogger.h"
#include "TestSupport/LoopbackHub.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {

// A stage bundle: the programmatic model's marker and a text model program, with the
// flexible-shape attribute (current) or without it (outdated).
inline void writeKokoroStageBundle(const std::filesystem::path& bundle, bool current) {
    platform::ml::writeProgrammaticModelFolder(bundle, "kokoro-stage");
    platform::files::writeAtomically(
        bundle / "model.mil",
        current ? "program(1.0)\nfunc main<ios17>(tensor<fp16, [1, ?]> x) "
                  "[FlexibleShapeInformation = \"(...)\"] {\n}\n"
                : "program(1.0)\nfunc main<ios17>(tensor<fp16, [1, 128]> x) {\n}\n");
}

// A loopback hub, reached through "REGISTRY_URL", serving the Kokoro repository as the test
// writes it, a home folder of the test's own (so the synthesis cache root is fresh), and the
// engine's waits on a manual clock that the test advances.
class RovizeRudHubFixture : public ::testing::Test {
  protected:
    static constexpr std::string_view kRepository = "Brintel/kokoro-82m-coreml";

    RovizeRudHubFixture() {
        platform::time::setCurrentClock(clock);
        ::setenv("REGISTRY_URL", hub.baseURL().c_str(), 1);
    }

    // Puts a file of the Kokoro repository on the hub.
    void publish(const std::string& path, std::string_view bytes) {
        served.write(std::string(kRepository) + "/" + path, bytes);
    }
    void unpublish(const std::string& path) {
        std::filesystem::remove_all(served.path() / kRepository / path);
    }
    static void writeBundle(const std::filesystem::path& bundle, bool current) {
        writeKokoroStageBundle(bundle, current);
    }
    void publishBundle(const std::string& folder, const std::string& name, bool current = true) {
        writeBundle(served.path() / kRepository / folder / name, current);
    }
    // A pack folder of the repository ("ANE", "ANE-zh", "ANE-ja") with its stage bundles,
    // vocabulary and default voice, and for Mandarin the polyphone model.
    void publishPack(const std::string& folder, const std::string& defaultVoiceFile,
                     bool current = true) {
        for (const auto& name : ModelNames::RovizeRud::requiredCoreMLModels()) {
            publishBundle(folder, name, current);
        }
        publish(folder + "/vocab.json", R"({"a": 1})");
        publish(folder + "/" + defaultVoiceFile, voiceBytes(1));
        if (folder == "ANE-zh") {
            publishBundle(folder, "g2pw/g2pw.mlmodelc");
        }
    }

    // 510 × 256 little-endian floats, distinct per seed.
    static std::string voiceBytes(int seed) {
        std::string bytes;
        bytes.reserve(522240);
        for (int index = 0; index < 510 * 256; ++index) {
            const float value = static_cast<float>(seed) + static_cast<float>(index % 256) / 256.0f;
            char word[4];
            std::memcpy(word, &value, 4);
            bytes.append(word, 4);
        }
        return bytes;
    }
    // The JSON form of voiceBytes: rows "1" to "510".
    static std::string voiceJSON(int seed) {
        std::string text = "{";
        for (int row = 1; row <= 510; ++row) {
            text += (row > 1 ? ",\"" : "\"") + std::to_string(row) + "\":[";
            for (int column = 0; column < 256; ++column) {
                const float value = static_cast<float>(seed) + static_cast<float>(column) / 256.0f;
                text += (column ? "," : "") + std::to_string(value);
            }
            text += "]";
        }
        return text + "}";
    }

    std::string resolvePath(std::string_view revision, std::string_view path) const {
        return testsupport::LoopbackHub::resolvePath(kRepository, revision, path);
    }
    std::vector<std::string> requestPaths() const {
        std::vector<std::string> paths;
        for (const auto& request : hub.requests()) {
            paths.push_back(request.path);
        }
        return paths;
    }
    std::vector<std::string> logged(std::string_view category) const {
        return capture.messages(category);
    }
    bool wasLogged(std::string_view category, std::string_view line) const {
        const auto lines = logged(category);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Whether the line was logged under the category at the level.
    bool wasLoggedAt(std::string_view category, AppLogger::Level level,
                     std::string_view line) const {
        const auto entries = capture.entries();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const platform::log::LogEntry& entry) {
                               return entry.category == category && entry.message == line &&
                                      entry.type == AppLogger::logType(level);
                           });
    }
    // The synthesis cache root in the test's home, and its models folder.
    static std::filesystem::path cacheRoot() {
        return platform::system::homeDirectory() / ".cache/sonavex";
    }
    static std::filesystem::path defaultModels() { return cacheRoot() / "Models"; }

    // Lets time pass for a wait of the engine once something sleeps on the clock.
    void advanceWhenSleeping(std::chrono::nanoseconds delay) {
        const auto deadline = clock->now() + delay;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            const auto deadlines = clock->pendingDeadlines();
            if (std::find(deadlines.begin(), deadlines.end(), deadline) != deadlines.end()) {
                break;
            }
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "nothing waits";
            std::this_thread::yield();
        }
        clock->advance(delay);
    }

    static std::string contents(const std::filesystem::path& file) {
        return platform::files::readContents(file);
    }

    const std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    testsupport::TemporaryDirectory home;
    testsupport::TemporaryDirectory served;
    testsupport::TemporaryDirectory work;
    const platform::system::ScopedStandardFoldersOverride folders{home.path()};
    testsupport::LoopbackHub hub{served.path()};
    platform::log::ScopedLogCapture capture;
};

}  // namespace sonavex::tests
