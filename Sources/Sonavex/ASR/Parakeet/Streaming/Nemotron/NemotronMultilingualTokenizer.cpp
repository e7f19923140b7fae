/*
 * Turns token ids into text while taking the language tags out, and finds the tag id for a
 * language code. The set of tag ids given at construction decides what counts as a tag; the base
 * tokenizer supplies the pieces. Decoding strips the angle brackets from a tag's piece and the
 * lookup puts them back, so a detected code can be looked up again.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualTokenizer.h"

#include <utility>
#include <vector>

namespace sonavex {

namespace {

// Makes every run of two or more spaces one space.
std::string collapsingSpaceRuns(const std::string& text) {
    // Each space is compared with the last character kept, so "a   b" gives "a b"; tabs and line
    // breaks pass through.
    std::string collapsed;
    collapsed.reserve(text.size());
    for (const char character : text) {
        if (character == ' ' && !collapsed.empty() && collapsed.back() == ' ') {
            continue;
        }
        collapsed += character;
    }
    return collapsed;
}

}  // namespace

NemotronMultilingualTokenizer::NemotronMultilingualTokenizer(const std::filesystem::path& vocabPath,
                                                             std::set<std::int64_t> langTagTokenIds)
    : base_(vocabPath), langTagTokenIds_(std::move(langTagTokenIds)) {}

NemotronMultilingualDecoded NemotronMultilingualTokenizer::decode(
    std::span<const std::int64_t> ids) const {
    NemotronMultilingualDecoded decoded;
    std::vector<std::int64_t> kept;
    kept.reserve(ids.size());
    for (const std::int64_t id : ids) {
        // Membership in the set alone keeps an id out of the text, whether or not it has a piece.
        if (!langTagTokenIds_.contains(id)) {
            kept.push_back(id);
            continue;
        }
        // A tag without a piece leaves the language open for a later tag.
        if (!decoded.detectedLanguage) {
            if (const auto piece = base_.piece(id)) {
                decoded.detectedLanguage = stripAngleBrackets(*piece);
            }
        }
    }
    // Collapsing works on the joined text, so spaces that meet where two pieces join are merged
    // too.
    decoded.text = collapsingSpaceRuns(base_.decode(kept));
    return decoded;
}

std::optional<std::string> NemotronMultilingualTokenizer::rawToken(std::int64_t id) const {
    const auto piece = base_.piece(id);
    return piece ? std::optional<std::string>(*piece) : std::nullopt;
}

std::optional<std::int64_t> NemotronMultilingualTokenizer::langTagTokenId(
    std::string_view language) const {
    const std::string target = "<" + std::string(language) + ">";
    // Ids are tried in ascending order, so the lowest one wins if two share a piece. An id without
    // a piece never equals the target.
    for (const std::int64_t id : langTagTokenIds_) {
        if (base_.piece(id) == std::optional<std::string_view>(target)) {
            return id;
        }
    }
    return std::nullopt;
}

std::string NemotronMultilingualTokenizer::stripAngleBrackets(std::string_view text) {
    // The size is tested first because front() and back() are undefined on an empty view.
    if (text.size() >= 2 && text.front() == '<' && text.back() == '>') {
        return std::string(text.substr(1, text.size() - 2));
    }
    return std::string(text);
}

}  // namespace sonavex
