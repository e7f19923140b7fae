#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/BpeTokenizer.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <queue>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Normalization.h"

namespace sonavex {

namespace {

// Keys kept sorted: a published vocabulary has thousands of them, each looked up as it is parsed.
using Value = platform::json::Value;

// An id the tables can hold: a JSON integer within the range of int.
std::optional<int> tokenId(const Value& value) {
    if (!value.is_number_integer()) {
        return std::nullopt;
    }
    if (value.is_number_unsigned()) {
        const auto id = value.get<std::uint64_t>();
        if (id > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            return std::nullopt;
        }
        return static_cast<int>(id);
    }
    const auto id = value.get<std::int64_t>();
    if (id < std::numeric_limits<int>::min() || id > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(id);
}

// A merge rule written "left right": leading spaces are skipped, the left piece runs to the
// next space and everything after that space is the right piece. Anything that does not give
// two non-empty pieces is no rule.
std::optional<BpeTokenizer::Merge> mergeRule(std::string_view rule) {
    const auto start = rule.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    rule.remove_prefix(start);
    const auto space = rule.find(' ');
    if (space == std::string_view::npos || space + 1 == rule.size()) {
        return std::nullopt;
    }
    return BpeTokenizer::Merge(std::string(rule.substr(0, space)),
                               std::string(rule.substr(space + 1)));
}

const Value& requiredObject(const Value& parent, const char* key, const char* field) {
    const auto found = parent.find(key);
    if (found == parent.end() || !found->is_object()) {
        throw BpeTokenizer::Error::missingField(field);
    }
    return *found;
}

BpeTokenizer::Vocabulary vocabularyOf(const Value& model) {
    const Value& vocab = requiredObject(model, "vocab", "model.vocab");
    BpeTokenizer::Vocabulary pieces;
    pieces.reserve(vocab.size());
    for (const auto& [piece, value] : vocab.items()) {
        const auto id = tokenId(value);
        if (!id) {
            throw BpeTokenizer::Error::missingField("model.vocab");
        }
        pieces.insert_or_assign(piece, *id);
    }
    return pieces;
}

std::vector<BpeTokenizer::Merge> mergesOf(const Value& model) {
    const auto found = model.find("merges");
    if (found == model.end() || !found->is_array()) {
        throw BpeTokenizer::Error::missingField("model.merges");
    }
    std::vector<BpeTokenizer::Merge> merges;
    merges.reserve(found->size());
    for (const Value& entry : *found) {
        if (!entry.is_string()) {
            throw BpeTokenizer::Error::missingField("model.merges");
        }
        if (auto merge = mergeRule(entry.get_ref<const std::string&>())) {
            merges.push_back(std::move(*merge));
        }
    }
    return merges;
}

// Optional: a list of another shape, or entries without a string content and an integer id,
// add nothing.
BpeTokenizer::Vocabulary addedTokensOf(const Value& root) {
    BpeTokenizer::Vocabulary added;
    const auto found = root.find("added_tokens");
    if (found == root.end() || !found->is_array()) {
        return added;
    }
    for (const Value& entry : *found) {
        if (!entry.is_object()) {
            continue;
        }
        const auto content = entry.find("content");
        const auto id = entry.find("id");
        if (content == entry.end() || id == entry.end() || !content->is_string()) {
            continue;
        }
        if (const auto tokenIdValue = tokenId(*id)) {
            added.insert_or_assign(content->get<std::string>(), *tokenIdValue);
        }
    }
    return added;
}

}  // namespace

BpeTokenizer::Error::Error(Case errorCase, const std::string& message)
    : std::runtime_error(message), case_(errorCase) {}

BpeTokenizer::Error BpeTokenizer::Error::fileNotFound(std::filesystem::path file) {
    Error error(Case::fileNotFound, "tokenizer.json not found at " + file.string());
    error.file_ = std::move(file);
    return error;
}

BpeTokenizer::Error BpeTokenizer::Error::invalidJSON(std::string detail) {
    Error error(Case::invalidJSON, "Invalid JSON: " + detail);
    error.detail_ = std::move(detail);
    return error;
}

BpeTokenizer::Error BpeTokenizer::Error::missingField(std::string field) {
    Error error(Case::missingField, "Missing required field: " + field);
    error.detail_ = std::move(field);
    return error;
}

BpeTokenizer::Error BpeTokenizer::Error::unsupportedTokenizerType(std::string type) {
    Error error(Case::unsupportedTokenizerType,
                "Unsupported tokenizer type: " + type + ". Only 'BPE' is supported.");
    error.detail_ = std::move(type);
    return error;
}

std::size_t BpeTokenizer::MergeHash::operator()(const Merge& merge) const {
    const std::size_t left = std::hash<std::string>{}(merge.first);
    const std::size_t right = std::hash<std::string>{}(merge.second);
    return left ^ (right + 0x9E3779B97F4A7C15ULL + (left << 6) + (left >> 2));
}

BpeTokenizer::BpeTokenizer(Vocabulary vocab, std::vector<Merge> merges, Vocabulary addedTokens) {
    auto tables = std::make_shared<Tables>();
    tables->ranks.reserve(merges.size());
    for (std::size_t rank = 0; rank < merges.size(); ++rank) {
        // A rule listed twice keeps the rank of its first listing.
        tables->ranks.try_emplace(merges[rank], static_cast<int>(rank));
    }
    tables->vocab = std::move(vocab);
    tables->merges = std::move(merges);
    tables->addedTokens = std::move(addedTokens);
    tables_ = std::move(tables);
}

BpeTokenizer BpeTokenizer::load(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / "tokenizer.json";
    if (!platform::files::fileExists(file)) {
        throw Error::fileNotFound(file);
    }
    const Value root = Value::parse(platform::files::readContents(file));
    if (!root.is_object()) {
        throw Error::invalidJSON("Root is not a dictionary");
    }
    const Value& model = requiredObject(root, "model", "model");
    const auto type = model.find("type");
    if (type == model.end() || !type->is_string()) {
        throw Error::missingField("model.type");
    }
    if (type->get_ref<const std::string&>() != "BPE") {
        throw Error::unsupportedTokenizerType(type->get<std::string>());
    }
    Vocabulary vocab = vocabularyOf(model);
    std::vector<Merge> merges = mergesOf(model);
    return BpeTokenizer(std::move(vocab), std::move(merges), addedTokensOf(root));
}

std::vector<int> BpeTokenizer::encode(std::string_view text, bool /*addSpecialTokens*/,
                                      bool prependWordBoundary) const {
    const std::string normalized =
        platform::text::compatibilityComposition(platform::text::lowercased(text));
    std::string marked;
    marked.reserve(normalized.size() + wordBoundary.size());
    if (prependWordBoundary) {
        marked += wordBoundary;
    }
    for (const char byte : normalized) {
        if (byte == ' ') {
            marked += wordBoundary;
        } else {
            marked += byte;
        }
    }
    // Added tokens are never matched in the text: every piece starts as one character.
    const std::vector<std::string> pieces = mergedPieces(platform::text::graphemeClusters(marked));
    std::vector<int> ids;
    ids.reserve(pieces.size());
    for (const std::string& piece : pieces) {
        ids.push_back(idOf(piece));
    }
    return ids;
}

std::vector<std::string> BpeTokenizer::mergedPieces(std::vector<std::string> pieces) const {
    // The pieces as a list whose merged pieces stay at the left one's place, and a queue of
    // neighbouring pairs by rank, then place. The best-ranked pair present merges everywhere
    // it occurs, from the left, before any pair it makes is considered; queued pairs that a
    // merge has changed since are passed over.
    struct Piece {
        std::string text;
        std::size_t next;
        std::size_t previous;
        // Changed by every merge into this piece; a merge into its left neighbour ends it.
        std::uint32_t version = 0;
        bool alive = true;
    };
    struct Pair {
        int rank;
        std::size_t left;
        std::size_t right;
        std::uint32_t leftVersion;
        std::uint32_t rightVersion;
        // The queue's top is the lowest rank, then the leftmost place.
        bool operator<(const Pair& other) const {
            return rank != other.rank ? rank > other.rank : left > other.left;
        }
    };
    const std::size_t count = pieces.size();
    if (count < 2) {
        return pieces;
    }
    std::vector<Piece> list;
    list.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        list.push_back({std::move(pieces[index]), index + 1, index - 1});
    }
    const std::size_t none = count;  // past either end
    list.front().previous = none;
    std::priority_queue<Pair> queue;
    const auto enqueue = [&](std::size_t left) {
        if (left == none || list[left].next == none) {
            return;
        }
        const std::size_t right = list[left].next;
        const auto found = tables_->ranks.find(Merge(list[left].text, list[right].text));
        if (found != tables_->ranks.end()) {
            queue.push({found->second, left, right, list[left].version, list[right].version});
        }
    };
    const auto current = [&](const Pair& pair) {
        return list[pair.left].alive && list[pair.right].alive &&
               list[pair.left].next == pair.right && list[pair.left].version == pair.leftVersion &&
               list[pair.right].version == pair.rightVersion;
    };
    for (std::size_t index = 0; index + 1 < count; ++index) {
        enqueue(index);
    }
    std::vector<std::size_t> merged;
    while (!queue.empty()) {
        const int rank = queue.top().rank;
        merged.clear();
        // Every queued pair of this rank names the same two pieces, so all of them merge now.
        while (!queue.empty() && queue.top().rank == rank) {
            const Pair pair = queue.top();
            queue.pop();
            if (!current(pair)) {
                continue;
            }
            Piece& left = list[pair.left];
            Piece& right = list[pair.right];
            left.text += right.text;
            ++left.version;
            right.alive = false;
            left.next = right.next;
            if (right.next != none) {
                list[right.next].previous = pair.left;
            }
            merged.push_back(pair.left);
        }
        for (const std::size_t piece : merged) {
            if (list[piece].alive) {
                enqueue(list[piece].previous);
                enqueue(piece);
            }
        }
    }
    std::vector<std::string> result;
    for (std::size_t index = 0; index != none; index = list[index].next) {
        result.push_back(std::move(list[index].text));
    }
    return result;
}

int BpeTokenizer::idOf(const std::string& piece) const {
    for (const Vocabulary* table : {&tables_->addedTokens, &tables_->vocab}) {
        if (const auto found = table->find(piece); found != table->end()) {
            return found->second;
        }
    }
    for (const Vocabulary* table : {&tables_->addedTokens, &tables_->vocab}) {
        if (const auto found = table->find("<unk>"); found != table->end()) {
            return found->second;
        }
    }
    return 0;
}

}  // namespace sonavex
