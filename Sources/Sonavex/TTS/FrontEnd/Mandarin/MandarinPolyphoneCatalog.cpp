/*
 * Parses a text list of characters and their bopomofo labels into lookup tables, in two passes.
 * The first checks the lines and collects the characters, the distinct labels and the pairs. Only
 * then are the labels numbered in sorted order, and the second pass files each pair as a class
 * index under its character. Because a number depends on the whole set of labels, adding or
 * removing one shifts the indices of those that sort after it.
 */
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinPolyphoneCatalog.h"

#include <algorithm>
#include <map>
#include <utility>

#include "Platform/Files/FileManager.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex {

namespace {

std::u32string_view trimmedCatalogText(std::u32string_view text) {
    return platform::text::trimmingScalars(text, platform::text::isSpaceOrTab);
}

// The non-empty pieces between carriage returns and line feeds.
std::vector<std::string_view> catalogLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        // Drops the empty piece inside a CR LF pair, so such a pair ends one line, not two.
        if (end > start) {
            lines.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return lines;
}

}  // namespace

MandarinPolyphoneCatalog::LoadError::LoadError(std::string message)
    : std::runtime_error("POLYPHONIC_CHARS.txt parse error: " + message),
      message_(std::move(message)) {}

MandarinPolyphoneCatalog::LoadError MandarinPolyphoneCatalog::LoadError::malformed(
    const std::string& message) {
    return LoadError(message);
}

MandarinPolyphoneCatalog::MandarinPolyphoneCatalog(std::string_view text) {
    // Labels by text, each with its class index once all are known.
    std::map<std::string, std::size_t> labelIndices;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string_view rawLine : catalogLines(text)) {
        const std::u32string scalars = platform::text::unicodeScalars(rawLine);
        const std::u32string_view line = trimmedCatalogText(scalars);
        if (line.empty() || line.front() == U'#') {
            continue;
        }
        // Only a plain space or a tab splits the columns; a line whose sole gap is an ideographic
        // space counts as malformed.
        const std::size_t separator = line.find_first_of(U" \t");
        if (separator == std::u32string_view::npos) {
            throw LoadError::malformed("expected '<hanzi><sep><bopomofo>', got '" +
                                       platform::text::utf8(line) + "'");
        }
        std::string column = platform::text::utf8(line.substr(0, separator));
        if (platform::text::graphemeClusters(column).size() != 1) {
            throw LoadError::malformed("expected single hanzi in column 1, got '" + column + "'");
        }
        std::string label = platform::text::utf8(trimmedCatalogText(line.substr(separator + 1)));
        if (label.empty()) {
            throw LoadError::malformed("empty bopomofo for '" + column + "'");
        }
        // The index is the position the character is about to take, and a repeated character adds
        // to neither table, so the two stay in step.
        if (charIndex_.emplace(column, chars_.size()).second) {
            chars_.push_back(column);
        }
        // Zero is a placeholder until every label is known.
        labelIndices.emplace(label, 0);
        pairs.emplace_back(std::move(column), std::move(label));
    }

    labels_.reserve(labelIndices.size());
    // The map orders strings by unsigned bytes, which for UTF-8 is code point order. With only ㄏㄠˇ
    // and ㄏㄠˋ in the file they get 0 and 1, since U+02C7 sorts before U+02CB.
    for (auto& [label, index] : labelIndices) {
        index = labels_.size();
        labels_.push_back(label);
    }
    // The pairs keep file order, and a pair that occurs again adds nothing.
    for (const auto& [character, label] : pairs) {
        auto& candidates = candidatesByChar_[character];
        const std::size_t index = labelIndices.find(label)->second;
        if (std::find(candidates.begin(), candidates.end(), index) == candidates.end()) {
            candidates.push_back(index);
        }
    }
}

MandarinPolyphoneCatalog MandarinPolyphoneCatalog::load(const std::filesystem::path& fileURL) {
    return MandarinPolyphoneCatalog(platform::files::readUTF8Contents(fileURL));
}

std::string MandarinPolyphoneCatalog::toneDigitForm(std::string_view label) {
    static constexpr std::pair<std::string_view, char> toneMarks[] = {
        {"\u02CA", '2'}, {"\u02C7", '3'}, {"\u02CB", '4'}, {"\u02D9", '5'}};
    if (label.empty()) {
        return {};
    }
    for (const auto& [mark, digit] : toneMarks) {
        if (label.ends_with(mark)) {
            // Each mark takes two bytes in UTF-8, so its full size is cut before the digit goes
            // on: ㄏㄠˇ becomes ㄏㄠ3.
            std::string digitForm(label.substr(0, label.size() - mark.size()));
            digitForm += digit;
            return digitForm;
        }
    }
    return std::string(label) + "1";
}

// The pointer leads into the catalog's own map, so it must not be used after the catalog is gone.
const std::vector<std::size_t>* MandarinPolyphoneCatalog::candidates(
    std::string_view character) const {
    const auto found = candidatesByChar_.find(character);
    return found == candidatesByChar_.end() ? nullptr : &found->second;
}

std::optional<std::string> MandarinPolyphoneCatalog::bopomofo(std::size_t label) const {
    if (label >= labels_.size()) {
        return std::nullopt;
    }
    return labels_[label];
}

std::optional<std::string> MandarinPolyphoneCatalog::bopomofoDigitForm(std::size_t label) const {
    if (label >= labels_.size()) {
        return std::nullopt;
    }
    return toneDigitForm(labels_[label]);
}

}  // namespace sonavex
