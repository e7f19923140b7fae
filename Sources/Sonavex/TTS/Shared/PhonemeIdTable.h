#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform/Text/UnicodeScalars.h"

namespace sonavex {

// Why "<symbol>\t<id>" lines were refused, for the caller to word as an error of its own.
class PhonemeIdLinesFault : public std::runtime_error {
  public:
    enum class Kind {
        malformedLine,   // no tab, nothing after the first tab, or no whole integer there
        repeatedSymbol,  // a symbol an earlier line gave, whatever the two ids
    };

    PhonemeIdLinesFault(Kind kind, std::string subject);

    Kind kind() const { return kind_; }
    // The whole line for malformedLine, the symbol for repeatedSymbol.
    const std::string& subject() const { return subject_; }

  private:
    Kind kind_;
    std::string subject_;
};

// A phoneme vocabulary read as data: each symbol (UTF-8 text, most often one Unicode scalar)
// and the id a model knows it by. Every model's table is data given to this one reader: an
// ordered symbol list (a symbol's id is its position), "<symbol>\t<id>" lines, or the pairs a
// caller read from a file of its own. What an unknown symbol means (skipped, named in a
// warning, ...) is the caller's to decide.
//
// Phoneme text is looked up one Unicode scalar at a time, so only single-scalar symbols ever
// match it; a symbol of several scalars (or none) matches a whole lookup, `find(symbol)`. The
// single-scalar symbols are also held by scalar, those below U+0400 (ASCII, Latin-1, the IPA
// letters, modifiers and combining marks, Greek) in an array indexed by the scalar, so a
// lookup neither allocates nor hashes text.
//
// An immutable value: copies share one built table, and any thread may read it.
template <typename Id>
class PhonemeIdTable {
  public:
    // Hashes std::string and std::string_view alike, so a lookup needs no copy of the key.
    struct SymbolHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view symbol) const {
            return std::hash<std::string_view>{}(symbol);
        }
    };
    using Entries = std::unordered_map<std::string, Id, SymbolHash, std::equal_to<>>;

    // No symbols.
    PhonemeIdTable();
    explicit PhonemeIdTable(Entries entries);

    // Each symbol's id is its position in the list; a symbol listed again keeps its later
    // position, so an earlier id of it is never produced.
    static PhonemeIdTable fromSymbolList(const std::vector<std::string>& symbols);

    // One "<symbol>\t<id>" line per symbol, lines split at a line feed that no carriage return
    // precedes (a CR LF pair never ends a line, so a file with CR LF endings is one line).
    // Blank lines are skipped. The symbol is everything before the first tab (a space,
    // punctuation, any text, even nothing); the id everything after it, a whole decimal
    // integer of Id's width with an optional sign and nothing else. Ids need not be
    // contiguous, sorted or unique. Throws PhonemeIdLinesFault: malformedLine for the first
    // line that breaks this, repeatedSymbol for the first symbol given twice.
    static PhonemeIdTable fromLines(std::string_view text);

    const Entries& entries() const { return state_->entries; }
    std::size_t size() const { return state_->entries.size(); }

    // The id of a whole symbol, as written (no normalisation).
    std::optional<Id> find(std::string_view symbol) const {
        const auto found = state_->entries.find(symbol);
        return found == state_->entries.end() ? std::nullopt : std::optional<Id>(found->second);
    }

    // The id of the symbol that is this one scalar.
    std::optional<Id> find(char32_t scalar) const {
        const Id* id = state_->idOf(scalar);
        return id ? std::optional<Id>(*id) : std::nullopt;
    }

    // For each scalar in order, its id appended to `ids` when the table holds it; otherwise
    // `unknown(scalar)` is called and nothing appended. UTF-8 text is read as
    // platform::text::unicodeScalars reads it: each ill-formed sequence is one U+FFFD.
    template <typename Unknown>
    void appendIds(std::u32string_view scalars, std::vector<Id>& ids, Unknown&& unknown) const {
        const State& state = *state_;
        for (const char32_t scalar : scalars) {
            if (const Id* id = state.idOf(scalar)) {
                ids.push_back(*id);
            } else {
                unknown(scalar);
            }
        }
    }
    template <typename Unknown>
    void appendIds(std::string_view phonemes, std::vector<Id>& ids, Unknown&& unknown) const {
        appendIds(std::u32string_view(platform::text::unicodeScalars(phonemes)), ids, unknown);
    }

    // The ids of the phonemes' scalars that the table holds, in order; the others are skipped.
    std::vector<Id> ids(std::string_view phonemes) const {
        const std::u32string scalars = platform::text::unicodeScalars(phonemes);
        std::vector<Id> result;
        result.reserve(scalars.size());
        appendIds(std::u32string_view(scalars), result, [](char32_t) {});
        return result;
    }

  private:
    // Single-scalar symbols below this are found by index.
    static constexpr char32_t indexedScalars = 0x400;

    // An id and whether the table holds it, read in place: copying an optional out of the
    // array costs a stalled load on every scalar.
    struct IndexedId {
        Id id{};
        bool known = false;
    };

    struct State {
        Entries entries;
        std::vector<IndexedId> byScalar;  // up to the highest indexed symbol
        std::unordered_map<char32_t, Id> byHighScalar;

        const Id* idOf(char32_t scalar) const {
            if (scalar < indexedScalars) {
                const bool known = scalar < byScalar.size() && byScalar[scalar].known;
                return known ? &byScalar[scalar].id : nullptr;
            }
            const auto found = byHighScalar.find(scalar);
            return found == byHighScalar.end() ? nullptr : &found->second;
        }
    };

    std::shared_ptr<const State> state_;
};

extern template class PhonemeIdTable<std::int32_t>;
extern template class PhonemeIdTable<std::int64_t>;

}  // namespace sonavex
