/*
 * Stores header fields as an ordered list of name and value pairs and finds them by a linear
 * search that ignores letter case. Repeated names may stand in the list: lookup joins them, while
 * setting a name folds them into one. Two parsers work without that list: one recognises a status
 * line and takes its code, the other splits a field line into a pair ready to be added.
 */
#include "Platform/Net/HTTPHeaders.h"

#include <algorithm>
#include <cctype>

#include "Platform/Text/NumberParsing.h"
#include "Platform/Text/Trimming.h"

namespace platform::net {

namespace {

std::string_view trimmed(std::string_view text) {
    return platform::text::trimmingCharacters(text, " \t\r\n");
}

}  // namespace

bool headerNamesEqual(std::string_view lhs, std::string_view rhs) {
    return std::ranges::equal(lhs, rhs, [](char a, char b) {
        // tolower is undefined for a negative char, so bytes above 0x7F go through unsigned char
        // first.
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

HTTPHeaders::HTTPHeaders(std::initializer_list<Field> fields) {
    for (const auto& [name, value] : fields) {
        add(name, value);
    }
}

std::optional<std::string> HTTPHeaders::value(std::string_view name) const {
    // Appended in place: a response that repeats a field thousands of times must not cost a
    // copy of the whole joined value per repetition.
    std::optional<std::string> result;
    for (const auto& [fieldName, fieldValue] : fields_) {
        if (!headerNamesEqual(fieldName, name)) {
            continue;
        }
        if (result) {
            result->append(", ").append(fieldValue);
        } else {
            result = fieldValue;
        }
    }
    return result;
}

bool HTTPHeaders::contains(std::string_view name) const {
    return std::ranges::any_of(
        fields_, [name](const Field& field) { return headerNamesEqual(field.first, name); });
}

void HTTPHeaders::set(std::string_view name, std::string value) {
    const auto existing = std::ranges::find_if(
        fields_, [name](const Field& field) { return headerNamesEqual(field.first, name); });
    if (existing == fields_.end()) {
        fields_.emplace_back(std::string(name), std::move(value));
        return;
    }
    // The first match keeps its place and spelling and takes the new value, then later matches go:
    // with A: 1, B: 2, a: 3, setting "a" to 4 leaves A: 4, B: 2.
    existing->second = std::move(value);
    fields_.erase(
        std::remove_if(std::next(existing), fields_.end(),
                       [name](const Field& field) { return headerNamesEqual(field.first, name); }),
        fields_.end());
}

void HTTPHeaders::add(std::string name, std::string value) {
    fields_.emplace_back(std::move(name), std::move(value));
}

void HTTPHeaders::remove(std::string_view name) {
    std::erase_if(fields_,
                  [name](const Field& field) { return headerNamesEqual(field.first, name); });
}

std::optional<int> statusLineCode(std::string_view line) {
    if (!line.starts_with("HTTP/")) {
        return std::nullopt;
    }
    const auto space = line.find(' ');
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    // "HTTP/1.1 206 Partial Content" gives "206"; a line that ends after two digits of the code
    // gives none.
    const auto code = trimmed(line.substr(space + 1)).substr(0, 3);
    return code.size() == 3 ? platform::text::wholeNumber<int>(code) : std::nullopt;
}

std::optional<HTTPHeaders::Field> headerFieldLine(std::string_view line) {
    const auto content = trimmed(line);
    const auto colon = content.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    return HTTPHeaders::Field(content.substr(0, colon), trimmed(content.substr(colon + 1)));
}

}  // namespace platform::net
