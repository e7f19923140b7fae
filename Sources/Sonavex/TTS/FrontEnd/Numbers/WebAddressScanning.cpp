#include "Sonavex/TTS/FrontEnd/Numbers/WebAddressScanning.h"

#include <algorithm>
#include <array>
#include <vector>

#include "Platform/Text/ASCIICharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/DialWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WebAddressNames.h"

namespace sonavex::Numbers {

namespace web_address_scanning {
namespace {

using platform::text::isASCIIDigit;
using platform::text::isASCIILetter;

constexpr bool isLetterOrDigit(char byte) {
    return isASCIILetter(byte) || isASCIIDigit(byte);
}

// The mark an address may hold, none for any other byte.
constexpr std::optional<WebAddressMark> markOf(char byte) {
    switch (byte) {
        case '.':
            return WebAddressMark::dot;
        case '@':
            return WebAddressMark::at;
        case '/':
            return WebAddressMark::slash;
        case '-':
            return WebAddressMark::hyphen;
        case '_':
            return WebAddressMark::underscore;
        case ':':
            return WebAddressMark::colon;
        case '?':
            return WebAddressMark::questionMark;
        case '=':
            return WebAddressMark::equals;
        case '&':
            return WebAddressMark::ampersand;
        case '#':
            return WebAddressMark::hash;
        case '~':
            return WebAddressMark::tilde;
        case '+':
            return WebAddressMark::plus;
        case '%':
            return WebAddressMark::percent;
        default:
            return std::nullopt;
    }
}

// The bytes an address is written with, a letter, a digit or a mark, told by a table: a reader
// asks it of each byte of every run of them a line holds ("gonville-11.otf").
constexpr std::array<bool, 256> webAddressBytes = [] {
    std::array<bool, 256> bytes{};
    for (std::size_t byte = 0; byte < bytes.size(); ++byte) {
        const auto character = static_cast<char>(byte);
        bytes[byte] = isLetterOrDigit(character) || markOf(character).has_value();
    }
    return bytes;
}();

bool isWebAddressByte(char byte) {
    return webAddressBytes[static_cast<unsigned char>(byte)];
}

// A byte of a local part: a letter, a digit, ".", "_", "-" or "+".
bool isLocalPartByte(char byte) {
    return isLetterOrDigit(byte) || byte == '.' || byte == '_' || byte == '-' || byte == '+';
}

// A byte of a path, a query or a fragment after the host name; a colon only before "//", the
// scheme of an address the path holds ("https://a.org/b/http://c.fr/d", an archived link), which
// is said with the rest rather than left after "h t t p".
bool isTailByte(std::string_view text, std::size_t offset) {
    const char byte = offset < text.size() ? text[offset] : '\0';
    return isWebAddressByte(byte) && (byte != ':' || text.substr(offset + 1).starts_with("//"));
}

// A host name: labels of letters and digits, hyphens only between them, parted by single points.
struct Host {
    std::size_t end = 0;
    std::size_t labels = 0;
    std::size_t lastLabel = 0;
};

// What an address is said as, gathered from its start.
class WebAddressReader {
  public:
    explicit WebAddressReader(std::string_view text) : text_(text) {}

    char at(std::size_t offset) const { return offset < text_.size() ? text_[offset] : '\0'; }

    Host hostAt(std::size_t from) const {
        Host host{.end = from, .labels = 0, .lastLabel = from};
        std::size_t offset = from;
        while (isLetterOrDigit(at(offset))) {
            const std::size_t label = offset;
            while (true) {
                while (isLetterOrDigit(at(offset))) {
                    ++offset;
                }
                std::size_t hyphens = offset;
                while (at(hyphens) == '-') {
                    ++hyphens;
                }
                if (hyphens == offset || !isLetterOrDigit(at(hyphens))) {
                    break;
                }
                offset = hyphens;
            }
            host = {.end = offset, .labels = host.labels + 1, .lastLabel = label};
            if (at(offset) != '.' || !isLetterOrDigit(at(offset + 1))) {
                break;
            }
            ++offset;
        }
        return host;
    }

