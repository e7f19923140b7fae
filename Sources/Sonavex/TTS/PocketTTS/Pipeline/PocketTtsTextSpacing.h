#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// The small text operations the normalization and the splitters share.
namespace sonavex::PocketTtsSynthesizer {

// The text without horizontal whitespace (spaces, tabs, other space separators) at either end.
std::string trimmedOfSpaces(std::string_view text);

// The pieces between single U+0020 spaces, empty pieces dropped.
std::vector<std::string_view> spaceSeparatedWords(std::string_view text);

// The pieces joined with single spaces.
std::string joinedWithSpaces(std::span<const std::string_view> pieces);

// The user-perceived characters of a text as views into a copy of it (ill-formed bytes read as
// U+FFFD), for scans over long text without a string per character.
class CharacterViews {
  public:
    explicit CharacterViews(std::string_view text);
    CharacterViews(const CharacterViews&) = delete;
    CharacterViews& operator=(const CharacterViews&) = delete;

    std::size_t size() const { return characters_.size(); }
    std::string_view operator[](std::size_t index) const { return characters_[index]; }
    // Characters `begin` up to `end` (not included) as one stretch of the text.
    std::string_view between(std::size_t begin, std::size_t end) const;

  private:
    std::string text_;
    std::vector<std::string_view> characters_;
};

}  // namespace sonavex::PocketTtsSynthesizer
