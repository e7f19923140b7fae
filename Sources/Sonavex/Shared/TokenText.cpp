/*
 * Tests, strips and renders vocabulary pieces held as UTF-8. Word starts are matched on the raw
 * bytes, without decoding, while the punctuation and case tests go through the platform's Unicode
 * functions. Nothing is kept between calls, and the functions that return a view point into
 * storage the caller passed in.
 */
#include "Sonavex/Shared/TokenText.h"

#include <algorithm>
#include <string>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/Normalization.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/Shared/ASRConstants.h"

namespace sonavex::token_text {

namespace {

bool isPunctuationOrSymbol(char32_t scalar) {
    return platform::text::isPunctuation(scalar) || platform::text::isSymbol(scalar);
}

}  // namespace

std::optional<std::string_view> pieceOf(const std::unordered_map<int, std::string>& vocabulary,
                                        int token) {
    const auto found = vocabulary.find(token);
    if (found == vocabulary.end()) {
        return std::nullopt;
    }
    // The view refers to the map's own string, so it dangles once that entry is erased or its text
    // replaced.
    return std::string_view(found->second);
}

bool startsWord(std::string_view piece) {
    return piece.starts_with(ASRConstants::sentencePieceWordBoundary) || piece.starts_with(' ');
}

std::string_view withoutWordStart(std::string_view piece) {
    if (piece.starts_with(ASRConstants::sentencePieceWordBoundary)) {
        return piece.substr(ASRConstants::sentencePieceWordBoundary.size());
    }
    return piece.starts_with(' ') ? piece.substr(1) : piece;
}

std::string withWordMarksAsSpaces(std::string_view text) {
    constexpr std::string_view mark = ASRConstants::sentencePieceWordBoundary;
    std::string rendered;
    rendered.reserve(text.size());
    // Each pass cuts the text just past the mark it found, so "▁new▁york" becomes " new york".
    for (auto at = text.find(mark); at != std::string_view::npos; at = text.find(mark)) {
        rendered.append(text.substr(0, at)).push_back(' ');
        text.remove_prefix(at + mark.size());
    }
    rendered.append(text);
    return rendered;
}

bool isPunctuationOrSymbols(std::string_view piece) {
    const std::u32string scalars = platform::text::unicodeScalars(piece);
    // all_of holds for an empty range, so an empty piece needs its own test.
    return !scalars.empty() && std::all_of(scalars.begin(), scalars.end(), isPunctuationOrSymbol);
}

bool equalIgnoringCase(std::string_view first, std::string_view second) {
    return platform::text::canonicallyEquivalent(platform::text::lowercased(first),
                                                 platform::text::lowercased(second));
}

}  // namespace sonavex::token_text