    // The host without the digits its last label's letters run into ("a.com2", "b.co2"), where
    // letters stand before them: the digits are a number of their own, read after the address, as
    // they are once the address is read and a blank parts its words from them, so that reading
    // the reading again changes nothing. The host as it is where its last label ends otherwise.
    Host withoutDigitsAfterLetters(const Host& host) const {
        std::size_t end = host.end;
        while (end > host.lastLabel && isASCIIDigit(at(end - 1))) {
            --end;
        }
        if (end == host.end || end == host.lastLabel || !isASCIILetter(at(end - 1))) {
            return host;
        }
        return {.end = end, .labels = host.labels, .lastLabel = host.lastLabel};
    }

    std::string_view topLevel(const Host& host) const {
        return text_.substr(host.lastLabel, host.end - host.lastLabel);
    }

    // Whether the host's last label is of letters only, two or more: the shape of a top-level
    // domain.
    bool endsInTopLevelShape(const Host& host) const {
        const std::string_view label = topLevel(host);
        return label.size() >= 2 && std::ranges::all_of(label, isASCIILetter);
    }

    // Where the "@" after a local part from the offset stands: letters, digits and ".", "_",
    // "-", "+", never two points in a row nor a point last; none where no "@" ends them.
    std::optional<std::size_t> atSignAfterLocalPart(std::size_t from) const {
        std::size_t offset = from;
        while (isLocalPartByte(at(offset))) {
            if (at(offset) == '.' && at(offset + 1) == '.') {
                return std::nullopt;
            }
            ++offset;
        }
        if (at(offset) != '@' || offset == from || at(offset - 1) == '.') {
            return std::nullopt;
        }
        return offset;
    }

    // Where the name and password before a host name after a scheme end, past their "@"
    // ("ftp://anonymous:guest@ftp.example.org"): the bytes of a local part and colons; none where
    // no "@" ends them.
    std::optional<std::size_t> userInfoEnd(std::size_t from) const {
        std::size_t offset = from;
        while (isLocalPartByte(at(offset)) || at(offset) == ':') {
            ++offset;
        }
        if (at(offset) != '@' || offset == from) {
            return std::nullopt;
        }
        return offset + 1;
    }

    // Where a port, a path, a query and a fragment after a host name end: a colon and digits,
    // then "/", "?" or "#" and what may follow.
    std::size_t tailEnd(std::size_t from) const {
        std::size_t offset = from;
        if (at(offset) == ':' && isASCIIDigit(at(offset + 1))) {
            ++offset;
            while (isASCIIDigit(at(offset))) {
                ++offset;
            }
        }
        if (at(offset) == '/' || at(offset) == '?' || at(offset) == '#') {
            while (isTailByte(text_, offset)) {
                ++offset;
            }
        }
        return offset;
    }

    // Where the address ends in a tail up to the offset: the marks after its last letter, digit
    // or slash end a sentence rather than the address ("shop24.com/sale.").
    std::size_t lastSaid(std::size_t from, std::size_t offset) const {
        while (offset > from && !isLetterOrDigit(at(offset - 1)) && at(offset - 1) != '/') {
            --offset;
        }
        return offset;
    }

    // Whether the address may end at the offset: no letter, digit, "_" or "@" goes on with it
    // ("file.com_old" is no address).
    bool endsAt(std::size_t offset) const {
        const char next = at(offset);
        return !isLetterOrDigit(next) && next != '_' && next != '@';
    }

    // The pieces of the text from `from` to `to`: runs of letters, runs of digits and marks.
    void say(std::size_t from, std::size_t to) {
        for (std::size_t offset = from; offset < to;) {
            std::size_t end = offset + 1;
            if (isASCIILetter(text_[offset])) {
                while (end < to && isASCIILetter(text_[end])) {
                    ++end;
                }
                const std::string_view letters = text_.substr(offset, end - offset);
                pieces_.push_back({.kind = holdsVowel(letters) ? WebAddressPieceKind::word
                                                               : WebAddressPieceKind::spelt,
                                   .written = letters});
            } else if (isASCIIDigit(text_[offset])) {
                while (end < to && isASCIIDigit(text_[end])) {
                    ++end;
                }
                pieces_.push_back({.kind = WebAddressPieceKind::digits,
                                   .written = text_.substr(offset, end - offset)});
            } else {
                pieces_.push_back({.kind = WebAddressPieceKind::mark,
                                   .written = {},
                                   .mark = *markOf(text_[offset])});
            }
            offset = end;
        }
    }

