#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "Platform/System/HugePages.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Numbers/AddressScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberScanner.h"

namespace sonavex::Numbers {

namespace {

bool isLetterOrDigit(std::optional<char32_t> scalar) {
    return scalar && (isAlphabetLetter(*scalar) || digitValue(*scalar).has_value());
}

bool isDigitOrNonASCII(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return static_cast<unsigned char>(value - '0') < 10 || value >= 0x80;
}

bool isRomanNumeralCapital(char byte) {
    return byte == 'I' || byte == 'V' || byte == 'X' || byte == 'L';
}

// Whether each byte may start a form (mayStartForm), looked up rather than worked out: the
// reading loop asks it of every byte of prose.
const std::array<bool, 256> formStartingBytes = [] {
    std::array<bool, 256> starts{};
    for (std::size_t byte = 0; byte < starts.size(); ++byte) {
        starts[byte] = mayStartForm(static_cast<char>(byte));
    }
    return starts;
}();

// Bytes looked at together for what may start a number: a block of a fixed size, compared
// without a branch, is compared a vector at a time, and what the vectors found is gathered once
// a block.
constexpr std::size_t lookedAtTogether = 128;

// What a block holds: an ASCII digit or a byte beyond ASCII, a capital a Roman numeral is
// written with, and a mark every address holds (marksAddress).
struct BlockHolds {
    bool digitOrNonASCII = false;
    bool romanNumeralCapital = false;
    bool addressMark = false;
};

// `after` is the byte after the block, '\0' at the text's end: the last byte's mark is told by it.
BlockHolds blockHolds(const char* block, char after) {
    // The high bit of each byte, set for a byte beyond ASCII and set too for a digit.
    constexpr unsigned char highBit = 0x80;
    unsigned char highBits = 0;
    unsigned char capitals = 0;
    for (std::size_t at = 0; at < lookedAtTogether; ++at) {
        const auto byte = static_cast<unsigned char>(block[at]);
        highBits |= static_cast<unsigned char>(
            byte | (static_cast<unsigned char>(byte - '0') < 10 ? highBit : 0));
        // Added, not or-ed: a byte equals one capital at most, and an or of four compares is
        // turned into a bit test that is not compared a vector at a time.
        capitals |= static_cast<unsigned char>(
            static_cast<unsigned char>(byte == 'I') + static_cast<unsigned char>(byte == 'V') +
            static_cast<unsigned char>(byte == 'X') + static_cast<unsigned char>(byte == 'L'));
    }
    bool addressMark = marksAddress(block[lookedAtTogether - 1], after);
    for (std::size_t at = 0; at + 1 < lookedAtTogether; ++at) {
        addressMark |= marksAddress(block[at], block[at + 1]);
    }
    return {.digitOrNonASCII = (highBits & highBit) != 0,
            .romanNumeralCapital = capitals != 0,
            .addressMark = addressMark};
}

// Whether a Roman numeral stands at one of the bytes from `at` to `end`.
bool holdsRomanNumeral(std::string_view text, std::size_t at, std::size_t end,
                       const NumberWriting& writing) {
    for (; at < end; ++at) {
        if (isRomanNumeralCapital(text[at]) && formAt(text, at, writing)) {
            return true;
        }
    }
    return false;
}

// Whether the text holds a character that may start a number or a mark of an address, looked at
// a block at a time: prose without either costs a fraction of a copy. In a language that reads
// Roman numerals, the capitals they are written with are asked where they stand.
bool mayHoldForm(std::string_view text, const NumberWriting& writing) {
    const bool romanNumerals = writing.romanNumerals != nullptr;
    std::size_t at = 0;
    for (; at + lookedAtTogether <= text.size(); at += lookedAtTogether) {
        const char after = at + lookedAtTogether < text.size() ? text[at + lookedAtTogether] : '\0';
        const BlockHolds holds = blockHolds(text.data() + at, after);
        if (holds.digitOrNonASCII || holds.addressMark ||
            (romanNumerals && holds.romanNumeralCapital &&
             holdsRomanNumeral(text, at, at + lookedAtTogether, writing))) {
            return true;
        }
    }
    return std::ranges::any_of(text.substr(at), isDigitOrNonASCII) ||
           mayHoldAddress(text.substr(at)) ||
           (romanNumerals && holdsRomanNumeral(text, at, text.size(), writing));
}

// Makes room in `read` for `more` bytes, and for the text after `readUpTo` read half as densely
// again as the text before it, so that the reading grows by one move at most however much longer
// than its text it becomes (a long number read digit by digit), and by none where the first
// numbers read about as long as the rest: room never written costs no page. A large reading is
// asked for as huge pages: fresh memory written once from start to end then costs a page fault
// per 2 MiB, not per 4 KiB.
void reserveForWords(std::string& read, std::string_view text, std::size_t more,
                     std::size_t readUpTo) {
    const std::size_t needed = read.size() + more;
    if (needed <= read.capacity()) {
        return;
    }
    const double density = std::max(
        1.5, static_cast<double>(needed) / static_cast<double>(std::max<std::size_t>(readUpTo, 1)));
    const auto rest = static_cast<double>(text.size() - std::min(readUpTo, text.size()));
    read.reserve(needed + static_cast<std::size_t>(rest * density * 1.5));
    platform::system::adviseHugePages(read.data(), read.capacity());
}

// Appends to the reading the text between the last form and this one, a blank when `blank`, and
// the form's words. The first words of a text that outgrow the whole text (a long number read
// digit by digit) are taken as the reading itself, with what stands before them moved in front,
// where their own room holds that: they are not copied into a second buffer as large.
void appendReading(std::string& read, std::string_view between, bool blank, std::string&& words,
                   std::string_view text, std::size_t readUpTo) {
    const std::size_t before = between.size() + (blank ? 1 : 0);
    if (read.empty() && words.size() > text.size() && words.capacity() - words.size() >= before) {
        words.insert(0, before, ' ');
        std::ranges::copy(between, words.begin());
        read = std::move(words);
        return;
    }
    reserveForWords(read, text, before + words.size(), readUpTo);
    read += between;
    if (blank) {
        read += ' ';
    }
    read += words;
}

// The reading loop; `formTried` is called at each place the scanner is asked for a form.
template <typename FormTried>
std::string readCounting(std::string_view source, const NumberSpeller& speller,
                         FormTried formTried) {
    // ASCII text without a digit, a Roman numeral or an address's mark is well-formed and holds no
    // form: prose costs one look.
    const NumberWriting writing = speller.writing();
    if (!mayHoldForm(source, writing)) {
        return std::string(source);
    }
    // Well-formed text, nearly all of it, is read where it stands; only ill-formed text is
    // copied to be repaired.
    const bool wellFormed = platform::text::isWellFormedUTF8(source);
    std::string repaired = wellFormed ? std::string() : platform::text::repairedUTF8(source);
    const std::string_view text = wellFormed ? source : std::string_view(repaired);
    const bool partsWords = speller.partsWordsFromLetters();
    std::string read;
    std::size_t copiedUpTo = 0;
    std::size_t offset = 0;
    ScanMemory memory;
    while (offset < text.size()) {
        // Bytes that start no form are passed in a loop of their own.
        while (offset < text.size() &&
               !formStartingBytes[static_cast<unsigned char>(text[offset])]) {
            ++offset;
        }
        if (offset == text.size()) {
            break;
        }
        // Prose beyond ASCII is mostly letters («ñ», «é»), ideographs and kana, none of which
        // starts a number: it is passed over at the cost of decoding each character once. Letters
        // are looked for below U+3000 only, where the punctuation between ideographs begins.
        const Character first = characterAt(text, offset);
        constexpr char32_t eastAsianPunctuation = 0x3000;
        if (isIdeographOrKana(first.scalar) ||
            (first.length > 1 && first.scalar < eastAsianPunctuation &&
             isAlphabetLetter(first.scalar))) {
            offset += first.length;
            continue;
        }
        // Marks belong to the character before them, where a form that takes them was looked
        // for already: no form starts at one, and a run of them is passed over at once, each
        // mark decoded once, however long the run.
        if (isCombiningMark(first.scalar)) {
            offset += combiningMarksLength(text, offset);
            continue;
        }
        formTried();
        const auto form = formAt(text, offset, writing, memory);
        if (!form) {
            offset += first.length;
            continue;
        }
        SpelledNumber spelled = speller.spell(*form, text);
        const std::string_view between = text.substr(copiedUpTo, form->start - copiedUpTo);
        // A letter before the number is looked for past the marks it carries ("A̲4̲").
        const bool blankBefore =
            partsWords && !spelled.words.empty() &&
            isLetterOrDigit(between.empty() ? characterBeforeMarks(read, read.size())
                                            : characterBeforeMarks(between, between.size()));
        const bool spelledWords = !spelled.words.empty();
        appendReading(read, between, blankBefore, std::move(spelled.words), text, spelled.end);
        offset = std::max(spelled.end, form->end);
        memory.readUpTo = offset;
        if (partsWords && spelledWords &&
            isLetterOrDigit(characterAt(text, offset).length > 0
                                ? std::optional(characterAt(text, offset).scalar)
                                : std::nullopt)) {
            read += ' ';
        }
        copiedUpTo = offset;
    }
    if (copiedUpTo == 0) {
        return wellFormed ? std::string(source) : std::move(repaired);
    }
    read.append(text, copiedUpTo);
    return read;
}

}  // namespace

std::string readNumbers(std::string_view text, const NumberSpeller& speller) {
    return readCounting(text, speller, [] {});
}

std::string readNumbersCountingForms(std::string_view text, const NumberSpeller& speller,
                                     std::size_t& formsTried) {
    return readCounting(text, speller, [&formsTried] { ++formsTried; });
}

std::string readNumbersKeepingIllFormedBytes(std::string_view text, const NumberSpeller& speller) {
    if (!mayHoldForm(text, speller.writing())) {
        return std::string(text);
    }
    if (platform::text::isWellFormedUTF8(text)) {
        return readNumbers(text, speller);
    }
    std::string read;
    read.reserve(text.size() + text.size() / 2);
    std::size_t stretch = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = platform::text::firstScalarLength(text.substr(at));
        if (!platform::text::isWellFormedUTF8(text.substr(at, length))) {
            read += readNumbers(text.substr(stretch, at - stretch), speller);
            read += text.substr(at, length);
            stretch = at + length;
        }
        at += length;
    }
    read += readNumbers(text.substr(stretch), speller);
    return read;
}

}  // namespace sonavex::Numbers
