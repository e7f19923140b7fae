/*
 * Checks SHA-1 and SHA-256 digests taken in one call, in pieces and from files. Fixed vectors
 * anchor the one-call form, which then serves as the reference for a large file. Hashing a file
 * continues a hasher that the caller supplies, so a prefix can be fed in first.
 */
#include "Platform/Crypto/Digest.h"

#include <gtest/gtest.h>

#include <string>

#include "Platform/Errors/Error.h"
#include "Platform/Files/FileError.h"
#include "TestSupport/TemporaryDirectory.h"

using platform::crypto::SHA1;
using platform::crypto::SHA256;

namespace {

struct Vector {
    std::string input;
    std::string sha256;
    std::string sha1;
};

// The 56-byte message needs a second 64-byte block, since padding adds at least one byte and an
// 8-byte length: 56 + 1 + 8 = 65.
const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
     "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {std::string(1'000'000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
     "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
};

TEST(DigestTest, MatchesTheStandardVectors) {
    for (const auto& vector : kVectors) {
        // Cut to 16 characters so that the million-letter input does not flood a failure message.
        SCOPED_TRACE(vector.input.substr(0, 16));
        EXPECT_EQ(SHA256::hashHex(vector.input), vector.sha256);
        EXPECT_EQ(SHA1::hashHex(vector.input), vector.sha1);
    }
}

TEST(DigestTest, UpdatesInPiecesGiveTheSameDigest) {
    const std::string& input = kVectors[3].input;
    SHA256 sha256;
    SHA1 sha1;
    // 4093 is not a multiple of the 64-byte block, so pieces end at shifting places inside a
    // block. The last of the 245 pieces has only 1308 bytes.
    for (std::size_t offset = 0; offset < input.size(); offset += 4093) {
        const auto piece = std::string_view(input).substr(offset, 4093);
        sha256.update(piece);
        sha1.update(piece);
    }
    EXPECT_EQ(sha256.finalizeHex(), kVectors[3].sha256);
    EXPECT_EQ(sha1.finalizeHex(), kVectors[3].sha1);
    // Finalizing uses the hasher up: both further input and a second digest are refused.
    EXPECT_THROW(sha256.update("more"), std::logic_error);
    EXPECT_THROW(sha256.finalizeHex(), std::logic_error);
}

TEST(DigestTest, HashesFilesLargerThanOneChunkAndCanBePrimed) {
    testsupport::TemporaryDirectory folder;
    const std::string contents = std::string(3 * (1 << 20) + 17, 'x');
    const auto file = folder.write("weights.bin", contents);
    SHA256 sha256;
    EXPECT_EQ(platform::crypto::hashFileHex(file, sha256), SHA256::hashHex(contents));

    // A git blob identifier: the hash of "blob <size>" and a zero byte before the contents.
    const auto empty = folder.write("empty", "");
    SHA1 blob;
    // The zero byte is appended on its own, because a string built from a literal would stop at
    // it.
    blob.update(std::string("blob 0") + '\0');
    EXPECT_EQ(platform::crypto::hashFileHex(empty, blob),
              "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391");
}

TEST(DigestTest, AFileThatCannotBeReadFailsWithAMissingFileError) {
    testsupport::TemporaryDirectory folder;
    SHA256 sha256;
    try {
        platform::crypto::hashFileHex(folder / "absent", sha256);
        FAIL() << "hashing a missing file succeeded";
    } catch (const platform::Error& error) {
        EXPECT_TRUE(platform::files::isMissingFileError(error));
        EXPECT_EQ(error.filePath(), folder / "absent");
    }
}

}  // namespace
