#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

// An absolute URL, kept exactly as written.
//
// URL::parse accepts a text when
//   - it starts with a scheme (a letter, then letters, digits, "+", "-" or ".") followed
//     by "://" and an authority: a host (a name, an IPv4 address or an IPv6 address in
//     brackets), optionally preceded by user information and "@", and optionally followed
//     by ":" and a port from 0 to 65535; only "file" URLs may leave the host empty;
//   - every character is one that RFC 3986 allows in a URL, and every "%" starts a
//     percent-escape of two hexadecimal digits.
// Everything else is refused: relative references, texts with spaces, control characters,
// non-ASCII characters or characters such as "<", ">", "\"", "{", "}", "|", "\\", "^" and
// "`", malformed escapes, bad ports and schemes without an authority ("mailto:...").
class URL {
  public:
    static std::optional<URL> parse(std::string_view text);
    // A "file" URL for an absolute path, percent-encoding what a URL path may not hold.
    static URL fileURL(const std::filesystem::path& path);

    // The text the URL was made from.
    const std::string& absoluteString() const { return text_; }
    // Lower-cased, such as "https".
    const std::string& scheme() const { return scheme_; }
    // The host without the brackets of an IPv6 address; none for a "file" URL without one.
    const std::optional<std::string>& host() const { return host_; }
    // The port written in the URL; none when the URL leaves it to the scheme.
    const std::optional<int>& port() const { return port_; }
    // The path as written (percent-escapes kept); "" when the URL has none.
    const std::string& path() const { return path_; }
    // The text after "?" up to any "#", as written; none without a "?".
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    bool isFileURL() const { return scheme_ == "file"; }
    // The decoded path of a "file" URL.
    std::filesystem::path filePath() const;

    // The URL with one more path component: "/" and the component, percent-encoded for a
    // URL path, inserted after the path (before any query or fragment). A "/" between
    // the path and the component is added only when the path does not end in one.
    URL appendingPathComponent(std::string_view component) const;

    bool operator==(const URL& other) const { return text_ == other.text_; }

  private:
    URL() = default;

    std::string text_;
    std::string scheme_;
    std::optional<std::string> host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// Percent-encodes every byte that the platform's set of characters allowed in a URL path
// does not hold (that set is the unreserved characters and "!$&'()*+,/:;=@"; "%" is
// encoded, so the result always decodes back to the input).
std::string percentEncodedPath(std::string_view path);

// Decodes percent-escapes; none when an escape is malformed.
std::optional<std::string> percentDecoded(std::string_view text);

}  // namespace platform::net

template <>
struct std::hash<platform::net::URL> {
    std::size_t operator()(const platform::net::URL& url) const noexcept {
        return std::hash<std::string>()(url.absoluteString());
    }
};
