#include "Platform/System/MappedFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Files/FileError.h"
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

}  // namespace
}  // namespace platform::system