    // The pieces of a host name, its top-level domain spelt where it is one that is.
    void sayHost(std::size_t from, const Host& host) {
        say(from, host.end);
        const std::string_view label = topLevel(host);
        if (std::ranges::all_of(label, isASCIILetter) &&
            WebAddressNames::isSpeltTopLevelDomain(label)) {
            pieces_.back().kind = WebAddressPieceKind::spelt;
        }
    }

    // The pieces of a tail, a slash that ends it unsaid; the form up to the tail's end.
    NumberForm sayTail(std::size_t start, std::size_t from, std::size_t end) {
        say(from, end > from && text_[end - 1] == '/' ? end - 1 : end);
        return formOf(start, end, WebAddress{.pieces = std::move(pieces_)});
    }

    std::optional<NumberForm> siteAddress(std::size_t start, std::size_t hostStart,
                                          const Host& host) {
        const std::size_t tail = tailEnd(host.end);
        if (!endsAt(tail)) {
            return std::nullopt;
        }
        sayHost(hostStart, host);
        return sayTail(start, host.end, lastSaid(host.end, tail));
    }

    std::optional<NumberForm> mailAddress(std::size_t start, std::size_t localPart) {
        const auto atSign = atSignAfterLocalPart(localPart);
        if (!atSign) {
            return std::nullopt;
        }
        const Host written = hostAt(*atSign + 1);
        const Host host =
            endsInTopLevelShape(written) ? written : withoutDigitsAfterLetters(written);
        if (host.labels < 2 || !endsInTopLevelShape(host) || !endsAt(written.end)) {
            return std::nullopt;
        }
        sayHost(localPart, host);
        return formOf(start, host.end, WebAddress{.pieces = std::move(pieces_)});
    }

    // The address that starts at the offset: after a scheme, an e-mail address, or a host name
    // that "www." or a top-level domain written alone makes one.
    std::optional<NumberForm> addressFrom(std::size_t start) {
        std::size_t letters = start;
        while (isASCIILetter(at(letters))) {
            ++letters;
        }
        const std::string_view firstWord = text_.substr(start, letters - start);
        // Only a scheme's colon after it makes the first word one left unsaid.
        const bool unsaid = at(letters) == ':' && WebAddressNames::isUnsaidScheme(firstWord);
        if (!firstWord.empty() && text_.substr(letters).starts_with("://")) {
            const std::size_t afterScheme = letters + 3;
            const std::size_t hostStart = userInfoEnd(afterScheme).value_or(afterScheme);
            const Host host = hostAt(hostStart);
            const bool port = at(host.end) == ':' && isASCIIDigit(at(host.end + 1));
            if (host.labels == 0 || (host.labels == 1 && !port)) {
                return std::nullopt;
            }
            say(unsaid ? afterScheme : start, hostStart);
            return siteAddress(start, hostStart, host);
        }
        if (unsaid && at(letters) == ':' && isLetterOrDigit(at(letters + 1))) {
            return mailAddress(start, letters + 1);
        }
        if (auto mail = mailAddress(start, start)) {
            return mail;
        }
        const Host host = hostAt(start);
        const bool worldWideWeb = host.labels >= 3 && at(letters) == '.' &&
                                  equalsInLowerCase(firstWord, "www") && endsInTopLevelShape(host);
        if (host.labels >= 2 &&
            (worldWideWeb || WebAddressNames::isTopLevelDomain(topLevel(host)))) {
            return siteAddress(start, start, host);
        }
        // "a.com2": the address, then the number after it.
        const Host cut = withoutDigitsAfterLetters(host);
        if (cut.end == host.end || host.labels < 2 ||
            !WebAddressNames::isTopLevelDomain(topLevel(cut)) || !endsAt(host.end)) {
            return std::nullopt;
        }
        sayHost(start, cut);
        return formOf(start, cut.end, WebAddress{.pieces = std::move(pieces_)});
    }

