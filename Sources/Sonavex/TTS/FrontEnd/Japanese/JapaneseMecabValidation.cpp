/*
 * Checks that a dictionary file is as long as its own header says, and throws at the first thing
 * that does not fit. validateAsset maps the file, picks a check by the asset's name and passes it
 * the mapped bytes; the byte-level checks can also be called alone and keep nothing. Each of them
 * tests for the minimum length before it reads a header field, because the fields are read at
 * fixed offsets.
 */
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabValidation.h"

#include <cstdint>

#include "Platform/System/MappedFile.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabBytes.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

namespace sonavex::JapaneseMecabValidation {

namespace {

using JapaneseMecabBytes::unsigned16;
using JapaneseMecabBytes::unsigned32;

constexpr std::size_t lexiconHeaderSize = 72;
constexpr std::uint32_t lexiconVersion = 102;
constexpr std::uint64_t characterEntriesSize = 4ULL * 65'535;
constexpr const char* multiplicationSign = "\u00D7";

}  // namespace

void validateLexicon(std::span<const std::byte> bytes, const std::string& name) {
    const std::string subject = "MeCab dictionary " + name;
    if (bytes.size() < lexiconHeaderSize) {
        throw RovizeRudError::modelNotLoaded(subject + " is truncated");
    }
    const std::uint32_t version = unsigned32(bytes, 4);
    if (version != lexiconVersion) {
        throw RovizeRudError::modelNotLoaded(subject + " has version " + std::to_string(version) +
                                             ", expected 102");
    }
    // Covers six consecutive 32-bit fields, at offsets 12, 16, 20, 24, 28 and 32; the last three
    // are the section sizes read again below.
    for (std::size_t offset = 12; offset <= 32; offset += 4) {
        if (unsigned32(bytes, offset) == 0) {
            throw RovizeRudError::modelNotLoaded(subject + " has an empty section");
        }
    }
    // Widened to 64 bits before they are added: three sizes near 4 GiB would wrap in 32 bits and
    // could then match a small file.
    const std::uint64_t dartsSize = unsigned32(bytes, 24);
    const std::uint64_t tokensSize = unsigned32(bytes, 28);
    const std::uint64_t featuresSize = unsigned32(bytes, 32);
    if (dartsSize % 8 != 0 || tokensSize % 16 != 0) {
        throw RovizeRudError::modelNotLoaded(subject + " has an empty section");
    }
    // Sections of 8, 16 and 4 bytes imply 72 + 8 + 16 + 4 = 100 bytes; a longer file is refused as
    // well as a shorter one.
    const std::uint64_t expected = lexiconHeaderSize + dartsSize + tokensSize + featuresSize;
    if (expected != bytes.size()) {
        throw RovizeRudError::modelNotLoaded(subject + " is " + std::to_string(bytes.size()) +
                                             " bytes, header implies " + std::to_string(expected));
    }
}

void validateCharCategories(std::span<const std::byte> bytes) {
    if (bytes.size() < 4) {
        throw RovizeRudError::modelNotLoaded("MeCab char.bin is truncated");
    }
    const std::uint64_t categories = unsigned32(bytes, 0);
    // Two categories need 4 + 64 + 262,140 = 262,208 bytes. Zero is tested apart, since a file of
    // 262,144 bytes would otherwise fit a count of 0.
    if (categories == 0 || bytes.size() != 4 + 32 * categories + characterEntriesSize) {
        throw RovizeRudError::modelNotLoaded("MeCab char.bin is " + std::to_string(bytes.size()) +
                                             " bytes with " + std::to_string(categories) +
                                             " categories");
    }
}

void validateConnectionMatrix(std::span<const std::byte> bytes) {
    if (bytes.size() < 4) {
        throw RovizeRudError::modelNotLoaded("MeCab matrix.bin is truncated");
    }
    const std::uint64_t left = unsigned16(bytes, 0);
    const std::uint64_t right = unsigned16(bytes, 2);
    // A 3 by 2 matrix takes 2 * 3 * 2 + 4 = 16 bytes. Without the zero tests a bare four-byte
    // header of zeros would pass.
    if (left == 0 || right == 0 || bytes.size() != 2 * left * right + 4) {
        throw RovizeRudError::modelNotLoaded(
            "MeCab matrix.bin is " + std::to_string(bytes.size()) + " bytes for " +
            std::to_string(left) + multiplicationSign + std::to_string(right) + " contexts");
    }
}

void validateAsset(const std::string& name, const std::filesystem::path& location) {
    const auto file = platform::system::MappedFile::map(location);
    if (name == "sys.dic" || name == "unk.dic") {
        validateLexicon(file.bytes(), name);
    } else if (name == "char.bin") {
        validateCharCategories(file.bytes());
    } else if (name == "matrix.bin") {
        validateConnectionMatrix(file.bytes());
    } else if (file.size() == 0) {
        throw RovizeRudError::modelNotLoaded("Japanese G2P asset " + name + " is empty");
    }
}

}  // namespace sonavex::JapaneseMecabValidation
