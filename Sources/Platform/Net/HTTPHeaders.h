#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::net {

// HTTP header fields in the order they were set or received. Names are matched without
// regard to letter case, as HTTP wants; a name keeps the spelling it was first given.
class HTTPHeaders {
  public:
    using Field = std::pair<std::string, std::string>;

    HTTPHeaders() = default;
    HTTPHeaders(std::initializer_list<Field> fields);

    // The value of the field; for a field received several times, the values joined by
    // ", " as HTTP allows.
    std::optional<std::string> value(std::string_view name) const;
    bool contains(std::string_view name) const;

    // Replaces every field of that name with one holding the value.
    void set(std::string_view name, std::string value);
    // Adds a field, keeping earlier ones of the same name (for received headers).
    void add(std::string name, std::string value);
    void remove(std::string_view name);

    const std::vector<Field>& fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }

  private:
    std::vector<Field> fields_;
};

// Whether two header names are the same name.
bool headerNamesEqual(std::string_view lhs, std::string_view rhs);

// The lines of a received response head, one at a time as the transfer library hands them
// over (line end included).

// The status code of a status line such as "HTTP/1.1 206 Partial Content" or "HTTP/2 200";
// none for any other line.
std::optional<int> statusLineCode(std::string_view line);

// The name and value of a field line "Name: value", the value without the blanks and line
// end around it; none for a line without a colon. A blank line (the end of the head) has none.
std::optional<HTTPHeaders::Field> headerFieldLine(std::string_view line);

}  // namespace platform::net
