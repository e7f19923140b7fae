#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/System/MappedFile.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabBytes.h"

namespace sonavex {

// One compiled MeCab word list ("sys.dic" or "unk.dic"), read in place from its mapped file:
// a 72-byte little-endian header, a double-array trie over the words' UTF-8 keys, 16-byte token
// records (context ids, cost, feature offset) and NUL-terminated comma-separated features.
// Construction validates the header and sizes and parses nothing else; lookups read the few
// bytes they need and never read outside the file, even over a damaged trie. Immutable after
// construction; any thread.
class JapaneseMecabLexicon {
  public:
    // One word found at a position: its key's UTF-8 length and its token record.
    struct Entry {
        std::int64_t byteLength = 0;
        int leftID = 0;
        int rightID = 0;
        int cost = 0;
        std::int64_t featureOffset = 0;
        bool operator==(const Entry&) const = default;
    };

    // The first three fields of a word's feature; a field that is "*" or missing is empty.
    struct Feature {
        std::string tag;
        std::string pron;
        std::string kana;
        bool operator==(const Feature&) const = default;
    };

    // A key that is a prefix of the searched bytes: its trie value and its length in bytes.
    struct PrefixMatch {
        std::int64_t value = 0;
        std::int64_t length = 0;
        bool operator==(const PrefixMatch&) const = default;
    };

    // Maps and validates the file, named in messages by its last path component.
    explicit JapaneseMecabLexicon(const std::filesystem::path& url);

    // Every key that is a prefix of bytes[from...], shortest first. An index that leaves the
    // double array ends the search.
    std::vector<PrefixMatch> commonPrefixSearch(std::span<const std::uint8_t> bytes,
                                                std::size_t from) const;
    // The same keys appended to `matches`: the tokenizer asks this at every character.
    void appendPrefixes(std::span<const std::uint8_t> bytes, std::size_t from,
                        std::vector<PrefixMatch>& matches) const {
        forEachPrefix(bytes, from,
                      [&matches](const PrefixMatch& match) { matches.push_back(match); });
    }
    // The token record at an index below tokenCount().
    Entry token(std::int64_t index) const {
        const auto offset = static_cast<std::size_t>(tokensOffset_ + tokenSize * index);
        return {0, JapaneseMecabBytes::unsigned16(bytes_, offset),
                JapaneseMecabBytes::unsigned16(bytes_, offset + 2),
                JapaneseMecabBytes::signed16(bytes_, offset + 6),
                JapaneseMecabBytes::unsigned32(bytes_, offset + 8)};
    }
    // The words starting at bytes[from]: for each prefix match, shortest first, the value's low
    // byte counts its tokens from record value / 256; records past tokenCount() are skipped.
    std::vector<Entry> entries(std::span<const std::uint8_t> bytes, std::size_t from) const;
    // The words of one prefix match, as entries() reads them, handed one by one to `visit`
    // rather than listed.
    template <typename Visit>
    void forEachEntry(const PrefixMatch& match, Visit visit) const;
    // The words whose key is exactly the text.
    std::vector<Entry> entries(std::string_view exactKey) const;
    // The feature at an offset inside the feature section: up to its NUL (or the section's
    // end), ill-formed UTF-8 replaced with U+FFFD. An offset past the section gives empty fields.
    Feature feature(std::int64_t offset) const;
    // The feature's second and third fields alone, the two a word's reading takes, read as
    // feature() reads them and written over `pron` and `kana`: the tokenizer asks this of every
    // word it gives, handing in the strings of the word it is building, so that no reading is
    // copied twice.
    void readInto(std::int64_t offset, std::string& pron, std::string& kana) const;

    std::int64_t leftSize() const { return leftSize_; }
    std::int64_t rightSize() const { return rightSize_; }
    std::int64_t tokenCount() const { return tokenCount_; }

  private:
    static constexpr std::int64_t headerSize = 72;
    static constexpr std::int64_t unitSize = 8;
    static constexpr std::int64_t tokenSize = 16;

    struct Unit {
        std::int64_t base;
        std::int64_t check;
    };
    Unit unit(std::int64_t index) const {
        const auto offset = static_cast<std::size_t>(headerSize + unitSize * index);
        return {JapaneseMecabBytes::signed32(bytes_, offset),
                JapaneseMecabBytes::unsigned32(bytes_, offset + 4)};
    }
    // The first three fields of the feature at an offset as they stand in the file; fewer
    // fields leave the rest empty.
    std::array<std::string_view, 3> firstFields(std::int64_t offset) const;
    // Calls `found` with each key that is a prefix of bytes[from...], shortest first.
    template <typename Found>
    void forEachPrefix(std::span<const std::uint8_t> bytes, std::size_t from, Found found) const;

    platform::system::MappedFile file_;
    std::span<const std::byte> bytes_;
    std::int64_t dartsUnits_ = 0;
    std::int64_t tokensOffset_ = 0;
    std::int64_t tokenCount_ = 0;
    std::int64_t featuresOffset_ = 0;
    std::int64_t featuresLength_ = 0;
    std::int64_t leftSize_ = 0;
    std::int64_t rightSize_ = 0;
};

template <typename Found>
void JapaneseMecabLexicon::forEachPrefix(std::span<const std::uint8_t> bytes, std::size_t from,
                                         Found found) const {
    if (dartsUnits_ <= 0) {
        return;
    }
    // One unsigned comparison tells an index below zero as well as one past the end.
    const auto units = static_cast<std::uint64_t>(dartsUnits_);
    const auto inside = [units](std::int64_t index) {
        return static_cast<std::uint64_t>(index) < units;
    };
    std::int64_t base = unit(0).base;
    for (std::size_t position = from;; ++position) {
        if (inside(base)) {
            const Unit terminal = unit(base);
            if (terminal.check == base && terminal.base < 0) {
                found(PrefixMatch{-terminal.base - 1, static_cast<std::int64_t>(position - from)});
            }
        }
        if (position >= bytes.size()) {
            return;
        }
        const std::int64_t next = base + bytes[position] + 1;
        if (!inside(next)) {
            return;
        }
        const Unit child = unit(next);
        if (child.check != base) {
            return;
        }
        base = child.base;
    }
}

template <typename Visit>
void JapaneseMecabLexicon::forEachEntry(const PrefixMatch& match, Visit visit) const {
    const std::int64_t count = match.value % 256;
    const std::int64_t first = match.value / 256;
    for (std::int64_t index = first; index < first + count; ++index) {
        if (index >= tokenCount_) {
            continue;
        }
        Entry entry = token(index);
        entry.byteLength = match.length;
        visit(entry);
    }
}

}  // namespace sonavex
