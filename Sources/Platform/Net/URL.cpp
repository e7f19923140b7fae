/*
 * Parses absolute URLs by splitting the work: local checks decide which scheme and characters are
 * acceptable, libcurl judges the authority and yields host and port, and path, query and fragment
 * are cut from the written text so that they are not normalised. Building a file URL or appending
 * a component composes a new text with percent-encoding and sends it through the same parser, so
 * the parts are again derived from the text. Both builders dereference the parser's result without
 * a test and so depend on it accepting what they compose.
 */
#include "Platform/Net/URL.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

#include "Platform/Text/CaseMapping.h"

namespace platform::net {

namespace {

bool isHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool isUnreserved(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_' ||
           c == '~';
}

// Characters RFC 3986 allows anywhere in a URL, other than "%", which must start an escape.
bool isURLCharacter(char c) {
    constexpr std::string_view kReserved = ":/?#[]@!$&'()*+,;=";
    return isUnreserved(c) || kReserved.find(c) != std::string_view::npos;
}

bool hasOnlyURLCharacters(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Both digits must lie inside the text: "a%2" has size 3 and its "%" at 1, so 1 + 2
            // reaches the end and it is refused.
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) {
                return false;
            }
            i += 2;
        } else if (!isURLCharacter(text[i])) {
            return false;
        }
    }
    return true;
}

// The scheme and the "//" after it; none when the text does not start that way.
std::optional<std::string_view> authorityScheme(std::string_view text) {
    const auto colon = text.find("://");
    if (colon == 0 || colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto scheme = text.substr(0, colon);
    if (std::isalpha(static_cast<unsigned char>(scheme.front())) == 0) {
        return std::nullopt;
    }
    const bool valid = std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
    });
    return valid ? std::optional(scheme) : std::nullopt;
}

struct CurlURLDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

std::optional<std::string> part(CURLU* handle, CURLUPart which) {
    char* value = nullptr;
    if (curl_url_get(handle, which, &value, 0) != CURLUE_OK || value == nullptr) {
        return std::nullopt;
    }
    std::string result(value);
    curl_free(value);
    return result;
}

// The authority as written: between "://" and the first "/", "?" or "#".
std::string_view writtenAuthority(std::string_view text, std::size_t schemeLength) {
    const auto start = schemeLength + 3;
    const auto end = text.find_first_of("/?#", start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

}  // namespace

std::optional<URL> URL::parse(std::string_view text) {
    const auto scheme = authorityScheme(text);
    if (!scheme || !hasOnlyURLCharacters(text)) {
        return std::nullopt;
    }
    URL url;
    url.text_ = std::string(text);
    url.scheme_ = platform::text::lowercasedASCII(*scheme);

    const auto authority = writtenAuthority(text, scheme->size());
    // User information ends at the last "@"; what follows is the host and port.
    const auto hostStart = authority.rfind('@');
    const auto hostAndPort =
        hostStart == std::string_view::npos ? authority : authority.substr(hostStart + 1);
    if (hostAndPort.empty() || hostAndPort.front() == ':') {
        if (!url.isFileURL() || !authority.empty()) {
            return std::nullopt;
        }
    }

    // libcurl checks the authority and reads the host and port. A "file" URL's path is not
    // handed to it: it refuses one that starts like a Windows drive ("/c:/..."), an ordinary
    // folder name here, and fileURL and appendingPathComponent must always have a URL to give.
    const std::string checked =
        url.isFileURL() ? "file://" + std::string(authority) + "/" : url.text_;
    std::unique_ptr<CURLU, CurlURLDeleter> handle(curl_url());
    // The flags let through schemes libcurl cannot transfer and stop it from resolving "." and
    // ".." segments in the path.
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, checked.c_str(),
                                CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) != CURLUE_OK) {
        return std::nullopt;
    }
    if (auto host = part(handle.get(), CURLUPART_HOST)) {
        if (host->size() >= 2 && host->front() == '[' && host->back() == ']') {
            host = host->substr(1, host->size() - 2);
        }
        url.host_ = std::move(host);
    }
    if (const auto port = part(handle.get(), CURLUPART_PORT)) {
        int value = 0;
        std::from_chars(port->data(), port->data() + port->size(), value);
        url.port_ = value;
    }
    // The parser writes "/" for an empty path; the URL keeps what was written.
    const auto pathStart = scheme->size() + 3 + authority.size();
    const auto pathEnd = text.find_first_of("?#", pathStart);
    url.path_ = std::string(text.substr(pathStart, pathEnd == std::string_view::npos
                                                       ? std::string_view::npos
                                                       : pathEnd - pathStart));
    const auto hash = text.find('#', pathStart);
    const auto question = text.find('?', pathStart);
    // A "?" after the "#" belongs to the fragment. Without a "#", hash is npos, the largest value,
    // so the comparison still holds.
    if (question != std::string_view::npos && question < hash) {
        url.query_ = std::string(
            text.substr(question + 1, hash == std::string_view::npos ? hash : hash - question - 1));
    }
    if (hash != std::string_view::npos) {
        url.fragment_ = std::string(text.substr(hash + 1));
    }
    return url;
}

URL URL::fileURL(const std::filesystem::path& path) {
    auto url = parse("file://" + percentEncodedPath(path.generic_string()));
    return *url;
}

std::filesystem::path URL::filePath() const {
    return std::filesystem::path(percentDecoded(path_).value_or(path_));
}

URL URL::appendingPathComponent(std::string_view component) const {
    const auto pathEnd =
        scheme_.size() + 3 + writtenAuthority(text_, scheme_.size()).size() + path_.size();
    std::string joined = text_.substr(0, pathEnd);
    // The path decides, not the text before it: "file://" ends in a "/" of its authority's
    // mark, and a component joined to it without one would be read as a host.
    if (path_.empty() || path_.back() != '/') {
        joined += '/';
    }
    joined += percentEncodedPath(component);
    joined += text_.substr(pathEnd);
    return *parse(joined);
}

std::string percentEncodedPath(std::string_view path) {
    constexpr std::string_view kAllowedPunctuation = "!$&'()*+,/:;=@";
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(path.size());
    for (const char c : path) {
        if (isUnreserved(c) || kAllowedPunctuation.find(c) != std::string_view::npos) {
            result += c;
        } else {
            // Unsigned, so that the shift yields an index from 0 to 15: byte 0xC3 becomes "%C3".
            const auto byte = static_cast<unsigned char>(c);
            result += '%';
            result += kHex[byte >> 4];
            result += kHex[byte & 0x0F];
        }
    }
    return result;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) {
            return std::nullopt;
        }
        unsigned value = 0;
        // Exactly the two digits are read, so "%41" gives 65, the letter A; the skip below and the
        // loop's own step then pass the escape.
        std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        result += static_cast<char>(value);
        i += 2;
    }
    return result;
}

}  // namespace platform::net
