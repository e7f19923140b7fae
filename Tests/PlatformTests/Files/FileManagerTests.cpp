/*
 * Exercises the file functions of platform::files against real items on disk: reading, atomic
 * writing, moving, copying, listing, enumerating, file handles and UTF-8 text. A test lays out its
 * items in the fixture's temporary folder, calls the functions and then checks what the disk holds
 * or what came back. Where a call has to fail, it is wrapped in a lambda that failureOf runs, and
 * the caught Error is compared by Cocoa code and often by path. Tests share no items, since
 * GoogleTest builds a new fixture object for each one.
 */
#include "Platform/Files/FileManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "Platform/Errors/CocoaError.h"
#include "Platform/Files/FileError.h"
#include "Platform/Files/FileHandle.h"
#include "TestSupport/Failures.h"
#include "TestSupport/TemporaryDirectory.h"

namespace files = platform::files;
using platform::CocoaErrorCode;
using platform::Error;
using testsupport::failureOf;

namespace {

class FileManagerTest : public testing::Test {
  protected:
    testsupport::TemporaryDirectory folder;
};

// Runs a table of failing calls through one set of checks. A missing item gives fileReadNoSuchFile
// from the two reading calls but fileNoSuchFile from those that remove, move, create or write, so
// callers cannot compare against a single code.
TEST_F(FileManagerTest, FailuresAreCocoaErrorsWithThePathAndThePOSIXCause) {
    const auto absent = folder / "absent";
    const auto existing = folder.write("existing", "x");
    struct Case {
        const char* name;
        std::function<void()> operation;
        CocoaErrorCode code;
        std::filesystem::path path;
    };
    // The lambdas run in the loop below, not while the table is built, so "a" is written just
    // before its move is tried. In "move onto" the expected path is the destination that is in the
    // way, while in "move from" it is the missing source.
    const Case cases[] = {
        {"read", [&] { files::readContents(absent); }, CocoaErrorCode::fileReadNoSuchFile, absent},
        {"attributes", [&] { files::attributesOfItem(absent); }, CocoaErrorCode::fileReadNoSuchFile,
         absent},
        {"remove", [&] { files::removeItem(absent); }, CocoaErrorCode::fileNoSuchFile, absent},
        {"move from", [&] { files::moveItem(absent, folder / "b"); },
         CocoaErrorCode::fileNoSuchFile, absent},
        {"move onto", [&] { files::moveItem(folder.write("a", "a"), existing); },
         CocoaErrorCode::fileWriteFileExists, existing},
        {"folder over file", [&] { files::createDirectory(existing, true); },
         CocoaErrorCode::fileWriteFileExists, existing},
        {"folder without parent", [&] { files::createDirectory(absent / "child", false); },
         CocoaErrorCode::fileNoSuchFile, absent / "child"},
        {"write into missing folder", [&] { files::writeAtomically(absent / "f", "x"); },
         CocoaErrorCode::fileNoSuchFile, absent / "f"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const Error error = failureOf<Error>(testCase.operation);
        EXPECT_TRUE(isCocoaError(error, testCase.code)) << error.code() << " " << error.what();
        EXPECT_EQ(error.filePath(), testCase.path);
        // A fatal check, because the next line dereferences the pointer.
        ASSERT_NE(error.underlyingError(), nullptr);
        EXPECT_EQ(error.underlyingError()->domain(), "NSPOSIXErrorDomain");
    }
    // A missing item counts as a missing-file error, while a file standing where a folder is
    // wanted does not, though both are Cocoa file errors.
    EXPECT_TRUE(files::isMissingFileError(failureOf<Error>([&] { files::readContents(absent); })));
    EXPECT_FALSE(files::isMissingFileError(
        failureOf<Error>([&] { files::createDirectory(existing, true); })));
}

TEST_F(FileManagerTest, RemovingWhatIsAlreadyGoneIsNotAFailureWhenAskedSo) {
    folder.write("tree/a/b.bin", "b");
    // The return value tells whether something was removed: true for the whole tree the first
    // time, false without an error once it is gone.
    EXPECT_TRUE(files::removeItemIfPresent(folder / "tree"));
    EXPECT_FALSE(files::fileExists(folder / "tree"));
    EXPECT_FALSE(files::removeItemIfPresent(folder / "tree"));
}

TEST_F(FileManagerTest, ReportsKindAndSizeWithoutFollowingALink) {
    const auto file = folder.write("model/weights.bin", std::string(1234, 'w'));
    std::filesystem::create_symlink(folder / "model", folder / "link");

    const auto fileAttributes = files::attributesOfItem(file);
    EXPECT_EQ(fileAttributes.type, files::FileType::regular);
    EXPECT_EQ(fileAttributes.size, 1234);
    EXPECT_EQ(files::fileSize(file), 1234);
    EXPECT_EQ(files::attributesOfItem(folder / "model").type, files::FileType::directory);
    // attributesOfItem describes the link itself, whereas isDirectory and fileExists below look
    // through it to the folder it points to.
    EXPECT_EQ(files::attributesOfItem(folder / "link").type, files::FileType::symbolicLink);

    EXPECT_TRUE(files::isDirectory(folder / "link"));
    EXPECT_TRUE(files::fileExists(folder / "link/weights.bin"));
    EXPECT_EQ(files::resolvingSymlinks(folder / "link/weights.bin"),
              files::resolvingSymlinks(file));
    // The last component need not exist for the rest to be resolved. The right-hand side resolves
    // the temporary folder too, because its own path may run through a link.
    EXPECT_EQ(files::resolvingSymlinks(folder / "link/../absent"),
              files::resolvingSymlinks(folder.path()) / "absent");
}

TEST_F(FileManagerTest, TheAllocatedSizeLeavesOutTheHolesOfASparseFile) {
    const auto sparse = folder.write("sparse.bin", std::string(5000, 's'));
    // Grows the file from 5000 bytes to 32 MiB (33554432) without writing the added part, which
    // leaves a hole on file systems that support them.
    std::filesystem::resize_file(sparse, 32 << 20);
    const auto attributes = files::attributesOfItem(sparse);
    EXPECT_EQ(attributes.size, 32 << 20);
    ASSERT_TRUE(attributes.allocatedSize);
    // Disk space is handed out in blocks, so the allocated size is checked as a range: no less
    // than the 5000 bytes written, and under 1 MiB, far below the 32 MiB length.
    EXPECT_GE(*attributes.allocatedSize, 5000);
    EXPECT_LT(*attributes.allocatedSize, 1 << 20);

    // An empty file has an allocated size, and it is 0; a folder has no value at all. Callers must
    // keep the two apart.
    EXPECT_EQ(files::attributesOfItem(folder.write("empty.bin", "")).allocatedSize, 0);
    EXPECT_FALSE(files::attributesOfItem(folder.path()).allocatedSize) << "folders have none";
}

TEST_F(FileManagerTest, AtomicWritesReplaceTheWholeFileAndLeaveNothingBeside) {
    const auto marker = folder / ".revision";
    files::writeAtomically(marker, "first revision\n");
    // The second text is shorter than the first, so any bytes left over from "first revision"
    // would show in the read below.
    files::writeAtomically(marker, "2\n");
    EXPECT_EQ(files::readContents(marker), "2\n");
    // Counts the folder's entries: a temporary file left by either write would make it more than
    // 1. This has to come before createFile adds another item.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_TRUE(files::createFile(folder / "empty"));
    EXPECT_EQ(files::fileSize(folder / "empty"), 0);
    // A missing parent folder is answered with false here, not with a thrown error as
    // writeAtomically does.
    EXPECT_FALSE(files::createFile(folder / "absent/empty"));
}

TEST_F(FileManagerTest, MovesItemsAndCreatesFoldersWithTheirParents) {
    const auto source = folder.write("download.partial", "body");
    files::createDirectory(folder / "a/b/c");
    files::createDirectory(folder / "a/b/c");  // an existing folder is fine with intermediates
    files::moveItem(source, folder / "a/b/c/model.bin");
    EXPECT_FALSE(files::fileExists(source));
    EXPECT_EQ(files::readContents(folder / "a/b/c/model.bin"), "body");
}

TEST_F(FileManagerTest, CopiesAFolderWholeOnlyWhereNothingIsAndListsAFoldersItems) {
    folder.write("former/history.json", "[]");
    folder.write("former/Recordings/a.wav", "RIFF");
    // The target is relative, so the copied link names the history.json beside it in the copy and
    // not the one in the source.
    std::filesystem::create_symlink("history.json", folder / "former/link");

    files::copyItem(folder / "former", folder / "copy");
    EXPECT_EQ(files::readContents(folder / "copy/history.json"), "[]");
    EXPECT_EQ(files::readContents(folder / "copy/Recordings/a.wav"), "RIFF");
    EXPECT_EQ(files::attributesOfItem(folder / "copy/link").type, files::FileType::symbolicLink);
    EXPECT_TRUE(files::fileExists(folder / "former/history.json")) << "the source stays";

    EXPECT_TRUE(
        isCocoaError(failureOf<Error>([&] { files::copyItem(folder / "former", folder / "copy"); }),
                     CocoaErrorCode::fileWriteFileExists));
    EXPECT_TRUE(files::isMissingFileError(
        failureOf<Error>([&] { files::copyItem(folder / "absent", folder / "elsewhere"); })));

    // A set, because directory listings come in no particular order.
    std::set<std::string> items;
    for (const auto& item : files::contentsOfDirectory(folder / "copy")) {
        items.insert(item.lexically_relative(folder / "copy").string());
    }
    EXPECT_EQ(items, (std::set<std::string>{"history.json", "Recordings", "link"}))
        << "one level only";
    files::createDirectory(folder / "empty");
    EXPECT_TRUE(files::contentsOfDirectory(folder / "empty").empty());
    EXPECT_TRUE(files::isMissingFileError(
        failureOf<Error>([&] { files::contentsOfDirectory(folder / "absent"); })));
}

TEST_F(FileManagerTest, EnumeratesDepthFirstAndCanSkipAFolder) {
    folder.write("repo/config.json", "{}");
    folder.write("repo/Encoder.mlmodelc/coremldata.bin", "c");
    folder.write("repo/Encoder.mlmodelc/weights/weight.bin", "w");
    folder.write("repo/extra/notes.txt", "n");

    auto enumerator = files::DirectoryEnumerator::make(folder / "repo");
    ASSERT_TRUE(enumerator);
    std::set<std::string> seen;
    while (const auto entry = enumerator->next()) {
        const auto relative = entry->lexically_relative(folder / "repo").string();
        seen.insert(relative);
        if (entry->extension() == ".mlmodelc") {
            // Applies to the entry that next() has just returned, so it must be called before the
            // following next(). The skipped folder is still seen itself; its coremldata.bin and
            // weights are not, while extra/notes.txt shows that the walk goes on into other
            // folders.
            enumerator->skipDescendants();
        }
    }
    EXPECT_EQ(seen, (std::set<std::string>{"config.json", "Encoder.mlmodelc", "extra",
                                           "extra/notes.txt"}));
    EXPECT_FALSE(files::DirectoryEnumerator::make(folder / "absent"));
}

TEST_F(FileManagerTest, FileHandlesAppendTruncateAndReadInChunks) {
    const auto path = folder.write("part", "01234");
    {
        auto handle = files::FileHandle::forWriting(path);
        // Opening for writing keeps the existing five bytes, and seekToEnd returns the offset it
        // reached, so the next write appends instead of overwriting "01234".
        EXPECT_EQ(handle.seekToEnd(), 5u);
        handle.write("56789");
        handle.close();
    }
    EXPECT_EQ(files::readContents(path), "0123456789");
    {
        auto handle = files::FileHandle::forWriting(path);
        // Without this the three new bytes would replace just the start of the ten already there.
        handle.truncate(0);
        handle.write("new");
    }
    auto reader = files::FileHandle::forReading(path);
    EXPECT_EQ(reader.read(2), "ne");
    // A read may return less than asked for: one byte is left of "new", so 10 gives "w", and the
    // empty string after it marks the end of the file.
    EXPECT_EQ(reader.read(10), "w");
    EXPECT_EQ(reader.read(10), "");
    EXPECT_TRUE(
        isCocoaError(failureOf<Error>([&] { files::FileHandle::forWriting(folder / "absent"); }),
                     CocoaErrorCode::fileNoSuchFile));
}

// Whole files of any size, and a stream whose length no size tells (a pipe), which is read to
// its end through buffers that grow as it fills them.
TEST_F(FileManagerTest, ReadsWholeFilesAndStreamsOfUnknownLength) {
    // 196615 bytes, seven more than three blocks of 65536, so the last part is a short one. The
    // letters repeat every 23 bytes, which does not divide 65536, so a block that is lost, doubled
    // or out of place changes the text.
    std::string pattern(3 * 65536 + 7, '\0');
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<char>('a' + i % 23);
    EXPECT_EQ(files::readContents(folder.write("empty", "")), "");
    EXPECT_EQ(files::readContents(folder.write("one", "x")), "x");
    EXPECT_EQ(files::readContents(folder.write("large", pattern)), pattern);

    const auto pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The writer needs a thread of its own: opening the pipe blocks until readContents opens the
    // other end. The stream closes when the lambda returns, which is what lets the reader see the
    // end.
    std::thread writer([&] {
        // Opening a pipe waits for its reader, and writing waits while the pipe is full.
        std::ofstream stream(pipe, std::ios::binary);
        stream.write(pattern.data(), static_cast<std::streamsize>(pattern.size()));
    });
    const auto read = files::readContents(pipe);
    // Joined before the checks, since destroying a thread that is still joinable ends the program.
    writer.join();
    EXPECT_EQ(read.size(), pattern.size());
    EXPECT_EQ(read, pattern);
}

}  // namespace

TEST_F(FileManagerTest, ReadsUTF8TextWithoutItsByteOrderMark) {
    EXPECT_EQ(files::readUTF8Contents(folder.write("plain", "Zoë\nline")), "Zoë\nline");
    EXPECT_EQ(files::readUTF8Contents(folder.write("marked", "\xEF\xBB\xBFterm")), "term");
    // Only one mark, and only at the start, is an encoding signature.
    EXPECT_EQ(files::readUTF8Contents(folder.write("twice", "\xEF\xBB\xBF\xEF\xBB\xBFx")),
              "\xEF\xBB\xBFx");
    // The same three bytes anywhere but at the start are ordinary text and stay.
    EXPECT_EQ(files::readUTF8Contents(folder.write("inner", "a\xEF\xBB\xBF")), "a\xEF\xBB\xBF");
    EXPECT_EQ(files::readUTF8Contents(folder.write("empty", "")), "");
}

TEST_F(FileManagerTest, RefusesBytesThatAreNotUTF8AsAnInapplicableEncoding) {
    // Different ways to be malformed: a lead byte with nothing after it (twice), a continuation
    // byte on its own, an encoded surrogate (U+D800), a value past U+10FFFF (0x110000), and a
    // two-byte form of "/", which has to be written as one byte.
    for (const char* bytes :
         {"caf\xE9", "\xC3", "a\x80z", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC0\xAF"}) {
        const auto file = folder.write("latin1", bytes);
        const Error error = failureOf<Error>([&] { files::readUTF8Contents(file); });
        EXPECT_TRUE(
            platform::isCocoaError(error, CocoaErrorCode::fileReadInapplicableStringEncoding))
            << bytes;
        EXPECT_EQ(error.filePath(), file);
    }
    const auto absent = folder / "absent";
    // A file that is not there keeps its own code, so callers can tell it from one whose bytes
    // cannot be decoded.
    EXPECT_TRUE(platform::isCocoaError(failureOf<Error>([&] { files::readUTF8Contents(absent); }),
                                       CocoaErrorCode::fileReadNoSuchFile));
}
