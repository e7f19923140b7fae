/*
 * Turns text into piece ids by finding the highest-scoring split with dynamic programming over
 * scalar positions. Construction parses the model, builds the trie from the composed piece texts
 * and fills the score and byte tables, which are only read afterwards. Encoding marks the word
 * starts, runs a forward pass that walks the trie from each position and records the best link
 * into each later one, then follows the links back from the end and emits ids, spelling unknown
 * scalars as byte pieces.
 */
#include "Sonavex/TTS/PocketTTS/Tokenizer/PocketTtsTokenizer.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "Platform/Text/Normalization.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex {

namespace {

constexpr char32_t wordStartMarker = U'\u2581';
constexpr int unknownPiece = SentencePieceTrie::noPiece;

// The longest result, such as "<0xFF>", is six characters plus the terminator and fits the buffer.
// Digits are upper case and zero-padded: byte 10 gives "<0x0A>".
std::string byteFallbackPieceText(std::uint8_t byte) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "<0x%02X>", static_cast<unsigned>(byte));
    return text.data();
}

std::vector<std::u32string> composedTexts(const std::vector<SentencePieceProto::Piece>& pieces) {
    std::vector<std::u32string> texts;
    texts.reserve(pieces.size());
    for (const SentencePieceProto::Piece& piece : pieces) {
        texts.push_back(
            platform::text::unicodeScalars(platform::text::canonicalComposition(piece.piece)));
    }
    return texts;
}

// A value that is no Unicode scalar reads as U+FFFD, as it does in UTF-8.
char32_t asScalar(char32_t value) {
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    return surrogate || value > 0x10FFFF ? U'\uFFFD' : value;
}

}  // namespace

// The trie is built from the parsed pieces, so `pieces_` must stay declared before `trie_`.
SentencePieceTokenizer::SentencePieceTokenizer(std::span<const std::uint8_t> modelData)
    : pieces_(SentencePieceProto::parse(modelData)), trie_(composedTexts(pieces_)) {
    float lowestScore = 0;
    scores_.reserve(pieces_.size());
    for (const SentencePieceProto::Piece& piece : pieces_) {
        maxPieceLength_ =
            std::max(maxPieceLength_, platform::text::unicodeScalars(piece.piece).size());
        lowestScore = std::min(lowestScore, piece.score);
        scores_.push_back(piece.score);
    }
    unknownScore_ = lowestScore - 10.0F;
    for (int byte = 0; byte <= 0xFF; ++byte) {
        byteToId_[byte] = pieceId(byteFallbackPieceText(static_cast<std::uint8_t>(byte)));
    }
}

int SentencePieceTokenizer::pieceId(std::string_view text) const {
    return trie_.find(platform::text::unicodeScalars(platform::text::canonicalComposition(text)))
        .pieceId;
}

std::vector<int> SentencePieceTokenizer::encode(std::string_view text) const {
    if (text.empty()) {
        return {};
    }
    std::u32string marked = platform::text::unicodeScalars(text);
    std::ranges::replace(marked, U' ', wordStartMarker);
    // "a b" becomes "▁a▁b", and a leading space gives two markers in a row.
    marked.insert(marked.begin(), wordStartMarker);
    return viterbiDecode(marked);
}

