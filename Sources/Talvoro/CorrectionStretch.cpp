#include "Talvoro/CorrectionStretch.h"

#include <algorithm>
#include <cstdlib>

#include "Platform/Text/UTF16.h"
#include "Platform/Text/UnicodeProperties.h"

namespace talvoro::correction {

namespace {

bool isWhiteSpace(char16_t unit) {
    if (unit < 0x80) {
        return unit == u' ' || (unit >= u'\t' && unit <= u'\r');
    }
    // No scalar outside the basic plane is white space, and a surrogate is none.
    return platform::text::isWhiteSpace(static_cast<char32_t>(unit));
}

bool isSpaceOrTab(char16_t unit) {
    return unit == u' ' || unit == u'\t';
}

}  // namespace

std::u16string normalize(std::u16string_view text) {
    std::u16string result;
    result.reserve(text.size());
    bool pendingSpace = false;
    for (char16_t unit : text) {
        switch (unit) {
            case 0x00A0:
                unit = u' ';
                break;
            case 0x2018:
            case 0x2019:
                unit = u'\'';
                break;
            case 0x201C:
            case 0x201D:
                unit = u'"';
                break;
            case 0x200B:
            case 0xFEFF:
                // Removed before runs of white space are joined, so the space on either side
                // of one still makes a single run.
                continue;
            default:
                break;
        }
        if (isWhiteSpace(unit)) {
            pendingSpace = true;
            continue;
        }
        // Leading white space is trimmed; a run inside becomes one space.
        if (pendingSpace && !result.empty()) {
            result.push_back(u' ');
        }
        pendingSpace = false;
        result.push_back(unit);
    }
    return result;
}

std::vector<std::size_t> occurrences(std::u16string_view text, std::u16string_view pattern,
                                     bool overlapping) {
    std::vector<std::size_t> found;
    if (pattern.empty()) {
        return found;
    }
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t offset = text.find(pattern, from);
        if (offset == std::u16string_view::npos) {
            break;
        }
        found.push_back(offset);
        from = overlapping ? offset + 1 : offset + std::max<std::size_t>(pattern.size(), 1);
    }
    return found;
}

std::size_t nearestByEnd(const std::vector<std::size_t>& starts, std::size_t length,
                         std::int64_t offset) {
    std::size_t best = starts.front();
    std::int64_t bestDistance = -1;
    for (const std::size_t start : starts) {
        const std::int64_t distance =
            std::llabs(static_cast<std::int64_t>(start + length) - offset);
        // Strictly nearer only: on a tie the earlier occurrence stays.
        if (bestDistance < 0 || distance < bestDistance) {
            best = start;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<WatchedStretch> locateStretch(std::u16string_view value, std::u16string_view original,
                                            std::optional<std::int64_t> selectionStart) {
    const std::vector<std::size_t> found = occurrences(value, original, false);
    if (found.empty()) {
        return std::nullopt;
    }
    const std::size_t position =
        selectionStart ? nearestByEnd(found, original.size(), *selectionStart) : found.back();
    const std::size_t end = position + original.size();

    std::size_t leftStart = position > kContextLength ? position - kContextLength : 0;
    if (platform::text::splitsSurrogatePair(value, leftStart)) {
        ++leftStart;
    }
    std::size_t rightEnd = std::min(end + kContextLength, value.size());
    if (platform::text::splitsSurrogatePair(value, rightEnd)) {
        --rightEnd;
    }

    WatchedStretch stretch;
    stretch.original = std::u16string(original);
    stretch.originalCharacters = platform::text::graphemeClusterCount(original);
    stretch.left = std::u16string(value.substr(leftStart, position - leftStart));
    stretch.right = std::u16string(value.substr(end, rightEnd - end));
    stretch.spanStart = position;
    return stretch;
}

std::optional<std::u16string> span(WatchedStretch& stretch, std::u16string_view text) {
    std::size_t start = 0;
    if (!stretch.left.empty()) {
        const std::vector<std::size_t> found = occurrences(text, stretch.left, true);
        if (found.empty()) {
            return std::nullopt;
        }
        start =
            nearestByEnd(found, stretch.left.size(), static_cast<std::int64_t>(stretch.spanStart)) +
            stretch.left.size();
    }
    std::size_t end = text.size();
    if (!stretch.right.empty()) {
        end = text.find(stretch.right, start);
        if (end == std::u16string_view::npos) {
            return std::nullopt;
        }
    }
    if (end < start) {
        return std::nullopt;
    }
    std::u16string_view cut = text.substr(start, end - start);
    while (!cut.empty() && isSpaceOrTab(cut.front())) {
        cut.remove_prefix(1);
    }
    while (!cut.empty() && isSpaceOrTab(cut.back())) {
        cut.remove_suffix(1);
    }
    // Counting characters costs a pass over the stretch; a stretch with fewer units than the
    // limit has fewer characters too.
    const std::size_t limit = 3 * stretch.originalCharacters + 40;
    if (cut.size() > limit && platform::text::graphemeClusterCount(cut) > limit) {
        return std::nullopt;
    }
    stretch.spanStart = start;
    return std::u16string(cut);
}

}  // namespace talvoro::correction
