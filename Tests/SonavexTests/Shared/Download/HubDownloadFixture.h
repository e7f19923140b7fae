#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Platform/Files/FileManager.h"
#include "Platform/Time/ManualClock.h"
#include "Sonavex/Shared/Download/HFClient.h"
#include "Sonavex/Shared/Download/ModelRegistry.h"
#include "TestSupport/LoopbackHub.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {

// Bytes that differ from position to position, so that a misplaced block shows.
inline std::string patternedBytes(std::size_t count, std::uint32_t seed = 1) {
    std::string bytes(count, '\0');
    std::uint32_t state = seed;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// A loopback hub serving the repository "o/a", reached through "REGISTRY_URL", with every
// wait of the engine on a manual clock that the test advances.
class HubDownloadFixture : public ::testing::Test {
  protected:
    static constexpr std::string_view kRepo = "o/a";

    HubDownloadFixture() {
        platform::time::setCurrentClock(clock);
        ::setenv("REGISTRY_URL", hub.baseURL().c_str(), 1);
    }

    // Puts a file on the hub and returns its bytes.
    std::string publish(std::string_view path, std::string bytes) {
        folder.write("hub/" + std::string(kRepo) + "/" + std::string(path), bytes);
        return bytes;
    }
    std::filesystem::path hubFile(std::string_view path) const {
        return folder / ("hub/" + std::string(kRepo) + "/" + std::string(path));
    }
    std::string resolvePath(std::string_view path) const {
        return testsupport::LoopbackHub::resolvePath(kRepo, "main", path);
    }
    platform::net::URLRequest requestFor(std::string_view path) const {
        return HFClient::authorizedRequest(ModelRegistry::resolveModel(kRepo, path, "main"), 1800);
    }

    static std::string contents(const std::filesystem::path& file) {
        return platform::files::readContents(file);
    }

    // Waits, briefly in real time, until something sleeps on the clock until `delay` from
    // now, then lets that much time pass.
    void advanceWhenSleeping(std::chrono::nanoseconds delay) {
        const auto deadline = clock->now() + delay;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            const auto deadlines = clock->pendingDeadlines();
            if (std::find(deadlines.begin(), deadlines.end(), deadline) != deadlines.end()) {
                break;
            }
            ASSERT_LT(std::chrono::steady_clock::now(), limit)
                << "nothing waits " << std::chrono::duration<double>(delay).count() << " s";
            std::this_thread::yield();
        }
        clock->advance(delay);
    }

    const std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    testsupport::TemporaryDirectory folder;
    testsupport::LoopbackHub hub{folder / "hub"};
};

}  // namespace sonavex::tests
