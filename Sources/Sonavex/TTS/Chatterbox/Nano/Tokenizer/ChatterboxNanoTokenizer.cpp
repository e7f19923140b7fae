/*
 * Turns text into token ids by byte-level byte-pair merging, with added tokens cut out first. The
 * constructor reads three files into a vocabulary, a merge ranking and a list of added tokens
 * ordered longest first. Encoding splits the text at the added tokens, whose ids go straight to
 * the output, and sends each run between them through the pattern, the byte alphabet, the merges
 * and the vocabulary lookup. The order of the added tokens matters, because the splitter takes the
 * first one that matches.
 */
#include "Sonavex/TTS/Chatterbox/Nano/Tokenizer/ChatterboxNanoTokenizer.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"
#include "Sonavex/TTS/Shared/ByteLevelAlphabet.h"

namespace sonavex {

namespace {

using platform::json::Value;

// The value as an id when it is a number of integral value that fits 64 bits; none for strings,
// fractions and larger numbers.
std::optional<std::int64_t> nanoTokenId(const Value& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        // The bound is checked before the cast, which would turn 2^63 into a negative id.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    // An id written as 12.0 is accepted as 12, while 12.5 is refused. The range test must precede
    // the cast, because converting an out-of-range double to an integer is undefined.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^63 is the first double past the 64-bit range.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -0x1p63 &&
            number < 0x1p63)
            return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

// The object's keys with their ids, in the object's order.
std::vector<std::pair<std::string, std::int64_t>> readNanoIdObject(
    const std::filesystem::path& file) {
    const Value root = Value::parse(platform::files::readContents(file));
    const std::string name = file.filename().string();
    if (!root.is_object())
        throw ChatterboxError::malformedAsset(name + ": not an object");
    std::vector<std::pair<std::string, std::int64_t>> entries;
    for (const auto& [key, value] : root.items()) {
        const std::optional<std::int64_t> id = nanoTokenId(value);
        // One unusable id refuses the whole file; no partial list is returned.
        if (!id)
            throw ChatterboxError::malformedAsset(name + ": non-integer id for '" + key + "'");
        entries.emplace_back(key, *id);
    }
    return entries;
}

// Sorts pairs of length and index, so each length is computed once and each token is moved once.
// Lengths 3, 5, 3 give the order 1, 0, 2; the stable sort keeps equal lengths in file order.
// Without this order a token such as "[x" would win over "[x]" wherever both match.
std::vector<std::pair<std::string, std::int64_t>> longestFirst(
    std::vector<std::pair<std::string, std::int64_t>> tokens) {
    std::vector<std::pair<std::size_t, std::size_t>> lengthAndIndex;
    for (std::size_t i = 0; i < tokens.size(); ++i)
        lengthAndIndex.emplace_back(platform::text::graphemeClusters(tokens[i].first).size(), i);
    std::stable_sort(lengthAndIndex.begin(), lengthAndIndex.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::pair<std::string, std::int64_t>> sorted;
    for (const auto& entry : lengthAndIndex)
        sorted.push_back(std::move(tokens[entry.second]));
    return sorted;
}

}  // namespace

// Walks the text line by line and numbers the lines it keeps. The lines "a b", an empty one, and
// "c d" give the ranks 0 and 1, since a dropped line uses up no rank.
BytePairMerges::Ranks chatterboxNanoMergeRanks(std::string_view mergesText) {
    BytePairMerges::Ranks ranks;
    std::size_t rank = 0;
    std::size_t from = 0;
    // The bound includes the size itself: a text that ends in a newline yields one last empty
    // line, which is dropped, and from then moves past the end and stops the loop.
    while (from <= mergesText.size()) {
        std::size_t end = mergesText.find('\n', from);
        if (end == std::string_view::npos)
            end = mergesText.size();
        std::string_view line = mergesText.substr(from, end - from);
        from = end + 1;
        // A file saved with CR LF line ends would otherwise keep "\r" in every key, and no
        // merge would ever apply.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty() || line.starts_with('#'))
            continue;
        ranks.insert_or_assign(std::string(line), rank++);
    }
    return ranks;
}

// Works on whole characters (grapheme clusters), not bytes, so a token is not matched inside a
// character. A token "e" does not match an "e" followed by a combining accent: that one character
// spans 3 bytes and the token only 1.
std::vector<ChatterboxNanoSegment> chatterboxNanoSplitAddedTokens(
    std::string_view text, const std::vector<std::pair<std::string, std::int64_t>>& addedTokens) {
    std::vector<ChatterboxNanoSegment> segments;
    const std::vector<std::string> characters = platform::text::graphemeClusters(text);
    // Byte offsets of the characters in their joined (well-formed) text, with its end.
    std::string joined;
    std::vector<std::size_t> offsets;
    for (const std::string& character : characters) {
        offsets.push_back(joined.size());
        joined += character;
    }
    offsets.push_back(joined.size());
    // Measured once here because every position in the text is tried against every token until one
    // matches.
    std::vector<std::size_t> tokenLengths;
    for (const auto& token : addedTokens)
        tokenLengths.push_back(platform::text::graphemeClusters(token.first).size());
    const auto matchesAt = [&](std::size_t at, std::size_t token) {
        const std::size_t length = tokenLengths[token];
        const std::string& content = addedTokens[token].first;
        // There is one more offset than there are characters, so this bound lets a token end
        // exactly at the end of the text. With 5 characters and 6 offsets, a token of length 2 may
        // start at 3, but one of length 3 may not. The test must come first, as it guards the
        // offset lookup after it.
        return length > 0 && at + length < offsets.size() &&
               offsets[at + length] - offsets[at] == content.size() &&
               std::string_view(joined).substr(offsets[at]).starts_with(content);
    };
    std::string pending;
    std::size_t at = 0;
    while (at < characters.size()) {
        std::optional<std::size_t> match;
        for (std::size_t token = 0; token < addedTokens.size() && !match; ++token) {
            if (matchesAt(at, token))
                match = token;
        }
        if (!match) {
            // Advances by one character without a match, and below by the token's length, which is
            // at least 1 for a match, so the loop comes to an end.
            pending += characters[at++];
            continue;
        }
        // The run before the token is written out first to keep the segments in text order, and
        // exchange leaves pending empty for the next run. With an added token "[x]", the text
        // "ab[x]c" gives "ab", the id, then "c".
        if (!pending.empty())
            segments.emplace_back(std::exchange(pending, {}));
        segments.emplace_back(addedTokens[*match].second);
        at += tokenLengths[*match];
    }
    if (!pending.empty())
        segments.emplace_back(std::move(pending));
    return segments;
}

ChatterboxNanoTokenizer::ChatterboxNanoTokenizer(const std::filesystem::path& vocabFile,
                                                 const std::filesystem::path& mergesFile,
                                                 const std::filesystem::path& addedTokensFile)
    : splitRegex_(chatterboxNanoSplitPattern) {
    for (auto& [token, id] : readNanoIdObject(vocabFile))
        vocab_.emplace(std::move(token), id);
    mergeRank_ = chatterboxNanoMergeRanks(platform::files::readUTF8Contents(mergesFile));
    auto added = readNanoIdObject(addedTokensFile);
    // Runs before longestFirst takes the list over by move.
    for (const auto& [content, id] : added) {
        if (content.empty())
            throw ChatterboxError::malformedAsset(addedTokensFile.filename().string() +
                                                  ": empty content for id " + std::to_string(id));
    }
    addedTokens_ = longestFirst(std::move(added));
}

// Each text run is handled by itself, so neither a pattern match nor a merge reaches across an
// added token.
std::vector<std::int64_t> ChatterboxNanoTokenizer::encode(std::string_view text) const {
    const auto& byteChars = byteLevelCharacters();
    std::vector<std::int64_t> ids;
    for (const ChatterboxNanoSegment& segment :
         chatterboxNanoSplitAddedTokens(text, addedTokens_)) {
        if (const auto* id = std::get_if<std::int64_t>(&segment)) {
            ids.push_back(*id);
            continue;
        }
        const std::string& run = std::get<std::string>(segment);
        for (const auto& match : splitRegex_.matches(run)) {
            std::vector<std::string> symbols;
            symbols.reserve(match.range.length);
            // Each byte becomes one symbol, with the match's offset and length used as byte
            // positions in the run. The cast to unsigned char is needed where char is signed: "é"
            // is the bytes C3 A9, which must index 195 and 169 and not negative positions.
            for (const char byte :
                 std::string_view(run).substr(match.range.offset, match.range.length))
                symbols.push_back(byteChars[static_cast<unsigned char>(byte)]);
            for (const std::string& symbol :
                 BytePairMerges::merged(std::move(symbols), mergeRank_)) {
                if (const auto found = vocab_.find(symbol); found != vocab_.end())
                    ids.push_back(found->second);
            }
        }
    }
    return ids;
}

// The ids from encode pick rows of an embedding table, so an id equal to embeddingRows is already
// one past the last row.
void ChatterboxNanoTokenizer::validate(std::int64_t embeddingRows) const {
    const auto outside = [&](std::int64_t id) { return id < 0 || id >= embeddingRows; };
    // Begins with the quote that closes the token's name in both messages.
    const std::string range = "' outside 0..<" + std::to_string(embeddingRows);
    // The map has no defined order, so when several ids are outside, which of them is named may
    // vary.
    for (const auto& [token, id] : vocab_) {
        if (outside(id))
            throw ChatterboxError::malformedAsset("vocab id " + std::to_string(id) + " for '" +
                                                  token + range);
    }
    for (const auto& [token, id] : addedTokens_) {
        if (outside(id))
            throw ChatterboxError::malformedAsset("added-token id " + std::to_string(id) +
                                                  " for '" + token + range);
    }
}

}  // namespace sonavex
