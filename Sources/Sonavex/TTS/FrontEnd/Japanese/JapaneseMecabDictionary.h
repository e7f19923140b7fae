#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "Platform/System/MappedFile.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabBytes.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabLexicon.h"

namespace sonavex {

// The compiled MeCab dictionary of the Japanese front end, from one folder: the known words
// "sys.dic", the unknown-word templates "unk.dic", the character categories "char.bin" and the
// connection costs "matrix.bin". The files stay mapped and are read in place; only the
// category names are decoded up front. Immutable after construction; any thread.
class JapaneseMecabDictionary {
  public:
    using Lexicon = JapaneseMecabLexicon;
    using Entry = JapaneseMecabLexicon::Entry;
    using Feature = JapaneseMecabLexicon::Feature;

    // A code point's entry of "char.bin": bit k of typeMask puts it in category k; defaultType
    // is the category its unknown words take; unknown words of 1...length characters are
    // offered, and with group set one word over the whole run of its category; with invoke set
    // unknown words are offered even where known words start.
    struct CharInfo {
        std::uint32_t typeMask = 0;
        int defaultType = 0;
        int length = 0;
        bool group = false;
        bool invoke = false;
        bool operator==(const CharInfo&) const = default;
    };

    // Reads "sys.dic", "unk.dic", "char.bin" and "matrix.bin" in that order, validating each,
    // then checks that both lexicons' context counts match the matrix's. Throws
    // RovizeRudError::modelNotLoaded for a damaged file; errors of reading pass unchanged.
    explicit JapaneseMecabDictionary(const std::filesystem::path& directory);

    // The entry of a code point; U+FFFF and everything above it use the entry of U+0000.
    CharInfo charInfo(char32_t scalar) const {
        const std::size_t index = scalar < 0xFFFF ? scalar : 0;
        const std::uint32_t bits =
            JapaneseMecabBytes::unsigned32(characterBytes_, charMapOffset_ + 4 * index);
        return {bits & 0x3FFFF, static_cast<int>((bits >> 18) & 0xFF),
                static_cast<int>((bits >> 26) & 0xF), ((bits >> 30) & 1) != 0,
                ((bits >> 31) & 1) != 0};
    }
    // The cost of a word whose right context id is `right` followed by one whose left context
    // id is `left`: the matrix's i16 at 4 + 2 × (right + leftSize × left). Ids outside the
    // matrix (right ≥ leftSize or left ≥ rightSize) cost 0.
    int connectionCost(std::int64_t right, std::int64_t left) const {
        return connectionRow(left).cost(right);
    }

    // The connection costs of every word before one whose left context id is `left`, by their
    // right context id: cost(right) is connectionCost(right, left), with the bounds of `left`
    // checked once for all of them. A row outside the matrix is empty.
    struct ConnectionRow {
        std::span<const std::byte> costs;
        int cost(std::int64_t right) const {
            return static_cast<std::uint64_t>(right) < costs.size() / 2 ? costInside(right) : 0;
        }
        // The same for a right context id the caller knows to be below leftSize(), in a row
        // that is not empty: the search checks its words' ids once, not at every pair.
        int costInside(std::int64_t right) const {
            return JapaneseMecabBytes::signed16(costs, static_cast<std::size_t>(2 * right));
        }
    };
    ConnectionRow connectionRow(std::int64_t left) const {
        if (left < 0 || left >= rightSize_) {
            return {};
        }
        return {matrixBytes_.subspan(static_cast<std::size_t>(4 + 2 * leftSize_ * left),
                                     static_cast<std::size_t>(2 * leftSize_))};
    }

    const Lexicon& system() const { return system_; }
    const Lexicon& unknown() const { return unknown_; }
    const std::vector<std::string>& categoryNames() const { return categoryNames_; }
    std::int64_t leftSize() const { return leftSize_; }
    std::int64_t rightSize() const { return rightSize_; }

  private:
    Lexicon system_;
    Lexicon unknown_;
    platform::system::MappedFile characters_;
    platform::system::MappedFile matrix_;
    // The two files' bytes, which the mappings above hold.
    std::span<const std::byte> characterBytes_;
    std::span<const std::byte> matrixBytes_;
    std::vector<std::string> categoryNames_;
    std::size_t charMapOffset_ = 0;
    std::int64_t leftSize_ = 0;
    std::int64_t rightSize_ = 0;
};

}  // namespace sonavex
