/*
 * Turns two binary files into maps from characters and phrases to pinyin readings. Each parser
 * walks its bytes once with a shared forward-only reader, which checks the readings itself but
 * leaves the check of a record's fixed part to the parser. Data that runs short or is not UTF-8
 * throws with the name of the failing part, so a caller gets a whole dictionary or none. The
 * constructor then measures the longest phrase key, which bounds later phrase searches.
 */
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinPinyinDict.h"

#include <algorithm>
#include <utility>

#include "Platform/Files/FileManager.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex {

namespace {

// The names of the reading parts of one file, for its errors.
struct PinyinDictReadingParts {
    const char* length;
    // Named when fewer bytes are left than the length byte announced.
    const char* payload;
    const char* utf8;
};

constexpr PinyinDictReadingParts kSinglesReadingParts = {"singles pinyin", "singles pinyin payload",
                                                         "singles pinyin utf8"};
constexpr PinyinDictReadingParts kPhrasesReadingParts = {"phrases pinyin", "phrases pinyin payload",
                                                         "phrases pinyin utf8"};

// A forward reader over one file's bytes that names the record part which runs short.
class PinyinDictRecordReader {
  public:
    // Holds only a view, so the bytes must outlive the reader; the strings it returns are copies.
    explicit PinyinDictRecordReader(std::string_view data) : data_(data) {}

    bool atEnd() const { return offset_ >= data_.size(); }
    std::size_t remaining() const { return data_.size() - offset_; }

    // Does not check for the end: callers make sure first that a byte is left.
    std::uint8_t byte() { return static_cast<std::uint8_t>(data_[offset_++]); }

    std::uint32_t littleEndian(std::size_t byteCount) {
        std::uint32_t value = 0;
        for (std::size_t index = 0; index < byteCount; ++index) {
            // The cast to 32 bits comes before the shift, so a fourth byte of 0x80 or more cannot
            // overflow a signed int. The bytes 2D 4E 00 00 give 0x4E2D.
            value |= static_cast<std::uint32_t>(byte()) << (8 * index);
        }
        return value;
    }

    // `count` bytes as text; `payloadPart` when fewer are left, `utf8Part` when they are not
    // UTF-8.
    std::string text(std::size_t count, const char* payloadPart, const char* utf8Part) {
        if (remaining() < count) {
            throw MandarinPinyinDict::LoadError(payloadPart);
        }
        const std::string_view bytes = data_.substr(offset_, count);
        offset_ += count;
        if (!platform::text::isWellFormedUTF8(bytes)) {
            throw MandarinPinyinDict::LoadError(utf8Part);
        }
        return std::string(bytes);
    }

    // `count` readings, each a length byte and its text.
    MandarinPinyinDict::Readings readings(std::size_t count, const PinyinDictReadingParts& parts) {
        MandarinPinyinDict::Readings readings;
        readings.reserve(count);
        for (std::size_t index = 0; index < count; ++index) {
            if (atEnd()) {
                throw MandarinPinyinDict::LoadError(parts.length);
            }
            const std::size_t length = byte();
            readings.push_back(text(length, parts.payload, parts.utf8));
        }
        return readings;
    }

  private:
    std::string_view data_;
    std::size_t offset_ = 0;
};

}  // namespace

// The base is built before the member, so the message has already copied the part when it is moved
// away.
MandarinPinyinDict::LoadError::LoadError(std::string part)
    : std::runtime_error("Mandarin G2P dict " + part + " is truncated"), part_(std::move(part)) {}

MandarinPinyinDict MandarinPinyinDict::load(const std::filesystem::path& singlesURL,
                                            const std::filesystem::path& phrasesURL) {
    auto singles = parseSingles(platform::files::readContents(singlesURL));
    auto phrases = parsePhrases(platform::files::readContents(phrasesURL));
    return MandarinPinyinDict(std::move(phrases), std::move(singles));
}

MandarinPinyinDict::Singles MandarinPinyinDict::parseSingles(std::string_view data) {
    Singles singles;
    PinyinDictRecordReader reader(data);
    while (!reader.atEnd()) {
        // Four bytes of code point and one of count; with 1 to 4 bytes left the record is cut
        // short.
        if (reader.remaining() < 5) {
            throw LoadError("singles");
        }
        const std::uint32_t codePoint = reader.littleEndian(4);
        const std::size_t count = reader.byte();
        singles.insert_or_assign(codePoint, reader.readings(count, kSinglesReadingParts));
    }
    return singles;
}

MandarinPinyinDict::Phrases MandarinPinyinDict::parsePhrases(std::string_view data) {
    Phrases phrases;
    PinyinDictRecordReader reader(data);
    while (!reader.atEnd()) {
        if (reader.remaining() < 3) {
            throw LoadError("phrases");
        }
        const std::size_t keyLength = reader.littleEndian(2);
        // The extra byte is the reading count after the key, so the unchecked read of it below
        // stays inside the data.
        if (reader.remaining() < keyLength + 1) {
            throw LoadError("phrases payload");
        }
        std::string key = reader.text(keyLength, "phrases payload", "phrases utf8");
        const std::size_t count = reader.byte();
        phrases.insert_or_assign(std::move(key), reader.readings(count, kPhrasesReadingParts));
    }
    return phrases;
}

MandarinPinyinDict::MandarinPinyinDict(Phrases phrases, Singles singles)
    : phrases_(std::move(phrases)), singles_(std::move(singles)) {
    for (const auto& entry : phrases_) {
        // Grapheme clusters are only needed past one byte per character.
        if (entry.first.size() > maxPhraseCharCount_) {
            // Two Hanzi of three bytes each make a 6-byte key, which passes the test against 1 and
            // raises the maximum to 2; a later key of one or two bytes is then skipped.
            maxPhraseCharCount_ =
                std::max(maxPhraseCharCount_, platform::text::graphemeClusters(entry.first).size());
        }
    }
}

}  // namespace sonavex
