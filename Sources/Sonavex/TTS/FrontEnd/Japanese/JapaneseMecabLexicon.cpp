#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabLexicon.h"

#include <array>

#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabBytes.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabValidation.h"

namespace sonavex {

namespace {

using JapaneseMecabBytes::unsigned32;

// A field as a word's reading takes it: "*" is none, and ill-formed UTF-8 is replaced. A comma
// is never a byte of a multi-byte sequence, so each field repaired alone reads as the whole
// feature repaired would.
std::string fieldOrEmpty(std::string_view field) {
    if (field == "*") {
        return {};
    }
    return platform::text::isWellFormedUTF8(field) ? std::string(field)
                                                   : platform::text::repairedUTF8(field);
}

}  // namespace

JapaneseMecabLexicon::JapaneseMecabLexicon(const std::filesystem::path& url)
    : file_(platform::system::MappedFile::map(url)), bytes_(file_.bytes()) {
    JapaneseMecabValidation::validateLexicon(bytes_, url.filename().string());
    leftSize_ = unsigned32(bytes_, 16);
    rightSize_ = unsigned32(bytes_, 20);
    const std::int64_t dartsSize = unsigned32(bytes_, 24);
    const std::int64_t tokensSize = unsigned32(bytes_, 28);
    dartsUnits_ = dartsSize / unitSize;
    tokensOffset_ = headerSize + dartsSize;
    tokenCount_ = tokensSize / tokenSize;
    featuresOffset_ = tokensOffset_ + tokensSize;
    featuresLength_ = unsigned32(bytes_, 32);
}

std::vector<JapaneseMecabLexicon::PrefixMatch> JapaneseMecabLexicon::commonPrefixSearch(
    std::span<const std::uint8_t> bytes, std::size_t from) const {
    std::vector<PrefixMatch> matches;
    forEachPrefix(bytes, from, [&matches](const PrefixMatch& match) { matches.push_back(match); });
    return matches;
}

std::vector<JapaneseMecabLexicon::Entry> JapaneseMecabLexicon::entries(
    std::span<const std::uint8_t> bytes, std::size_t from) const {
    std::vector<Entry> found;
    forEachEntry(bytes, from, [&found](const Entry& entry) { found.push_back(entry); });
    return found;
}

std::vector<JapaneseMecabLexicon::Entry> JapaneseMecabLexicon::entries(
    std::string_view exactKey) const {
    const std::span<const std::uint8_t> key(reinterpret_cast<const std::uint8_t*>(exactKey.data()),
                                            exactKey.size());
    std::vector<Entry> found = entries(key, 0);
    std::erase_if(found, [&](const Entry& entry) {
        return entry.byteLength != static_cast<std::int64_t>(exactKey.size());
    });
    return found;
}

std::array<std::string_view, 3> JapaneseMecabLexicon::firstFields(std::int64_t offset) const {
    std::array<std::string_view, 3> fields;
    if (offset < 0 || offset >= featuresLength_) {
        return fields;
    }
    // Only the first three fields are read, in place: the feature past them (a dozen fields in
    // a full dictionary) is neither copied nor checked, as the tokenizer asks this of every word.
    const auto section = bytes_.subspan(static_cast<std::size_t>(featuresOffset_),
                                        static_cast<std::size_t>(featuresLength_));
    std::string_view rest(reinterpret_cast<const char*>(section.data()) + offset,
                          section.size() - static_cast<std::size_t>(offset));
    rest = rest.substr(0, rest.find('\0'));
    for (std::string_view& field : fields) {
        const std::size_t comma = rest.find(',');
        field = rest.substr(0, comma);
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    return fields;
}

JapaneseMecabLexicon::Feature JapaneseMecabLexicon::feature(std::int64_t offset) const {
    const std::array<std::string_view, 3> fields = firstFields(offset);
    return {fieldOrEmpty(fields[0]), fieldOrEmpty(fields[1]), fieldOrEmpty(fields[2])};
}

JapaneseMecabLexicon::Readings JapaneseMecabLexicon::readings(std::int64_t offset) const {
    const std::array<std::string_view, 3> fields = firstFields(offset);
    return {fieldOrEmpty(fields[1]), fieldOrEmpty(fields[2])};
}

}  // namespace sonavex
