#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavex {

// One lexicon line: the default pronunciation and the variants for positions in a clause, read
// from the line's tab-separated fields when asked. A view of the lexicon's text.
class LuxTtsLexiconRow {
  public:
    // `fields`: the line after the word and its tab, "mid\tfinal\tunstr\t…".
    explicit LuxTtsLexiconRow(std::string_view fields) : fields_(fields) {}

    // The default pronunciation, kept even when empty.
    std::string_view mid() const { return field(0).value_or(std::string_view()); }
    // The variants: absent when the field is missing or empty; fields past the eighth of the
    // line are never read.
    std::optional<std::string_view> final() const { return field(1); }  // ends its clause
    std::optional<std::string_view> unstr() const { return field(2); }  // unstressed
    // The next word begins with a vowel.
    std::optional<std::string_view> vowel() const { return field(3); }
    std::optional<std::string_view> pause() const { return field(4); }  // a pause follows
    std::optional<std::string_view> start() const { return field(5); }  // begins the clause
    // The next word begins with "ɹ".
    std::optional<std::string_view> rvar() const { return field(6); }

  private:
    // The field after `index` tabs; absent when missing, or empty past the first.
    std::optional<std::string_view> field(std::size_t index) const;

    std::string_view fields_;
};

// The LuxTTS pronunciation lexicon: its text, with every line of at least two tab-separated
// fields found by its first field, the word as written. Lines end at a line feed alone (a
// carriage return stays in its field); the last line of a word wins.
//
// The index holds only where each line starts, in an open-addressed table at most three
// quarters full, so a lexicon of 140,000 lines costs its text and 2 MB, and loading it touches
// little memory beyond what inflating it does. An immutable value.
class LuxTtsLexicon {
  public:
    explicit LuxTtsLexicon(std::string text);

    std::size_t size() const { return size_; }
    std::optional<LuxTtsLexiconRow> find(std::string_view word) const;
    bool contains(std::string_view word) const { return find(word).has_value(); }
    // The word's row; std::out_of_range when absent.
    LuxTtsLexiconRow at(std::string_view word) const;
    // Every word and its row, in no particular order.
    void forEach(const std::function<void(std::string_view, const LuxTtsLexiconRow&)>& visit) const;

  private:
    static constexpr std::size_t emptySlot = 0;

    std::string_view wordAt(std::size_t lineStart) const;
    // Whether the line starting there is the word's: the word, then a tab.
    bool isLineOf(std::size_t lineStart, std::string_view word) const;
    LuxTtsLexiconRow rowAt(std::size_t lineStart) const;
    // The slot holding the word, or the empty slot where it would go. The word holds no tab.
    std::size_t slotOf(std::string_view word) const;

    std::string text_;
    // 1 + where a line starts in the text, or emptySlot.
    std::vector<std::size_t> slots_;
    std::size_t size_ = 0;
};

}  // namespace sonavex
