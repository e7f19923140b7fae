/*
 * Loads a byte-level BPE tokenizer from a JSON file and turns text into token ids. parse validates
 * the document and locates its vocabulary and merges, and the private constructor builds the
 * lookup tables and the split regex from it. encode then splits the text, spells each piece as
 * byte characters, merges them by rank and looks the results up in the vocabulary. tokenId instead
 * finds one whole token by its text, which is how special tokens are reached. A missing vocabulary
 * or merge list throws, while single entries with unusable ids are skipped.
 */
#include "Sonavex/TTS/NeuTts/Tokenizer/NeuTtsBpeTokenizer.h"

#include <limits>
#include <utility>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/TTS/Shared/ByteLevelAlphabet.h"

namespace sonavex {

namespace {

using platform::json::Value;

// A token id: an integer that fits a non-negative 32-bit id; none for anything else.
std::optional<std::int32_t> neuTtsTokenId(const Value& value) {
    // The range is tested at 64 bits before narrowing, so 2147483647 is accepted and 2147483648
    // gives none instead of wrapping to a negative id.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return static_cast<std::int32_t>(number);
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number >= 0 && number <= std::numeric_limits<std::int32_t>::max())
            return static_cast<std::int32_t>(number);
    }
    return std::nullopt;
}

// Null stands for both an absent key and a value of another kind. The pointer reaches into the
// given object and is valid only as long as that is.
const Value* objectField(const Value& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_object() ? &*found : nullptr;
}

// A token without a usable id is left out, and encode later drops symbols that have no entry.
std::unordered_map<std::string, std::int32_t> readNeuTtsVocab(const Value& vocab) {
    std::unordered_map<std::string, std::int32_t> entries;
    entries.reserve(vocab.size());
    for (const auto& [token, value] : vocab.items()) {
        if (const auto id = neuTtsTokenId(value))
            entries.emplace(token, *id);
    }
    return entries;
}

// A single entry that is not an object discards the whole list, whereas an object lacking a string
// content or a usable id is merely skipped. When two entries share a content, the later id wins.
std::unordered_map<std::string, std::int32_t> readNeuTtsAddedTokens(const Value& root) {
    std::unordered_map<std::string, std::int32_t> tokens;
    const auto added = root.find("added_tokens");
    if (added == root.end() || !added->is_array())
        return tokens;
    for (const Value& entry : *added) {
        if (!entry.is_object())
            return {};
    }
    for (const Value& entry : *added) {
        const auto content = entry.find("content");
        const auto id = entry.find("id");
        if (content == entry.end() || !content->is_string() || id == entry.end())
            continue;
        if (const auto number = neuTtsTokenId(*id))
            tokens[content->get<std::string>()] = *number;
    }
    return tokens;
}

// The pattern of a "Split" step whose "pattern" is an object with a string "Regex".
std::optional<std::string> splitPatternOf(const Value& step) {
    const auto type = step.find("type");
    if (type == step.end() || !type->is_string() || type->get<std::string>() != "Split")
        return std::nullopt;
    const Value* pattern = objectField(step, "pattern");
    if (pattern == nullptr)
        return std::nullopt;
    const auto regex = pattern->find("Regex");
    if (regex == pattern->end() || !regex->is_string())
        return std::nullopt;
    return regex->get<std::string>();
}

// The pre-tokenizer itself is tried first, then its nested steps in order. If the second of three
// steps is the first usable Split, its pattern is returned and the third is not looked at.
std::optional<std::string> extractSplitPattern(const Value& root) {
    const Value* preTokenizer = objectField(root, "pre_tokenizer");
    if (preTokenizer == nullptr)
        return std::nullopt;
    if (auto pattern = splitPatternOf(*preTokenizer))
        return pattern;
    const auto steps = preTokenizer->find("pretokenizers");
    if (steps == preTokenizer->end() || !steps->is_array())
        return std::nullopt;
    for (const Value& step : *steps) {
        if (!step.is_object())
            continue;
        if (auto pattern = splitPatternOf(step))
            return pattern;
    }
    return std::nullopt;
}

