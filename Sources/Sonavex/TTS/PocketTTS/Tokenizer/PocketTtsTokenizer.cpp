#include "Sonavex/TTS/PocketTTS/Tokenizer/PocketTtsTokenizer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "Platform/Text/Normalization.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex {

namespace {

constexpr char32_t wordStartMarker = U'\u2581';
constexpr int unknownPiece = -1;

std::string byteFallbackPieceText(std::uint8_t byte) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "<0x%02X>", static_cast<unsigned>(byte));
    return text.data();
}

}  // namespace

SentencePieceTokenizer::SentencePieceTokenizer(std::span<const std::uint8_t> modelData)
    : pieces_(SentencePieceProto::parse(modelData)) {
    float lowestScore = 0;
    for (std::size_t id = 0; id < pieces_.size(); ++id) {
        const std::u32string scalars = platform::text::unicodeScalars(pieces_[id].piece);
        maxPieceLength_ = std::max(maxPieceLength_, scalars.size());
        lowestScore = std::min(lowestScore, pieces_[id].score);
        const std::u32string composed =
            platform::text::unicodeScalars(platform::text::canonicalComposition(pieces_[id].piece));
        std::string prefix;
        for (const char32_t scalar : composed) {
            prefix += platform::text::utf8(scalar);
            prefixes_.try_emplace(prefix, unknownPiece);
        }
        if (!prefix.empty()) {
            prefixes_[prefix] = static_cast<int>(id);
        }
    }
    unknownScore_ = lowestScore - 10.0F;
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const int id = pieceId(byteFallbackPieceText(static_cast<std::uint8_t>(byte)));
        if (id != unknownPiece) {
            byteToId_[static_cast<std::uint8_t>(byte)] = id;
        }
    }
}

int SentencePieceTokenizer::pieceId(std::string_view text) const {
    const auto entry = prefixes_.find(platform::text::canonicalComposition(text));
    return entry == prefixes_.end() ? unknownPiece : entry->second;
}

std::vector<int> SentencePieceTokenizer::encode(std::string_view text) const {
    if (text.empty()) {
        return {};
    }
    std::u32string marked(1, wordStartMarker);
    for (const char32_t scalar : platform::text::unicodeScalars(text)) {
        marked += scalar == U' ' ? wordStartMarker : scalar;
    }
    return viterbiDecode(marked);
}

std::vector<int> SentencePieceTokenizer::viterbiDecode(std::u32string_view scalars) const {
    const std::size_t n = scalars.size();
    if (n == 0) {
        return {};
    }
    struct Step {
        int id = unknownPiece;
        std::size_t start = 0;
    };
    std::vector<float> best(n + 1, -std::numeric_limits<float>::infinity());
    std::vector<Step> back(n + 1);
    best[0] = 0;

    // Composition splits before a boundary scalar, so a substring whose scalars all have one is
    // its own composed form, and a substring can only grow into a piece while the part before
    // its newest boundary is a piece prefix.
    std::vector<bool> boundaryBefore(n);
    for (std::size_t i = 0; i < n; ++i) {
        boundaryBefore[i] = platform::text::hasCompositionBoundaryBefore(scalars[i]);
    }

    std::string substring;
    for (std::size_t start = 0; start < n; ++start) {
        substring.clear();
        bool composedAsIs = true;
        bool singleScalarIsPiece = false;
        bool previousIsPrefix = true;
        const std::size_t longest = std::min(maxPieceLength_, n - start);
        for (std::size_t length = 1; length <= longest; ++length) {
            const std::size_t last = start + length - 1;
            if (length > 1 && boundaryBefore[last] && !previousIsPrefix) {
                break;
            }
            substring += platform::text::utf8(scalars[last]);
            composedAsIs = composedAsIs && boundaryBefore[last];
            const auto entry =
                composedAsIs ? prefixes_.find(std::string_view(substring))
                             : prefixes_.find(platform::text::canonicalComposition(substring));
            previousIsPrefix = entry != prefixes_.end();
            if (!previousIsPrefix || entry->second == unknownPiece) {
                continue;
            }
            const int id = entry->second;
            singleScalarIsPiece = singleScalarIsPiece || length == 1;
            const float candidate = pieces_[static_cast<std::size_t>(id)].score + best[start];
            if (candidate > best[start + length]) {
                best[start + length] = candidate;
                back[start + length] = {id, start};
            }
        }
        if (!singleScalarIsPiece) {
            const float candidate = best[start] + unknownScore_;
            if (candidate > best[start + 1]) {
                best[start + 1] = candidate;
                back[start + 1] = {unknownPiece, start};
            }
        }
    }

    std::vector<std::vector<int>> stepsFromEnd;
    for (std::size_t position = n; position > 0; position = back[position].start) {
        const Step step = back[position];
        stepsFromEnd.push_back(step.id == unknownPiece ? byteFallbackIds(scalars[step.start])
                                                       : std::vector<int>{step.id});
    }
    std::vector<int> ids;
    for (auto step = stepsFromEnd.rbegin(); step != stepsFromEnd.rend(); ++step) {
        ids.insert(ids.end(), step->begin(), step->end());
    }
    return ids;
}

std::vector<int> SentencePieceTokenizer::byteFallbackIds(char32_t scalar) const {
    std::vector<int> ids;
    for (const char byte : platform::text::utf8(scalar)) {
        const auto entry = byteToId_.find(static_cast<std::uint8_t>(byte));
        if (entry == byteToId_.end()) {
            return {};
        }
        ids.push_back(entry->second);
    }
    return ids;
}

}  // namespace sonavex
