#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabLexicon.h"

#include <array>
#include <bit>
#include <cstring>

#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabBytes.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabValidation.h"

namespace sonavex {

namespace {

using JapaneseMecabBytes::unsigned32;

// A field as a word's reading takes it, written over `into`: "*" is none, and ill-formed UTF-8
// is replaced. A comma is never a byte of a multi-byte sequence, so each field repaired alone
// reads as the whole feature repaired would.
void assignField(std::string& into, std::string_view field) {
    into.clear();
    if (field == "*") {
        return;
    }
    if (platform::text::isWellFormedUTF8(field)) {
        // Appended, not assigned: into an empty string, that is the shortest path of the two.
        into.append(field);
    } else {
        into = platform::text::repairedUTF8(field);
    }
}

std::string fieldOrEmpty(std::string_view field) {
    std::string read;
    assignField(read, field);
    return read;
}

// Where the field from `at` ends: at the first comma or NUL, or at `length`. On a little-endian
// processor eight bytes are looked at in one step: the tokenizer reads the first fields of every
// word it gives.
std::size_t fieldEnd(const char* text, std::size_t at, std::size_t length) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101U;
        constexpr std::uint64_t highs = 0x8080808080808080U;
        const auto zeroBytes = [](std::uint64_t word) { return (word - ones) & ~word & highs; };
        for (; length - at >= sizeof(std::uint64_t); at += sizeof(std::uint64_t)) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, text + at, sizeof eight);
            // The first byte flagged is a comma or a NUL; a flag after it may be false.
            const std::uint64_t found = zeroBytes(eight) | zeroBytes(eight ^ (ones * ','));
            if (found != 0) {
                return at + static_cast<std::size_t>(std::countr_zero(found)) / 8;
            }
        }
    }
    while (at < length && text[at] != ',' && text[at] != '\0') {
        ++at;
    }
    return at;
}

}  // namespace

JapaneseMecabLexicon::JapaneseMecabLexicon(const std::filesystem::path& url)
    : file_(platform::system::MappedFile::map(url)), bytes_(file_.bytes()) {
    JapaneseMecabValidation::validateLexicon(bytes_, url.filename().string());
    leftSize_ = unsigned32(bytes_, 16);
    rightSize_ = unsigned32(bytes_, 20);
    const std::int64_t dartsSize = unsigned32(bytes_, 24);
    const std::int64_t tokensSize = unsigned32(bytes_, 28);
    dartsUnits_ = dartsSize / unitSize;
    tokensOffset_ = headerSize + dartsSize;
    tokenCount_ = tokensSize / tokenSize;
    featuresOffset_ = tokensOffset_ + tokensSize;
    featuresLength_ = unsigned32(bytes_, 32);
}

std::vector<JapaneseMecabLexicon::PrefixMatch> JapaneseMecabLexicon::commonPrefixSearch(
    std::span<const std::uint8_t> bytes, std::size_t from) const {
    std::vector<PrefixMatch> matches;
    appendPrefixes(bytes, from, matches);
    return matches;
}

std::vector<JapaneseMecabLexicon::Entry> JapaneseMecabLexicon::entries(
    std::span<const std::uint8_t> bytes, std::size_t from) const {
    std::vector<Entry> found;
    forEachPrefix(bytes, from, [this, &found](const PrefixMatch& match) {
        forEachEntry(match, [&found](const Entry& entry) { found.push_back(entry); });
    });
    return found;
}

std::vector<JapaneseMecabLexicon::Entry> JapaneseMecabLexicon::entries(
    std::string_view exactKey) const {
    const std::span<const std::uint8_t> key(reinterpret_cast<const std::uint8_t*>(exactKey.data()),
                                            exactKey.size());
    std::vector<Entry> found = entries(key, 0);
    std::erase_if(found, [&](const Entry& entry) {
        return entry.byteLength != static_cast<std::int64_t>(exactKey.size());
    });
    return found;
}

std::array<std::string_view, 3> JapaneseMecabLexicon::firstFields(std::int64_t offset) const {
    std::array<std::string_view, 3> fields;
    if (offset < 0 || offset >= featuresLength_) {
        return fields;
    }
    // Only the first three fields are read, in place, in one pass that stops at the third
    // field's end: the feature past them (a dozen fields in a full dictionary) is neither copied,
    // checked nor searched, as the tokenizer asks this of every word.
    const auto section = bytes_.subspan(static_cast<std::size_t>(featuresOffset_),
                                        static_cast<std::size_t>(featuresLength_));
    const char* const text = reinterpret_cast<const char*>(section.data());
    const auto length = static_cast<std::size_t>(featuresLength_);
    std::size_t start = static_cast<std::size_t>(offset);
    std::size_t at = start;
    for (std::string_view& field : fields) {
        at = fieldEnd(text, at, length);
        field = std::string_view(text + start, at - start);
        if (at == length || text[at] == '\0') {
            break;
        }
        start = ++at;
    }
    return fields;
}

JapaneseMecabLexicon::Feature JapaneseMecabLexicon::feature(std::int64_t offset) const {
    const std::array<std::string_view, 3> fields = firstFields(offset);
    return {fieldOrEmpty(fields[0]), fieldOrEmpty(fields[1]), fieldOrEmpty(fields[2])};
}

void JapaneseMecabLexicon::readInto(std::int64_t offset, std::string& pron,
                                    std::string& kana) const {
    const std::array<std::string_view, 3> fields = firstFields(offset);
    assignField(pron, fields[1]);
    assignField(kana, fields[2]);
}

}  // namespace sonavex