  private:
    std::string_view text_;
    std::vector<WebAddressPiece> pieces_;
};

// Whether the run of address bytes from the offset holds what every address holds: a mark of one
// (marksWebAddress) or a scheme's "://". Inside the run `seen` holds, the last mark it found tells;
// elsewhere the run is looked through to its end, and `seen` holds it then.
bool runMarksWebAddress(std::string_view text, std::size_t from, WebAddressRunSeen& seen) {
    if (from < seen.from || from >= seen.end) {
        seen.from = from;
        seen.lastMark.reset();
        std::size_t offset = from;
        for (; offset < text.size() && isWebAddressByte(text[offset]); ++offset) {
            const char next = offset + 1 < text.size() ? text[offset + 1] : '\0';
            if (marksWebAddress(text[offset], next) || (text[offset] == ':' && next == '/')) {
                seen.lastMark = offset;
            }
        }
        seen.end = offset;
    }
    return seen.lastMark && *seen.lastMark >= from;
}

}  // namespace
}  // namespace web_address_scanning

bool mayHoldWebAddress(std::string_view text) {
    // Each mark's first byte is looked for on its own, a vector at a time: prose holds few.
    if (text.find('@') != std::string_view::npos) {
        return true;
    }
    for (std::size_t point = text.find('.'); point != std::string_view::npos;
         point = text.find('.', point + 1)) {
        if (marksWebAddress('.', point + 1 < text.size() ? text[point + 1] : '\0')) {
            return true;
        }
    }
    return false;
}

bool mayHoldWebAddressRun(std::string_view text) {
    return mayHoldWebAddress(text) || text.find(":/") != std::string_view::npos;
}

bool mayHoldFindableWebAddress(std::string_view text) {
    if (text.find('@') != std::string_view::npos || text.find("://") != std::string_view::npos) {
        return true;
    }
    for (std::size_t point = text.find('.'); point != std::string_view::npos;
         point = text.find('.', point + 1)) {
        // A top-level domain is written in small letters, the whole of its label's letters.
        std::size_t end = point + 1;
        while (end < text.size() && text[end] >= 'a' && text[end] <= 'z') {
            ++end;
        }
        if (WebAddressNames::isTopLevelDomain(text.substr(point + 1, end - point - 1)) ||
            (point >= 3 && equalsInLowerCase(text.substr(point - 3, 3), "www"))) {
            return true;
        }
    }
    return false;
}

bool mayStartWebAddressAt(std::string_view text, std::size_t offset, WebAddressRunSeen& seen) {
    return web_address_scanning::runMarksWebAddress(text, offset, seen);
}

std::optional<NumberForm> webAddressAt(const ScannedText& scanned, std::size_t offset,
                                       std::size_t readUpTo, const std::array<bool, 256>& asked,
                                       WebAddressRunSeen& seen) {
    using namespace web_address_scanning;
    const std::string_view text = scanned.view();
    if (offset >= text.size() || !isWebAddressByte(text[offset])) {
        return std::nullopt;
    }
    // Back over what an address may hold before the first byte a reader asks at: letters, and a
    // scheme's or a local part's marks.
    std::size_t start = offset;
    // The byte's kind is told before the reader is asked: before most numbers stands a blank.
    while (start > readUpTo &&
           (isASCIILetter(text[start - 1]) || text[start - 1] == '_' || text[start - 1] == '@' ||
            text[start - 1] == ':' || text[start - 1] == '/') &&
           !asked[static_cast<unsigned char>(text[start - 1])]) {
        --start;
    }
    // An address stands apart from the bytes of one before it, told first from the byte before
    // it: a reader asks at the digits and marks inside a run of them ("gonville-11.otf"), none of
    // which an address starts at.
    if (start > 0 && isWebAddressByte(text[start - 1])) {
        return std::nullopt;
    }
    // The run must hold a mark every address holds: a number, nearly always, holds none.
    std::size_t first = start;
    while (first < offset && !isLetterOrDigit(text[first])) {
        ++first;
    }
    if (!isLetterOrDigit(text[first]) || !runMarksWebAddress(text, first, seen)) {
        return std::nullopt;
    }
    // An address stands apart from the words of an alphabet too: "contraseña@x.com" holds no
    // "a@x.com".
    if (start > 0 && isAlphabetLetter(characterBeforeMarks(text, start).value_or(U' '))) {
        return std::nullopt;
    }
    return WebAddressReader(text).addressFrom(first);
}

}  // namespace sonavex::Numbers
