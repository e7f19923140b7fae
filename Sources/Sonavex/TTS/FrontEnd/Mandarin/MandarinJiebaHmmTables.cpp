/*
 * Converts the splitter's probability tables between memory and three headerless binary strings.
 * `load` reads the files and hands their contents to the parsing constructor, which checks sizes
 * and code points before it fills the tables; `encoded` writes the same layout back. Both
 * directions rest on a matching pair of little-endian helpers, so a change to the record layout
 * must be made on each side. Values are single precision in the files and double in memory.
 */
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinJiebaHmmTables.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex {

namespace {

// A row is four 4-byte floats, 16 bytes; the transitions are four rows, 64 bytes; an emission
// record is a 4-byte code point and a row, 20 bytes.
constexpr std::size_t kStartSize = 16;
constexpr std::size_t kTransSize = 64;
constexpr std::size_t kEmitRecordSize = 20;

// The caller must guarantee four bytes from `offset`, as nothing is checked here. Bytes 2D 4E 00
// 00 give 0x4E2D.
std::uint32_t jiebaLittleEndianWord(std::string_view bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t index = 0; index < 4; ++index) {
        // The cast to `uint8_t` comes before the widening because `char` may be signed, and a byte
        // of 0x80 or more would otherwise spread ones into the higher bits.
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[offset + index]))
                 << (8 * index);
    }
    return value;
}

double jiebaFloatAt(std::string_view bytes, std::size_t offset) {
    // The bits are reinterpreted, not converted as a number; the widening to double that follows
    // is exact.
    return std::bit_cast<float>(jiebaLittleEndianWord(bytes, offset));
}

MandarinJiebaHmmTables::Row jiebaRowAt(std::string_view bytes, std::size_t offset) {
    return {jiebaFloatAt(bytes, offset), jiebaFloatAt(bytes, offset + 4),
            jiebaFloatAt(bytes, offset + 8), jiebaFloatAt(bytes, offset + 12)};
}

void appendJiebaWord(std::string& bytes, std::uint32_t value) {
    for (std::size_t index = 0; index < 4; ++index) {
        bytes += static_cast<char>((value >> (8 * index)) & 0xFF);
    }
}

void appendJiebaRow(std::string& bytes, const MandarinJiebaHmmTables::Row& row) {
    for (double value : row) {
        // Narrowing to float drops the digits single precision cannot hold, so tables built in
        // memory with finer values do not compare equal after a round trip.
        appendJiebaWord(bytes, std::bit_cast<std::uint32_t>(static_cast<float>(value)));
    }
}

// Lower-case hexadecimal without leading zeros.
std::string jiebaHexadecimal(std::uint32_t value) {
    std::string digits;
    // Testing at the end lets zero produce "0". Remainders arrive lowest digit first and are
    // therefore inserted at the front: 55296 grows through "0", "00" and "800" to "d800".
    do {
        digits.insert(digits.begin(), "0123456789abcdef"[value % 16]);
        value /= 16;
    } while (value != 0);
    return digits;
}

// Surrogates and values above 0x10FFFF are refused, since they have no valid UTF-8 form to serve
// as a key.
bool isUnicodeScalar(std::uint32_t codePoint) {
    return codePoint < 0x110000 && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

}  // namespace

MandarinJiebaHmmTables::LoadError MandarinJiebaHmmTables::LoadError::wrongSize(
    const std::string& name, std::size_t expected, std::size_t actual) {
    return LoadError("Jieba HMM table " + name + " has size " + std::to_string(actual) +
                     " bytes, expected " + std::to_string(expected));
}

MandarinJiebaHmmTables::LoadError MandarinJiebaHmmTables::LoadError::truncated(
    const std::string& payload) {
    return LoadError("Jieba HMM table " + payload + " is truncated");
}

MandarinJiebaHmmTables::MandarinJiebaHmmTables(Row start, std::array<Row, 4> trans, Emissions emit)
    : start(start), trans(trans), emit(std::move(emit)) {}

MandarinJiebaHmmTables::MandarinJiebaHmmTables(std::string_view startData,
                                               std::string_view transData,
                                               std::string_view emitData) {
    // The size is tested before the row is read because the byte helpers do no bounds checks.
    if (startData.size() != kStartSize) {
        throw LoadError::wrongSize("start", kStartSize, startData.size());
    }
    start = jiebaRowAt(startData, 0);
    if (transData.size() != kTransSize) {
        throw LoadError::wrongSize("trans", kTransSize, transData.size());
    }
    for (std::size_t from = 0; from < trans.size(); ++from) {
        // A row holds the transitions out of one state: `from` 2, the end state, covers bytes 32
        // to 47.
        trans[from] = jiebaRowAt(transData, 16 * from);
    }
    // Whole records keep the loop below within the data. Empty data passes and leaves the table
    // empty, so each character then gets the unknown value.
    if (emitData.size() % kEmitRecordSize != 0) {
        throw LoadError::truncated("emit (size not a multiple of 20)");
    }
    emit.reserve(emitData.size() / kEmitRecordSize);
    for (std::size_t offset = 0; offset < emitData.size(); offset += kEmitRecordSize) {
        const std::uint32_t codePoint = jiebaLittleEndianWord(emitData, offset);
        if (!isUnicodeScalar(codePoint)) {
            throw LoadError::truncated("emit codepoint U+" + jiebaHexadecimal(codePoint));
        }
        // The key is the character's UTF-8 text, the form in which the splitter looks it up.
        emit.insert_or_assign(platform::text::utf8(static_cast<char32_t>(codePoint)),
                              jiebaRowAt(emitData, offset + 4));
    }
}

MandarinJiebaHmmTables MandarinJiebaHmmTables::load(const std::filesystem::path& directory) {
    // All three files are read before parsing starts, so a read error on the last one is reported
    // ahead of a wrong size in the first.
    const std::string startData = platform::files::readContents(directory / "jieba_hmm_start.bin");
    const std::string transData = platform::files::readContents(directory / "jieba_hmm_trans.bin");
    const std::string emitData = platform::files::readContents(directory / "jieba_hmm_emit.bin");
    return MandarinJiebaHmmTables(startData, transData, emitData);
}

MandarinJiebaHmmTables::Files MandarinJiebaHmmTables::encoded() const {
    Files files;
    appendJiebaRow(files.start, start);
    for (const Row& row : trans) {
        appendJiebaRow(files.trans, row);
    }
    // The pointers refer to rows inside `emit`, which this const method leaves untouched, so they
    // hold until the records are written.
    std::vector<std::pair<char32_t, const Row*>> records;
    records.reserve(emit.size());
    for (const auto& [character, row] : emit) {
        const std::u32string scalars = platform::text::unicodeScalars(character);
        // A record has room for one code point, so the key's first scalar is used; an empty key
        // has none and gets no record.
        if (!scalars.empty()) {
            records.emplace_back(scalars.front(), &row);
        }
    }
    // The map's iteration order is unspecified; sorting by code point makes equal tables yield
    // equal bytes.
    std::ranges::sort(records, {}, &std::pair<char32_t, const Row*>::first);
    files.emit.reserve(kEmitRecordSize * records.size());
    for (const auto& [scalar, row] : records) {
        appendJiebaWord(files.emit, scalar);
        appendJiebaRow(files.emit, *row);
    }
    return files;
}

}  // namespace sonavex
