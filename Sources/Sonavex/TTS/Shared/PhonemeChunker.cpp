/*
 * Splits text with one greedy algorithm written over an abstract unit. The entry point checks the
 * limit and wraps the text in one of two unit classes, which decide what counts as one unit, where
 * a break may fall and how a range becomes trimmed UTF-8 again. The algorithm itself works on unit
 * indexes alone, moving from left to right and searching each window backwards for its last break.
 */
#include "Sonavex/TTS/Shared/PhonemeChunker.h"

#include <stdexcept>

#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex::PhonemeChunker {

namespace {

// The units as scalars: marks are the single-scalar members of the boundary set.
class ScalarUnits {
  public:
    ScalarUnits(std::string_view text, const BoundarySet& boundaries)
        : scalars_(platform::text::unicodeScalars(text)) {
        for (const auto& mark : boundaries) {
            const auto markScalars = platform::text::unicodeScalars(mark);
            if (markScalars.size() == 1) {
                marks_.push_back(markScalars.front());
            }
        }
    }

    std::size_t size() const { return scalars_.size(); }
    bool isWhiteSpace(std::size_t index) const {
        return platform::text::isWhiteSpace(scalars_[index]);
    }
    bool isBreak(std::size_t index) const {
        const char32_t scalar = scalars_[index];
        if (platform::text::isWhiteSpace(scalar)) {
            return true;
        }
        for (const char32_t mark : marks_) {
            if (mark == scalar) {
                return true;
            }
        }
        return false;
    }
    std::string trimmed(std::size_t begin, std::size_t end) const {
        const std::u32string_view run(scalars_.data() + begin, end - begin);
        return platform::text::utf8(
            platform::text::trimmingScalars(run, &platform::text::isWhiteSpace));
    }

  private:
    std::u32string scalars_;
    std::vector<char32_t> marks_;
};

// The units as user-perceived characters, whose white space is a character that starts with a
// white-space scalar ("\r\n" among them).
class CharacterUnits {
  public:
    CharacterUnits(std::string_view text, const BoundarySet& boundaries)
        : characters_(platform::text::graphemeClusters(text)), boundaries_(boundaries) {}

    std::size_t size() const { return characters_.size(); }
    bool isWhiteSpace(std::size_t index) const {
        return platform::text::isWhiteSpace(platform::text::firstScalar(characters_[index]));
    }
    bool isBreak(std::size_t index) const {
        return isWhiteSpace(index) || boundaries_.contains(characters_[index]);
    }
    // Trimming works on the scalars of the joined text, not on whole characters, so a "\r\n" at
    // either end loses both of its scalars.
    std::string trimmed(std::size_t begin, std::size_t end) const {
        std::string joined;
        for (std::size_t index = begin; index < end; ++index) {
            joined += characters_[index];
        }
        return platform::text::utf8(platform::text::trimmingScalars(
            platform::text::unicodeScalars(joined), &platform::text::isWhiteSpace));
    }

  private:
    std::vector<std::string> characters_;
    // Held by reference, so the set must outlive this object; chunk uses it only within the call
    // that received the set.
    const BoundarySet& boundaries_;
};

template <typename Units>
std::vector<std::string> chunkUnits(const Units& units, std::size_t maxLength) {
    std::vector<std::string> chunks;
    const auto appendChunk = [&](std::size_t begin, std::size_t end) {
        auto text = units.trimmed(begin, end);
        // A range of nothing but white space trims to an empty string and is dropped here.
        if (!text.empty()) {
            chunks.push_back(std::move(text));
        }
    };
    const std::size_t count = units.size();
    // An empty text also ends here, and gives no chunks.
    if (count <= maxLength) {
        appendChunk(0, count);
        return chunks;
    }
    const auto skipWhiteSpace = [&](std::size_t index) {
        while (index < count && units.isWhiteSpace(index)) {
            ++index;
        }
        return index;
    };
    std::size_t start = skipWhiteSpace(0);
    // The unsigned subtraction cannot wrap, since skipWhiteSpace never moves past count. Each pass
    // advances, because cut is always beyond start.
    while (count - start > maxLength) {
        const std::size_t end = start + maxLength;
        std::size_t cut = end;
        // Searches from the window's end so that the chunk is as long as possible. For "ab, cde"
        // and a limit of 5, the window is "ab, c"; the space at index 3 sets cut to 4, giving
        // "ab," and then "cde". With a limit of 1 the loop does not run and each cut is a hard
        // one.
        for (std::size_t index = end - 1; index > start; --index) {
            if (units.isBreak(index)) {
                cut = index + 1;
                break;
            }
        }
        appendChunk(start, cut);
        start = skipWhiteSpace(cut);
    }
    // Nothing is left when the text after the last cut was all white space.
    if (start < count) {
        appendChunk(start, count);
    }
    return chunks;
}

}  // namespace

const BoundarySet& defaultBoundaryPunctuation() {
    static const BoundarySet marks{",", ".", ";", ":", "!", "?", "\u2026", "\u2014"};
    return marks;
}

std::vector<std::string> chunk(std::string_view text, std::ptrdiff_t maxLength,
                               const BoundarySet& boundaryPunctuation, bool countsUnicodeScalars) {
    // Checked while still signed: the cast below would turn -1 into a huge limit, and a limit of 0
    // would make windows that hold no unit.
    if (maxLength < 1) {
        throw std::invalid_argument("PhonemeChunker maxLength must be at least 1, got " +
                                    std::to_string(maxLength));
    }
    const auto limit = static_cast<std::size_t>(maxLength);
    if (countsUnicodeScalars) {
        return chunkUnits(ScalarUnits(text, boundaryPunctuation), limit);
    }
    return chunkUnits(CharacterUnits(text, boundaryPunctuation), limit);
}

}  // namespace sonavex::PhonemeChunker
