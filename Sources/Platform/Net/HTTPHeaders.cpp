#include "Platform/Net/HTTPHeaders.h"

#include <algorithm>
#include <cctype>

namespace platform::net {

bool headerNamesEqual(std::string_view lhs, std::string_view rhs) {
    return std::ranges::equal(lhs, rhs, [](char a, char b) {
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
    std::optional<std::string> result;
    for (const auto& [fieldName, fieldValue] : fields_) {
        if (headerNamesEqual(fieldName, name)) {
            result = result ? *result + ", " + fieldValue : fieldValue;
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

}  // namespace platform::net
