/*
 * Turns text into token ids with a vocabulary, added tokens and merge ranks read from one
 * tokenizer JSON file. The constructor loads these tables and throws on a missing vocabulary or a
 * malformed id. encode lower-cases and decomposes the text, puts a language tag in front, cuts out
 * the added tokens and merges the remaining pieces into vocabulary symbols. puncNorm is a separate
 * step for the caller to run first, since encode does not apply it. validate compares the loaded
 * ids with the row count of an embedding table, so that they can serve as row indexes.
 */
#include "Sonavex/TTS/Chatterbox/Tokenizer/ChatterboxTokenizer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Normalization.h"
#include "Platform/Text/Replacing.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"
#include "Sonavex/TTS/Shared/BytePairMerges.h"

namespace sonavex {

namespace {

using platform::json::Value;

// The value as a 32-bit id when it is an integer that fits (a JSON number written without a
// fraction); none for strings, fractions and larger numbers.
std::optional<std::int32_t> chatterboxTokenId(const Value& value) {
    // Unsigned numbers are tested first and compared at their full size, so 2^64 − 1 is rejected
    // instead of wrapping to −1.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return std::nullopt;
        return static_cast<std::int32_t>(number);
    }
    // Negative ids pass here as long as they fit; validate is what refuses them.
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < std::numeric_limits<std::int32_t>::min() ||
            number > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        return static_cast<std::int32_t>(number);
    }
    return std::nullopt;
}

// Counts grapheme clusters, not bytes: an e with a combining acute takes three bytes but counts as
// 1.
std::size_t characterCount(std::string_view text) {
    return platform::text::graphemeClusters(text).size();
}

// Returns the tokens longest first, because splitAddedTokens takes the first one that matches and
// must prefer "[ab]c" to "[ab]". A missing list, or one with an entry that is not an object, gives
// no tokens; an object without string content or a usable id throws.
std::vector<std::pair<std::string, std::int32_t>> readAddedTokens(const Value& root) {
    std::vector<std::pair<std::string, std::int32_t>> tokens;
    const auto added = root.find("added_tokens");
    if (added == root.end() || !added->is_array() ||
        !std::all_of(added->begin(), added->end(), [](const Value& v) { return v.is_object(); }))
        return tokens;
    for (const Value& entry : *added) {
        const auto content = entry.find("content");
        const auto id = entry.find("id");
        std::optional<std::int32_t> number;
        if (id != entry.end())
            number = chatterboxTokenId(*id);
        if (content == entry.end() || !content->is_string() || !number)
            throw ChatterboxError::malformedAsset("tokenizer json: malformed added_tokens entry");
        tokens.emplace_back(content->get<std::string>(), *number);
    }
    std::vector<std::size_t> lengths;
    std::vector<std::size_t> order(tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        order[i] = i;
        lengths.push_back(characterCount(tokens[i].first));
    }
    // Indexes are sorted instead of the tokens, so lengths stays aligned with them. Lengths 3, 7,
    // 7 give the order 1, 2, 0: equal lengths keep their file order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return lengths[a] > lengths[b]; });
    std::vector<std::pair<std::string, std::int32_t>> sorted;
    for (const std::size_t index : order)
        sorted.push_back(std::move(tokens[index]));
    return sorted;
}

// The first user-perceived character: a white space never continues one, so the clusters of
// the first word are enough.
std::string firstCharacter(std::string_view text) {
    // The search starts at 1 so that a leading space counts as the first character itself. The
    // text must not be empty, since element 0 is read.
    const std::size_t space = text.find(' ', 1);
    return platform::text::graphemeClusters(text.substr(0, space))[0];
}

// The last user-perceived character, found among the clusters of the last word.
std::string lastCharacter(std::string_view text) {
    const std::size_t space = text.rfind(' ');
    // For "ab c" the slice is " c". It keeps the space, so a combining mark directly after it
    // stays in the same cluster. The text must not be empty here either.
    const std::size_t from = space == std::string_view::npos || space == 0 ? 0 : space;
    return platform::text::graphemeClusters(text.substr(from)).back();
}

// Compares a whole character, so a full stop carrying a combining mark is no match. The escapes
// are the ideographic comma and full stop and the fullwidth comma, question mark and exclamation
// mark.
bool isSentenceEnder(std::string_view character) {
    static constexpr std::string_view enders[] = {".",      "!",      "?",      "-",      ",",
                                                  "\u3001", "\uFF0C", "\u3002", "\uFF1F", "\uFF01"};
    return std::find(std::begin(enders), std::end(enders), character) != std::end(enders);
}

}  // namespace

