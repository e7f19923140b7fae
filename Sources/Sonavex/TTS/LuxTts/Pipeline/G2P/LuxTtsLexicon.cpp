/*
 * Finds pronunciations in the lexicon text without copying its lines. The constructor enters each
 * usable line into a hash table of line positions, and lookups probe that table and compare with
 * the text itself. Insertion and lookup share slotOf, so both follow the same probe path. Rows are
 * views that split their fields on demand and must not outlive the lexicon.
 */
#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsLexicon.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <utility>

namespace sonavex {

std::optional<std::string_view> LuxTtsLexiconRow::field(std::size_t index) const {
    std::size_t start = 0;
    for (std::size_t skipped = 0; skipped < index; ++skipped) {
        const std::size_t tab = fields_.find('\t', start);
        if (tab == std::string_view::npos) {
            return std::nullopt;
        }
        start = tab + 1;
    }
    // For the last field the search finds no tab and the length becomes huge, which substr cuts to
    // what is left.
    const std::string_view value = fields_.substr(start, fields_.find('\t', start) - start);
    if (value.empty() && index > 0) {
        return std::nullopt;
    }
    return value;
}

LuxTtsLexicon::LuxTtsLexicon(std::string text) : text_(std::move(text)) {
    const std::string_view all = text_;
    // Room for every line at most three quarters full, sized once.
    const std::size_t lines =
        static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')) + 1;
    // The size is a power of two so that slotOf can wrap with a mask, and a slot always stays
    // empty so that its probing ends. Three lines ask for 3 + 1 + 1 = 5 and get 8 slots; an empty
    // text gets 2.
    slots_.assign(std::bit_ceil(lines + lines / 3 + 1), emptySlot);
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = std::min(all.find('\n', start), all.size());
        const std::string_view line = all.substr(start, end - start);
        if (line.find('\t') != std::string_view::npos) {
            std::size_t& slot = slots_[slotOf(line.substr(0, line.find('\t')))];
            // Counted before the slot is written: a repeated word finds its own slot already
            // filled, so it replaces the line without adding to the size.
            size_ += slot == emptySlot ? 1 : 0;
            slot = start + 1;
        }
        start = end + 1;
    }
}

std::string_view LuxTtsLexicon::wordAt(std::size_t lineStart) const {
    const std::string_view rest = std::string_view(text_).substr(lineStart);
    return rest.substr(0, rest.find('\t'));
}

bool LuxTtsLexicon::isLineOf(std::size_t lineStart, std::string_view word) const {
    const std::size_t tab = lineStart + word.size();
    // The tab test keeps "cat" from matching a line that starts with "cats".
    return tab < text_.size() && text_[tab] == '\t' &&
           std::string_view(text_).substr(lineStart, word.size()) == word;
}

LuxTtsLexiconRow LuxTtsLexicon::rowAt(std::size_t lineStart) const {
    const std::string_view rest = std::string_view(text_).substr(lineStart);
    const std::size_t fields = rest.find('\t') + 1;
    return LuxTtsLexiconRow(rest.substr(fields, rest.find('\n', fields) - fields));
}

std::size_t LuxTtsLexicon::slotOf(std::string_view word) const {
    const std::size_t mask = slots_.size() - 1;
    // A collision moves on to the next slot, wrapping at the end; slots are never emptied, so a
    // word is always met before a gap.
    for (std::size_t slot = std::hash<std::string_view>{}(word)&mask;; slot = (slot + 1) & mask) {
        if (slots_[slot] == emptySlot || isLineOf(slots_[slot] - 1, word)) {
            return slot;
        }
    }
}

std::optional<LuxTtsLexiconRow> LuxTtsLexicon::find(std::string_view word) const {
    // A word ends at its line's first tab, so no word holds one.
    if (word.find('\t') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t line = slots_[slotOf(word)];
    if (line == emptySlot) {
        return std::nullopt;
    }
    return rowAt(line - 1);
}

LuxTtsLexiconRow LuxTtsLexicon::at(std::string_view word) const {
    const auto row = find(word);
    if (!row) {
        throw std::out_of_range("no lexicon line for the word");
    }
    return *row;
}

void LuxTtsLexicon::forEach(
    const std::function<void(std::string_view, const LuxTtsLexiconRow&)>& visit) const {
    for (const std::size_t line : slots_) {
        if (line != emptySlot) {
            visit(wordAt(line - 1), rowAt(line - 1));
        }
    }
}

}  // namespace sonavex
