/*
 * Looks up vocabulary pieces and tests their text without keeping any state. The views handed out
 * copy nothing, so they last only as long as the vocabulary or text behind them.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ChunkPieceText.h"

#include <algorithm>
#include <string>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/Normalization.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/Shared/ASRConstants.h"

namespace sonavex::chunk_text {

namespace {

bool isPunctuationOrSymbol(char32_t scalar) {
    return platform::text::isPunctuation(scalar) || platform::text::isSymbol(scalar);
}

}  // namespace

std::optional<std::string_view> pieceOf(const TokenVocabulary& vocabulary, int token) {
    const auto found = vocabulary.find(token);
    if (found == vocabulary.end()) {
        return std::nullopt;
    }
    return std::string_view(found->second);
}

bool startsWord(std::string_view piece) {
    return piece.starts_with(ASRConstants::sentencePieceWordBoundary) || piece.starts_with(' ');
}

std::string_view withoutWordStart(std::string_view piece) {
    // Only one mark is removed, so "▁▁a" becomes "▁a"; the cut is the mark's full byte length
    // because "▁" takes three bytes in UTF-8.
    if (piece.starts_with(ASRConstants::sentencePieceWordBoundary)) {
        return piece.substr(ASRConstants::sentencePieceWordBoundary.size());
    }
    return piece.starts_with(' ') ? piece.substr(1) : piece;
}

bool isPunctuationOrSymbols(std::string_view piece) {
    const std::u32string scalars = platform::text::unicodeScalars(piece);
    // all_of is true for an empty range, hence the separate test. "▁" is itself a symbol (So), so
    // "▁," and a bare "▁" pass, while " ," fails on its space.
    return !scalars.empty() && std::all_of(scalars.begin(), scalars.end(), isPunctuationOrSymbol);
}

bool equalIgnoringCase(std::string_view first, std::string_view second) {
    return platform::text::canonicallyEquivalent(platform::text::lowercased(first),
                                                 platform::text::lowercased(second));
}

}  // namespace sonavex::chunk_text