// Either an added token, with its id and an empty text, or plain text, whose id is not used. text
// is a view into the string given to splitAddedTokens, which must outlive the segment.
struct ChatterboxTokenizer::Segment {
    enum class Kind { added, text };
    Kind kind;
    std::int32_t id = 0;
    std::string_view text;
};

// Only model.vocab is required; added tokens, merges and an [UNK] entry may be absent. The pattern
// takes runs of word characters or runs of other visible characters, so "hello, you" gives
// "hello", "," and "you", and white space is dropped.
ChatterboxTokenizer::ChatterboxTokenizer(const std::filesystem::path& tokenizerJson)
    : splitRegex_("[\\w]+|[^\\w\\s]+") {
    const std::string contents = platform::files::readContents(tokenizerJson);
    const Value root = Value::parse(contents);
    const Value* vocab = nullptr;
    if (root.is_object()) {
        const auto model = root.find("model");
        if (model != root.end() && model->is_object()) {
            const auto found = model->find("vocab");
            if (found != model->end() && found->is_object())
                vocab = &*found;
        }
    }
    if (vocab == nullptr)
        throw ChatterboxError::malformedAsset("tokenizer json missing model.vocab");
    for (const auto& [token, value] : vocab->items()) {
        const std::optional<std::int32_t> id = chatterboxTokenId(value);
        if (!id)
            throw ChatterboxError::malformedAsset(
                "tokenizer json: non-integer id for vocab entry '" + token + "'");
        vocab_.emplace(token, *id);
    }
    addedTokens_ = readAddedTokens(root);
    // at("model") cannot fail at this point, because the vocabulary was found inside that object.
    if (const Value& model = root.at("model"); model.contains("merges"))
        mergeRank_ = BytePairMerges::ranks(model.at("merges"));
    if (const auto unknown = vocab_.find("[UNK]"); unknown != vocab_.end())
        unkId_ = unknown->second;
}

std::string ChatterboxTokenizer::puncNorm(std::string_view text) {
    if (text.empty())
        return "You need to add some text for me to talk.";
    std::string result(text);
    // This runs before white space is collapsed, so in a text that begins with a space the space
    // is the first character and the first word keeps its case. first.size() is in bytes, which
    // removes the whole character even if its upper-case form has another length.
    if (const std::string first = firstCharacter(result);
        platform::text::isLowercaseCharacter(first))
        result = platform::text::uppercased(first) + result.substr(first.size());
    result = platform::text::collapsingWhiteSpace(result);
    // Applied in table order, each rule to the result of the one before. "a : b" becomes "a , b"
    // and then "a, b", so the " ," rule has to follow those that produce commas. Collapsing white
    // space first lets " - " match with single spaces.
    static constexpr std::pair<std::string_view, std::string_view> replacements[] = {
        {"...", ", "},    {"\u2026", ", "}, {":", ","},      {" - ", ", "},
        {";", ", "},      {"\u2014", "-"},  {"\u2013", "-"}, {" ,", ","},
        {"\u201C", "\""}, {"\u201D", "\""}, {"\u2018", "'"}, {"\u2019", "'"},
    };
    for (const auto& [find, replacement] : replacements)
        platform::text::replaceAll(result, find, replacement);
    // Replacements can leave a space at the end: "Wait..." becomes "Wait, " and then "Wait,". The
    // comma counts as an ender, so no full stop is added.
    while (!result.empty() && result.back() == ' ')
        result.pop_back();
    // Text made only of spaces ends here, which also keeps lastCharacter from getting an empty
    // string.
    if (result.empty())
        return ".";
    if (!isSentenceEnder(lastCharacter(result)))
        result += '.';
    return result;
}

std::vector<std::int32_t> ChatterboxTokenizer::encode(std::string_view text,
                                                      std::string_view languageId) const {
    const std::string decomposed =
        platform::text::compatibilityDecomposition(platform::text::lowercased(text));
    // "Hi you" in "en" becomes "[en]hi[SPACE]you". The markers go in after lower-casing, so
    // [SPACE] keeps its capitals. Each becomes a single id only if it is among the added tokens;
    // otherwise the pattern splits it at its brackets.
    std::string tagged = "[" + platform::text::lowercased(languageId) + "]" + decomposed;
    platform::text::replaceAll(tagged, " ", "[SPACE]");

    std::vector<std::int32_t> ids;
    // The segments are views into tagged, so it must not change from here on.
    for (const Segment& segment : splitAddedTokens(tagged)) {
        if (segment.kind == Segment::Kind::added) {
            ids.push_back(segment.id);
            continue;
        }
        // Match offsets count from the start of the segment, not of tagged. White space that is
        // not a plain space, such as a tab, matches nothing and gives no id.
        for (const auto& match : splitRegex_.matches(segment.text))
            appendBpe(segment.text.substr(match.range.offset, match.range.length), ids);
    }
    return ids;
}