// A file without a usable Split step is not an error; the built-in pattern takes over.
std::string splitPatternFor(const Value& root) {
    return extractSplitPattern(root).value_or(std::string(NeuTtsBpeTokenizer::defaultSplitPattern));
}

}  // namespace

NeuTtsBpeTokenizer::TokenizerError::TokenizerError(const std::string& reason)
    : std::runtime_error("Malformed tokenizer.json: " + reason), reason_(reason) {}

NeuTtsBpeTokenizer::TokenizerError NeuTtsBpeTokenizer::TokenizerError::malformedTokenizerJson(
    const std::string& reason) {
    return TokenizerError(reason);
}

// Both pointers refer to values inside root, so they must not outlive it or be used after root is
// changed.
struct NeuTtsBpeTokenizer::Document {
    Value root;
    const Value* vocab = nullptr;
    const Value* merges = nullptr;
};

// Every required part is found before any member is built, so a file that fails builds nothing.
NeuTtsBpeTokenizer::Document NeuTtsBpeTokenizer::parse(const std::filesystem::path& tokenizerJson) {
    Document document{Value::parse(platform::files::readContents(tokenizerJson))};
    const Value& root = document.root;
    if (!root.is_object())
        throw TokenizerError::malformedTokenizerJson("root is not an object");
    // A model that is absent or not an object leaves vocab null and throws below, so model is
    // known to be non-null when merges is looked up.
    const Value* model = objectField(root, "model");
    document.vocab = model == nullptr ? nullptr : objectField(*model, "vocab");
    if (document.vocab == nullptr)
        throw TokenizerError::malformedTokenizerJson("missing model.vocab");
    const auto merges = model->find("merges");
    if (merges == model->end() || !merges->is_array())
        throw TokenizerError::malformedTokenizerJson("missing model.merges");
    document.merges = &*merges;
    return document;
}

// The temporary Document lives until the delegated constructor has finished, which keeps its inner
// pointers valid while the members are built.
NeuTtsBpeTokenizer::NeuTtsBpeTokenizer(const std::filesystem::path& tokenizerJson)
    : NeuTtsBpeTokenizer(parse(tokenizerJson)) {}

NeuTtsBpeTokenizer::NeuTtsBpeTokenizer(const Document& document)
    : vocab_(readNeuTtsVocab(*document.vocab)),
      addedTokens_(readNeuTtsAddedTokens(document.root)),
      mergeRank_(BytePairMerges::ranks(*document.merges)),
      splitRegex_(splitPatternFor(document.root)) {}

const std::array<std::string, 256>& NeuTtsBpeTokenizer::byteChars() {
    return byteLevelCharacters();
}

// Text between regex matches yields no ids, and neither does a merged symbol absent from the
// vocabulary. Added tokens are not consulted, so a special token written in the text is split like
// ordinary text.
std::vector<std::int32_t> NeuTtsBpeTokenizer::encode(std::string_view text) const {
    const auto& table = byteChars();
    std::vector<std::int32_t> ids;
    for (const auto& match : splitRegex_.matches(text)) {
        std::vector<std::string> symbols;
        symbols.reserve(match.range.length);
        // Works on bytes, not characters: "é" in UTF-8 is C3 A9 and starts as two symbols. The
        // cast matters where char is signed, since C3 would otherwise index the table at -61.
        for (const char byte : text.substr(match.range.offset, match.range.length))
            symbols.push_back(table[static_cast<unsigned char>(byte)]);
        for (const std::string& symbol : BytePairMerges::merged(std::move(symbols), mergeRank_)) {
            if (const auto id = vocab_.find(symbol); id != vocab_.end())
                ids.push_back(id->second);
        }
    }
    return ids;
}

// Added tokens take precedence when the same text is also in the vocabulary. The whole text must
// match; no splitting or merging happens here.
std::optional<std::int32_t> NeuTtsBpeTokenizer::tokenId(std::string_view token) const {
    const std::string key(token);
    if (const auto added = addedTokens_.find(key); added != addedTokens_.end())
        return added->second;
    if (const auto entry = vocab_.find(key); entry != vocab_.end())
        return entry->second;
    return std::nullopt;
}

}  // namespace sonavex
