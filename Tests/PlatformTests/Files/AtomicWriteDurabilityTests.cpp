// The atomic write must put the new contents on the storage device before the rename that
// makes them the file's, or a crash in between can leave an empty file where the old one was.
// This program stands in for the C library's fsync and rename, passing every call on, so the
// test can see the order in which the write makes them.

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

std::atomic<bool> recording{false};
std::mutex callsMutex;
std::vector<std::string> calls;

void note(std::string call) {
    if (recording) {
        std::lock_guard lock(callsMutex);
        calls.push_back(std::move(call));
    }
}

std::string pathOfDescriptor(int descriptor) {
    std::error_code error;
    const auto path =
        std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error);
    return error ? std::string("?") : path.string();
}

template <typename Function>
Function* next(const char* name) {
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int descriptor) {
    note("fsync " + pathOfDescriptor(descriptor));
    static auto* const real = next<int(int)>("fsync");
    return real(descriptor);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    note(std::string("rename ") + from + " -> " + to);
    static auto* const real = next<int(const char*, const char*)>("rename");
    return real(from, to);
}

namespace {

TEST(AtomicWriteDurabilityTest, TheNewFileReachesTheDiskBeforeTheRenameAndTheRenameAfter) {
    testsupport::TemporaryDirectory folder;
    const auto destination = folder / "settings.json";
    folder.write("settings.json", "old");

    recording = true;
    platform::files::writeAtomically(destination, "new");
    recording = false;

    EXPECT_EQ(platform::files::readContents(destination), "new");
    std::lock_guard lock(callsMutex);
    ASSERT_EQ(calls.size(), 3u) << testing::PrintToString(calls);
    const std::string temporaryPrefix = "fsync " + destination.string() + ".tmp-";
    ASSERT_TRUE(calls[0].starts_with(temporaryPrefix)) << calls[0];
    const std::string temporary = calls[0].substr(std::string("fsync ").size());
    EXPECT_EQ(calls[1], "rename " + temporary + " -> " + destination.string());
    // The folder's entry for the new name is made durable too.
    EXPECT_EQ(calls[2], "fsync " + folder.path().string());
}

}  // namespace