// Added tokens are tried only where a "[" stands on its own as a character, and match whole
// characters: a token followed by a combining mark that joins its last character is no match.
std::vector<ChatterboxTokenizer::Segment> ChatterboxTokenizer::splitAddedTokens(
    std::string_view text) const {
    std::vector<Segment> segments;
    if (addedTokens_.empty()) {
        segments.push_back({Segment::Kind::text, 0, text});
        return segments;
    }
    // boundary[i] tells whether a character starts or ends at byte i. An "a" followed by an e with
    // a combining acute gives true at 0, 1 and 4. The extra entry covers the end of the text and
    // keeps at + 1 in range.
    std::vector<bool> boundary(text.size() + 1, false);
    std::size_t offset = 0;
    boundary[0] = true;
    for (const std::string& character : platform::text::graphemeClusters(text)) {
        offset += character.size();
        boundary[offset] = true;
    }
    // pending is where the text not yet emitted begins, and at is the byte being scanned; they
    // meet again after each added token.
    std::size_t pending = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '[' && boundary[at + 1]) {
            const auto token =
                std::find_if(addedTokens_.begin(), addedTokens_.end(), [&](const auto& candidate) {
                    const std::string& content = candidate.first;
                    return !content.empty() && text.substr(at).starts_with(content) &&
                           boundary[at + content.size()];
                });
            if (token != addedTokens_.end()) {
                if (pending < at)
                    segments.push_back(
                        {Segment::Kind::text, 0, text.substr(pending, at - pending)});
                segments.push_back({Segment::Kind::added, token->second, {}});
                at += token->first.size();
                pending = at;
                continue;
            }
        }
        // Moving byte by byte is enough, because no byte of a multi-byte UTF-8 character equals
        // "[".
        ++at;
    }
    if (pending < text.size())
        segments.push_back({Segment::Kind::text, 0, text.substr(pending)});
    return segments;
}

// Each scalar one symbol, merged by rank; a symbol outside the vocabulary gives the unknown id.
void ChatterboxTokenizer::appendBpe(std::string_view preToken,
                                    std::vector<std::int32_t>& ids) const {
    std::vector<std::string> symbols;
    for (const char32_t scalar : platform::text::unicodeScalars(preToken))
        symbols.push_back(platform::text::utf8(scalar));
    // Lookup follows merging, so a merged symbol missing from the vocabulary gives one unknown id
    // for the whole symbol, not one per scalar.
    for (const std::string& symbol : BytePairMerges::merged(std::move(symbols), mergeRank_)) {
        const auto id = vocab_.find(symbol);
        ids.push_back(id == vocab_.end() ? unkId_ : id->second);
    }
}

// Every id encode can return comes from the vocabulary, the added tokens or unkId_, so checking
// these three covers its whole output. With 100 rows, ids 0 to 99 pass.
void ChatterboxTokenizer::validate(std::int64_t embeddingRows) const {
    const auto outside = [&](std::int32_t id) { return id < 0 || id >= embeddingRows; };
    const std::string range = " outside 0..<" + std::to_string(embeddingRows);
    for (const auto& [token, id] : vocab_) {
        if (outside(id))
            throw ChatterboxError::malformedAsset("tokenizer vocab id " + std::to_string(id) +
                                                  " for '" + token + "'" + range);
    }
    for (const auto& [token, id] : addedTokens_) {
        if (outside(id))
            throw ChatterboxError::malformedAsset("tokenizer added-token id " + std::to_string(id) +
                                                  " for '" + token + "'" + range);
    }
    // Checked separately because, without an [UNK] entry, unkId_ keeps its initial value, which
    // the vocabulary loop does not see.
    if (outside(unkId_))
        throw ChatterboxError::malformedAsset("tokenizer [UNK] id " + std::to_string(unkId_) +
                                              " out of range");
}

}  // namespace sonavex
