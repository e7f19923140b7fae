#include "Platform/System/MappedFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Files/FileError.h"
#include "Platform/System/ProcessMemory.h"
#include "TestSupport/TemporaryDirectory.h"

namespace platform::system {
namespace {

std::string_view text(const MappedFile& file) {
    return {reinterpret_cast<const char*>(file.bytes().data()), file.size()};
}

TEST(MappedFileTests, CopiesShareTheMappingWhichOutlivesTheFile) {
    const testsupport::TemporaryDirectory folder;
    const auto path = folder.write("samples.raw", "0123456789");
    std::optional<MappedFile> copy;
    {
        const auto mapped = MappedFile::map(path);
        copy = mapped;
        EXPECT_EQ(copy->bytes().data(), mapped.bytes().data());
    }
    std::filesystem::remove(path);
    EXPECT_EQ(text(*copy), "0123456789");
}

TEST(MappedFileTests, AnEmptyFileMapsToNoBytes) {
    const testsupport::TemporaryDirectory folder;
    EXPECT_EQ(MappedFile::map(folder.write("empty.raw", "")).size(), 0u);
}

TEST(MappedFileTests, AMissingFileThrowsWithItsPath) {
    const testsupport::TemporaryDirectory folder;
    try {
        MappedFile::map(folder / "missing.raw");
        FAIL() << "mapped a missing file";
    } catch (const Error& error) {
        EXPECT_EQ(error.filePath(), folder / "missing.raw");
        EXPECT_TRUE(files::isMissingFileError(error));
    }
}

TEST(MappedFileTests, ReleasedPagesLeaveResidentMemoryAndReadBackTheSame) {
    const testsupport::TemporaryDirectory folder;
    constexpr std::size_t size = 32 * 1024 * 1024;
    std::string contents(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        contents[i] = static_cast<char>(i * 7 % 251);
    }
    const auto mapped = MappedFile::map(folder.write("samples.raw", contents));
    const auto sum = [&] {
        std::uint64_t total = 0;
        for (const std::byte value : mapped.bytes()) {
            total += static_cast<std::uint64_t>(value);
        }
        return total;
    };
    const std::uint64_t expected = sum();
    const auto touched = currentResidentBytes();

    mapped.releaseResidentPages(0, size);
    const auto released = currentResidentBytes();

    ASSERT_TRUE(touched && released);
    EXPECT_LT(*released + size / 2, *touched);
    EXPECT_EQ(sum(), expected);
    // Ranges beyond the mapping, partly or wholly, are harmless.
    mapped.releaseResidentPages(size - 10, 1000);
    mapped.releaseResidentPages(size + 10, 1000);
    mapped.releaseResidentPages(3, 0);
    EXPECT_EQ(sum(), expected);
}

}  // namespace
}  // namespace platform::system
