/*
 * Holds the word boundary test made at a single offset to what a search for "\b" finds over the
 * whole text. The matches of the expression are gathered into a set of offsets, then each
 * character start and the end of the text is asked for alone and must agree with that set. One
 * test runs this over scalars from all of Unicode, the other over chosen texts with marks, joiners
 * and ill-formed bytes.
 */
#include "Platform/Text/ExpressionWordBoundary.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "Platform/Text/RegularExpression.h"
#include "Platform/Text/UnicodeScalars.h"

namespace {

using platform::text::isExpressionWordBoundary;
using platform::text::RegularExpression;

// The offsets where "\b" matches in the text, as the expression finds them.
std::set<std::size_t> boundariesOfTheExpression(const std::string& text) {
    // Static, so that the pattern is built once and not for each of the many thousand texts.
    static const RegularExpression boundary("\\b");
    std::set<std::size_t> offsets;
    for (const auto& match : boundary.matches(text)) {
        offsets.insert(match.range.offset);
    }
    return offsets;
}

// Every offset that starts a character, and the end.
std::vector<std::size_t> characterOffsets(const std::string& text) {
    // "a", U+0301 and "b" take one, two and one bytes, so the offsets are 0, 1, 3 and the end, 4.
    // An empty text gives only 0.
    std::vector<std::size_t> offsets;
    for (std::size_t offset = 0; offset < text.size();) {
        offsets.push_back(offset);
        offset += platform::text::firstScalarLength(std::string_view(text).substr(offset));
    }
    offsets.push_back(text.size());
    return offsets;
}

void expectBoundariesAsTheExpression(const std::string& text) {
    const std::set<std::size_t> expected = boundariesOfTheExpression(text);
    for (const std::size_t offset : characterOffsets(text)) {
        // A failed assertion leaves only this helper, so the calling test goes on with its next
        // text.
        ASSERT_EQ(isExpressionWordBoundary(text, offset), expected.contains(offset))
            << "offset " << offset << " of \"" << text << "\"";
    }
}

TEST(ExpressionWordBoundaryTest, PartsEveryScalarFromItsNeighboursAsAnExpression) {
    // Each scalar beside a letter, a blank and another of its kind: letters, digits and marks of
    // every script, format characters, joiners and connectors.
    for (char32_t scalar = 1; scalar <= 0x10FFFF; scalar += scalar < 0x10000 ? 1 : 97) {
        // Surrogates are not scalars and have no well-formed UTF-8. The loop takes every other
        // value up to U+10000, then each 97th, to keep the run short.
        if (scalar >= 0xD800 && scalar <= 0xDFFF) {
            continue;
        }
        const std::string character = platform::text::utf8(scalar);
        expectBoundariesAsTheExpression("a" + character + "b");
        expectBoundariesAsTheExpression(" " + character + character + " ");
    }
}

TEST(ExpressionWordBoundaryTest, PassesOverMarksAndFormatCharactersAndReadsIllFormedBytes) {
    for (const std::string text : {
             "mr\u0301 x",
             "\u0301mr x",
             " \u0301mr",
             "x\u200Dmr",
             "\u200Dmr",
             "mr\u00AD x",
             "e\u0301\u0302mr",
             "_mr_",
             "mr\u200C",
             "\u0663mr",
             "a\xFF"
             "b",
             "\xE2\x80mr",
             "mr\xC3",
             "\xF0\x9F\x98\x80mr",
             "mr\U0001F3FB",
             "",
             " ",
             "\u0301",
         }) {
        expectBoundariesAsTheExpression(text);
    }
}

}  // namespace
