#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's e-mail and web addresses (see NumberScanner.h for the rule): a local part,
// "@" and a host name ("jo.ng2024@mail.com"), or a host name after a scheme ("https://"), after
// "www." or before a top-level domain of WebAddressNames ("shop24.com"), then a port, a path, a
// query and a fragment ("shop24.com/sale?id=7#top"). Written in ASCII; what follows the address's
// last letter, digit or slash ("jo@mail.com." at a sentence's end) is the text's. Pure; any thread.
namespace sonavex::Numbers {

// Whether the byte and the one after it mark an address where one may stand: an "@", or a point
// before a letter ("mail.com", "www.x"). Every address the scanner finds holds one or a digit (a
// host name with no point after a scheme has a port: "http://localhost:631"); prose seldom does,
// and what does ("e.g.", "U.S.") is looked at and left. Inline, and compared without a branch, as
// a reader asks it of every byte of text it would otherwise pass over, a vector at a time.
inline bool marksWebAddress(char byte, char next) {
    const auto letter = static_cast<unsigned char>((static_cast<unsigned char>(next) | 0x20) - 'a');
    return static_cast<bool>(
        static_cast<unsigned>(byte == '@') |
        (static_cast<unsigned>(byte == '.') & static_cast<unsigned>(letter < 26)));
}

// Whether the text holds such a mark.
bool mayHoldWebAddress(std::string_view text);

// Whether the text holds such a mark or a scheme's ":/": what the run of every address the
// scanner finds holds, so that a text without any holds no address.
bool mayHoldWebAddressRun(std::string_view text);

// Whether the text may hold an address the scanner finds (webAddressAt): an "@", a scheme's
// "://", "www." in any letter case, or a point before one of the top-level domains of
// WebAddressNames standing whole or before digits ("shop24.com", "a.com2"). A point before other
// letters makes none ("gonville-11.otf", "ld.so(8)", "p.ej."): a text that holds only such points
// is asked for no address at its numbers and marks.
bool mayHoldFindableWebAddress(std::string_view text);

// The run of an address's bytes a reader looked through last for such a mark: where it looked
// from, where the run ends and where the last mark in it stands. A reader asks at many places of
// one run (each "v" of a word, each digit of "1.1-1~bpo70+1"), and is answered from it without
// looking through the run again, so that a text is looked through once however long its runs.
// One per text read, on one thread.
struct WebAddressRunSeen {
    std::size_t from = std::string_view::npos;
    std::size_t end = 0;
    std::optional<std::size_t> lastMark;
};

// Whether an address may start at the offset: the run of an address's bytes from it holds such a
// mark or a scheme's "://". A reader that passes a letter without asking the scanner asks this
// first, so that no address is passed with it ("Instagram.com", "X.org").
bool mayStartWebAddressAt(std::string_view text, std::size_t offset, WebAddressRunSeen& seen);

// The address in which the byte at the offset is the first a reader asks the scanner at (the
// bytes `asked` marks, in the text's writing), from the start of its local part, scheme or host
// name; none where no address holds the byte, or where one of its bytes before the offset was
// asked at already or read as part of an earlier form (before `readUpTo`). So each run of the
// characters an address is written with is looked through once, whatever the reader asks inside
// it, `seen` keeping what the last look found: the text is scanned in time linear in its length.
std::optional<NumberForm> webAddressAt(const ScannedText& text, std::size_t offset,
                                       std::size_t readUpTo, const std::array<bool, 256>& asked,
                                       WebAddressRunSeen& seen);

}  // namespace sonavex::Numbers
