/*
 * Builds immutable lookup tables from phoneme symbols to model ids. Both factories gather their
 * input into one entry map and hand it to the constructor, which files each single-scalar symbol a
 * second time by its scalar and then freezes everything in one shared state. Input faults are
 * found while the lines are parsed, so a refused text yields no table at all.
 */
#include "Sonavex/TTS/Shared/PhonemeIdTable.h"

#include <algorithm>
#include <utility>

#include "Platform/Text/NumberParsing.h"

namespace sonavex {

namespace {

// The end of the line starting at `start`: the next line feed that no carriage return
// precedes (a CR LF pair is one character, never a separator), or the end of the text.
std::size_t phonemeIdLineEnd(std::string_view text, std::size_t start) {
    // In "a\t1\r\nb\t2\nc\t3" the line feed at 4 follows a carriage return and is passed over, so
    // the first line ends at 8. The `end > start` test keeps `end - 1` from reaching before this
    // line, or before the text when both are 0.
    std::size_t end = text.find('\n', start);
    while (end != std::string_view::npos && end > start && text[end - 1] == '\r') {
        end = text.find('\n', end + 1);
    }
    return end == std::string_view::npos ? text.size() : end;
}

// The scalar a symbol is when it is exactly the UTF-8 form of one scalar; text that decodes
// to one U+FFFD only because it is ill-formed is not.
std::optional<char32_t> singleScalar(std::string_view symbol) {
    if (symbol.empty() || platform::text::firstScalarLength(symbol) != symbol.size()) {
        return std::nullopt;
    }
    const char32_t scalar = platform::text::firstScalar(symbol);
    // A stray byte decodes to U+FFFD, whose UTF-8 form is three bytes and so differs from the
    // symbol; a symbol that really is U+FFFD encodes back to itself and is kept.
    if (platform::text::utf8(scalar) != symbol) {
        return std::nullopt;
    }
    return scalar;
}

}  // namespace

PhonemeIdLinesFault::PhonemeIdLinesFault(Kind kind, std::string subject)
    : std::runtime_error(kind == Kind::malformedLine ? "malformed phoneme id line: " + subject
                                                     : "repeated phoneme symbol: " + subject),
      kind_(kind),
      subject_(std::move(subject)) {}

template <typename Id>
PhonemeIdTable<Id>::PhonemeIdTable() {
    // One empty state per Id type serves every default table, so `state_` can be read without a
    // null check.
    static const auto empty = std::make_shared<const State>();
    state_ = empty;
}

template <typename Id>
PhonemeIdTable<Id>::PhonemeIdTable(Entries entries) {
    auto state = std::make_shared<State>();
    for (const auto& [symbol, id] : entries) {
        const std::optional<char32_t> scalar = singleScalar(symbol);
        if (!scalar) {
            continue;
        }
        if (*scalar < indexedScalars) {
            // The array only grows, whatever order the map yields: "a" (97) makes it 98 long, and
            // a later "A" (65) leaves that length alone.
            state->byScalar.resize(std::max<std::size_t>(state->byScalar.size(), *scalar + 1));
            state->byScalar[*scalar] = {id, true};
        } else {
            state->byHighScalar.emplace(*scalar, id);
        }
    }
    // Moved only after the loop, which still reads the symbols from `entries`.
    state->entries = std::move(entries);
    state_ = std::move(state);
}

template <typename Id>
PhonemeIdTable<Id> PhonemeIdTable<Id>::fromSymbolList(const std::vector<std::string>& symbols) {
    Entries entries;
    entries.reserve(symbols.size());
    for (std::size_t position = 0; position < symbols.size(); ++position) {
        entries.insert_or_assign(symbols[position], static_cast<Id>(position));
    }
    return PhonemeIdTable(std::move(entries));
}

template <typename Id>
PhonemeIdTable<Id> PhonemeIdTable<Id>::fromLines(std::string_view text) {
    using Kind = PhonemeIdLinesFault::Kind;
    Entries entries;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = phonemeIdLineEnd(text, start);
        const std::string_view line = text.substr(start, end - start);
        // For the last line `end` is the text's size, so `start` passes it and the loop stops.
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        const std::size_t tab = line.find('\t');
        const std::optional<Id> id =
            tab == std::string_view::npos
                ? std::nullopt
                : platform::text::wholeNumberAllowingPlus<Id>(line.substr(tab + 1));
        if (!id) {
            throw PhonemeIdLinesFault(Kind::malformedLine, std::string(line));
        }
        // A tab was found, or `id` would be empty and the line already refused.
        const auto [entry, inserted] = entries.emplace(std::string(line.substr(0, tab)), *id);
        if (!inserted) {
            throw PhonemeIdLinesFault(Kind::repeatedSymbol, entry->first);
        }
    }
    return PhonemeIdTable(std::move(entries));
}

// The member definitions above are visible only here, so another Id type needs its own
// instantiation beside these two.
template class PhonemeIdTable<std::int32_t>;
template class PhonemeIdTable<std::int64_t>;

}  // namespace sonavex