std::vector<int> SentencePieceTokenizer::viterbiDecode(std::u32string_view scalars) const {
    const std::size_t n = scalars.size();
    if (n == 0) {
        return {};
    }
    struct Link {
        int id = unknownPiece;
        std::size_t start = 0;
    };
    // `best[i]` is the highest score found for a split of the first i scalars and `back[i]` the
    // last link of that split; minus infinity marks a position not reached yet.
    std::vector<float> best(n + 1, -std::numeric_limits<float>::infinity());
    std::vector<Link> back(n + 1);
    best[0] = 0;

    // Composition splits before a boundary scalar, so a substring whose scalars all have one is
    // its own composed form, and a substring can only grow into a piece while the part before
    // its newest boundary is a piece prefix.
    std::vector<std::uint8_t> boundaryBefore(n);
    for (std::size_t i = 0; i < n; ++i) {
        boundaryBefore[i] = platform::text::hasCompositionBoundaryBefore(scalars[i]) ? 1 : 0;
    }

    // Links into `start` come only from earlier starts, so `best[start]` is final when its pass
    // begins.
    for (std::size_t start = 0; start < n; ++start) {
        bool composedAsIs = true;
        bool singleScalarIsPiece = false;
        SentencePieceTrie::Step step = trie_.root();
        const std::size_t longest = std::min(maxPieceLength_, n - start);
        for (std::size_t length = 1; length <= longest; ++length) {
            const std::size_t last = start + length - 1;
            // A dead path is not given up at a combining scalar: "e" may start no piece while "e"
            // plus U+0301 composes to "é" and does.
            if (length > 1 && boundaryBefore[last] != 0 && step.node == SentencePieceTrie::none) {
                break;
            }
            // While the substring is its own composed form it extends the previous one's path
            // by one step; otherwise its composed form is walked from the root.
            composedAsIs = composedAsIs && boundaryBefore[last] != 0;
            step = composedAsIs ? trie_.child(step, asScalar(scalars[last]))
                                : trie_.find(platform::text::unicodeScalars(
                                      platform::text::canonicalComposition(
                                          platform::text::utf8(scalars.substr(start, length)))));
            if (step.pieceId == unknownPiece) {
                continue;
            }
            const int id = step.pieceId;
            singleScalarIsPiece = singleScalarIsPiece || length == 1;
            const float candidate = scores_[static_cast<std::size_t>(id)] + best[start];
            // Starts are visited in ascending order, so the strict comparison keeps the earlier
            // start on a tie.
            if (candidate > best[start + length]) {
                best[start + length] = candidate;
                back[start + length] = {id, start};
            }
        }
        // This one-scalar fallback keeps the next position reachable where no piece matches the
        // single scalar; without it the walk back from the end could meet a position with no link.
        if (!singleScalarIsPiece) {
            const float candidate = best[start] + unknownScore_;
            if (candidate > best[start + 1]) {
                best[start + 1] = candidate;
                back[start + 1] = {unknownPiece, start};
            }
        }
    }

    std::vector<Link> linksFromEnd;
    // A link starts before the position it ends at, so this stops at 0. It collects the links last
    // to first, and the loop below reverses them.
    for (std::size_t position = n; position > 0; position = back[position].start) {
        linksFromEnd.push_back(back[position]);
    }
    std::vector<int> ids;
    ids.reserve(linksFromEnd.size());
    for (auto link = linksFromEnd.rbegin(); link != linksFromEnd.rend(); ++link) {
        if (link->id == unknownPiece) {
            appendByteFallbackIds(scalars[link->start], ids);
        } else {
            ids.push_back(link->id);
        }
    }
    return ids;
}

std::vector<int> SentencePieceTokenizer::byteFallbackIds(char32_t scalar) const {
    std::vector<int> ids;
    appendByteFallbackIds(scalar, ids);
    return ids;
}

void SentencePieceTokenizer::appendByteFallbackIds(char32_t scalar, std::vector<int>& ids) const {
    const std::string bytes = platform::text::utf8(scalar);
    // Checked before anything is appended, so a scalar never leaves only part of its bytes: U+00E9
    // needs the pieces of both 0xC3 and 0xA9.
    const bool complete = std::ranges::all_of(bytes, [&](char byte) {
        return byteToId_[static_cast<std::uint8_t>(byte)] != unknownPiece;
    });
    if (!complete) {
        return;
    }
    for (const char byte : bytes) {
        ids.push_back(byteToId_[static_cast<std::uint8_t>(byte)]);
    }
}

}  // namespace sonavex
