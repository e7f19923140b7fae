// LuxTTS's abbreviations: found where whole-word expressions in any letter case find them,
// whatever the characters around them, and "St" read as a street or a saint by the words beside
// it.

#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsAbbreviations.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Text/RegularExpression.h"
#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsEnglishNormalizer.h"

namespace sonavex::tests {
namespace {

using platform::text::RegularExpression;

// The abbreviations as expressions: each a whole word in any case, "ft" not after a digit and at
// most one of the blanks a number takes before its unit, replaced one after the other.
std::string expandedByExpressions(std::string text) {
    static const std::vector<std::pair<RegularExpression, std::string>> expressions = [] {
        const std::vector<std::pair<std::string, std::string>> abbreviations = {
            {"mrs", "misess"},   {"mr", "mister"},    {"dr", "doctor"},     {"st", "saint"},
            {"co", "company"},   {"jr", "junior"},    {"maj", "major"},     {"gen", "general"},
            {"drs", "doctors"},  {"rev", "reverend"}, {"lt", "lieutenant"}, {"hon", "honorable"},
            {"sgt", "sergeant"}, {"capt", "captain"}, {"esq", "esquire"},   {"ltd", "limited"},
            {"col", "colonel"},  {"ft", "fort"},      {"etc", "et cetera"}, {"btw", "by the way"},
        };
        RegularExpression::Options caseInsensitive;
        caseInsensitive.caseInsensitive = true;
        std::vector<std::pair<RegularExpression, std::string>> compiled;
        for (const auto& [letters, expansion] : abbreviations) {
            const std::string notAfterNumber =
                letters == "ft" ? "(?<!\\d[ \\x{00A0}\\x{2007}\\x{2009}\\x{202F}]?)" : "";
            compiled.emplace_back(
                RegularExpression(notAfterNumber + "\\b" + letters + "\\b", caseInsensitive),
                expansion);
        }
        return compiled;
    }();
    for (const auto& [expression, expansion] : expressions) {
        text = expression.replacingMatches(text, expansion);
    }
    return text;
}

TEST(LuxTtsAbbreviationsTest, FindsTheWordsWholeWordExpressionsFindWhateverStandsAroundThem) {
    // Pieces of abbreviations in several cases and foldings, words that hold one, digits of
    // several scripts, and what may part or join words: marks, joiners, format characters,
    // letters, dashes and ellipses beyond ASCII, the blanks before a unit, ill-formed bytes. No
    // ASCII space or tab stands between two words, where "St" could name a street.
    const std::vector<std::string> pieces = {
        "mr",     "MR",     "Mrs",    "mrſ",    "ﬆ",      "ﬅ",      "ST",     "st",
        "Ft",     "fT",     "etc",    "BTW",    "Capt",   "cApT",   "drs",    "ltd",
        "mrx",    "amr",    "drsx",   "co",     "gen",    "6",      "\u0663", "\u096D",
        ",",      ".",      "-",      "_",      "\u00A0", "\u2009", "\u202F", "\u2007",
        "\u0301", "\u200D", "\u00AD", "\u00E9", "\u2014", "\u2026", "\xFF",   "\xE2\x80",
        "'",      "(",      "\u00DF", "\u03A3", "\u4E2D", "\u200C", "\n",     "\U0001F600",
    };
    std::uint64_t state = 11;
    const auto nextPiece = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return pieces[(state >> 33) % pieces.size()];
    };
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        for (int piece = 0; piece < 6; ++piece) {
            text += nextPiece();
        }
        ASSERT_EQ(LuxTtsAbbreviations::expanded(text), expandedByExpressions(text)) << text;
    }
}

TEST(LuxTtsAbbreviationsTest, ReadsStAsAStreetAfterANameAndAsASaintBeforeOne) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        // After a name or an ordinal, no name after: a street.
        {"Elm St.", "Elm street."},
        {"We live on Main St. in Boston.", "We live on Main street. in Boston."},
        {"Turn left at 5th St and walk", "Turn left at  fifth  street and walk"},
        {"42nd St.", " forty-second  street."},
        {"Oak St, Springfield", "Oak street, Springfield"},
        {"ELM ST.", "ELM street."},
        {"Rue Élysée St. is closed", "Rue Élysée street. is closed"},
        {"Elm St. The shop opens early.", "Elm street. The shop opens early."},
        {"It is on Baker St.\nCall first.", "It is on Baker street.\nCall first."},
        // Before a name: a saint, whatever stands before it.
        {"St. Louis", "saint. Louis"},
        {"St. Peter's Square", "saint. Peter's Square"},
        {"We visited St Andrews", "We visited saint Andrews"},
        {"Mount St. Helens erupted", "Mount saint. Helens erupted"},
        {"In St. Mary's church", "In saint. Mary's church"},
        {"the St. Lawrence river", "the saint. Lawrence river"},
        {"Elm St.Louis", "Elm saint.Louis"},
        // Neither: a saint, as before.
        {"st st st", "saint saint saint"},
        {"Elm st.", "Elm saint."},
        {"DR Who, St Ives", "doctor Who, saint Ives"},
        {"on st. road", "on saint. road"},
        {"St.", "saint."},
        {"Elm\nSt.", "Elm\nsaint."},
        {"5 St.", " five  saint."},
        // No whole word: as written.
        {"Elm Street and Elm Sts", "Elm Street and Elm Sts"},
        {"Elm St_", "Elm St_"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(LuxTtsEnglishNormalizer::normalize(text), expected) << text;
    }
}

}  // namespace
}  // namespace sonavex::tests
