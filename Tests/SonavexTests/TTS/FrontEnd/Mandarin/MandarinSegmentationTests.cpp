// The Mandarin planner: the segments and polyphone targets it gives, the jieba splitter's words
// (which never lose a character, whatever the tables hold), and lexicon tokens by kind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "MandarinG2PFixtures.h"
#include "MandarinPlainSyllable.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinSegmentation.h"

namespace {

using mandarin_g2p_fixtures::fixtureDict;
using sonavex::MandarinCustomLexicon;
using sonavex::MandarinJiebaHmm;
using sonavex::MandarinJiebaHmmTables;
using sonavex::MandarinSegmentation::BopomofoOverrideSegment;
using sonavex::MandarinSegmentation::emitLexiconHit;
using sonavex::MandarinSegmentation::LiteralSegment;
using sonavex::MandarinSegmentation::PinyinSegment;
using sonavex::MandarinSegmentation::PolyphoneTarget;
using sonavex::MandarinSegmentation::PunctuationSegment;
using sonavex::MandarinSegmentation::Segment;
using sonavex::MandarinSegmentation::segment;
using sonavex::MandarinSegmentation::SyllablesSegment;
using ::testing::ElementsAre;

// Each segment as one line: its kind and text ("pinyin 行=xíng", "literal a").
std::vector<std::string> describedSegments(const std::vector<Segment>& segments) {
    std::vector<std::string> lines;
    for (const auto& segment : segments) {
        if (const auto* pinyin = std::get_if<PinyinSegment>(&segment)) {
            std::string line = "pinyin ";
            for (const auto& character : pinyin->characters) {
                line += character;
            }
            line += "=";
            for (const auto& reading : pinyin->readings) {
                line += reading + (&reading == &pinyin->readings.back() ? "" : " ");
            }
            lines.push_back(line);
        } else if (const auto* syllables = std::get_if<SyllablesSegment>(&segment)) {
            std::string line = "syllables";
            for (const auto& syllable : syllables->syllables) {
                line += " " + syllable.base + std::to_string(syllable.tone);
            }
            lines.push_back(line);
        } else if (const auto* punctuation = std::get_if<PunctuationSegment>(&segment)) {
            lines.push_back("punctuation " + punctuation->character);
        } else if (const auto* literal = std::get_if<LiteralSegment>(&segment)) {
            lines.push_back("literal " + literal->text);
        } else {
            lines.push_back("override " + std::get<BopomofoOverrideSegment>(segment).bopomofo);
        }
    }
    return lines;
}

// The text the segments read, characters without reading and literals included.
std::string coveredText(const std::vector<Segment>& segments) {
    std::string text;
    for (const auto& segment : segments) {
        if (const auto* pinyin = std::get_if<PinyinSegment>(&segment)) {
            for (const auto& character : pinyin->characters) {
                text += character;
            }
        } else if (const auto* literal = std::get_if<LiteralSegment>(&segment)) {
            text += literal->text;
        }
    }
    return text;
}

TEST(MandarinSegmentationTests, TargetsNameTheirSegmentAndCharacter) {
    const auto dict = fixtureDict();
    const auto chars = platform::text::graphemeClusters("ab行,长怪中国人行");
    const auto result = segment(chars, {dict, nullptr, MandarinCustomLexicon::empty()});
    EXPECT_THAT(describedSegments(result.segments),
                ElementsAre("literal ab", "pinyin 行=xíng", "punctuation ,", "pinyin 长=cháng",
                            "literal 怪", "pinyin 中国人=zhōng guó rén", "pinyin 行=xíng"));
    EXPECT_THAT(result.targets,
                ElementsAre(PolyphoneTarget{1, 2}, PolyphoneTarget{3, 4}, PolyphoneTarget{6, 9}));
}

TEST(MandarinSegmentationTests, JiebaWordsCoverTheRunWhateverTheTables) {
    const auto dict = fixtureDict();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const MandarinJiebaHmmTables::Row begins = {-0.1, -50, -50, -3};
    const std::vector<MandarinJiebaHmmTables> tables = {
        // Sensible values: 你好 and 世界 as words.
        MandarinJiebaHmmTables({-0.3, -1e30, -1e30, -1.4},
                               {{{-1e30, -0.9, -0.5, -1e30},
                                 {-1e30, -1.2, -0.3, -1e30},
                                 {-0.6, -1e30, -1e30, -0.8},
                                 {-0.7, -1e30, -1e30, -0.7}}},
                               {{"你", begins},
                                {"好", {-50, -50, -0.1, -3}},
                                {"世", begins},
                                {"界", {-50, -50, -0.1, -3}}}),
        MandarinJiebaHmmTables({nan, nan, nan, nan},
                               {{{nan, nan, nan, nan},
                                 {nan, nan, nan, nan},
                                 {nan, nan, nan, nan},
                                 {nan, nan, nan, nan}}},
                               {{"你", {nan, nan, nan, nan}}}),
        MandarinJiebaHmmTables({infinity, -infinity, infinity, -infinity},
                               {{{infinity, -infinity, nan, 0},
                                 {-infinity, infinity, 0, nan},
                                 {0, 0, infinity, -infinity},
                                 {nan, infinity, -infinity, 0}}},
                               {{"好", {-infinity, infinity, nan, 1e38}}}),
    };
    const std::string run = "a你好世界😀怪你\u0301好";
    const auto chars = platform::text::graphemeClusters(run);
    const auto withoutSplitter = segment(chars, {dict, nullptr, MandarinCustomLexicon::empty()});
    for (const auto& table : tables) {
        const auto files = table.encoded();
        const MandarinJiebaHmm hmm(MandarinJiebaHmmTables(files.start, files.trans, files.emit));
        const auto result = segment(chars, {dict, &hmm, MandarinCustomLexicon::empty()});
        EXPECT_EQ(coveredText(result.segments), run);
        // Words of the run that are no phrase read character by character, as without a
        // splitter.
        EXPECT_EQ(describedSegments(result.segments), describedSegments(withoutSplitter.segments));
        EXPECT_EQ(result.targets, withoutSplitter.targets);
    }
}

TEST(MandarinSegmentationTests, ALexiconHitGathersItsTokensByKind) {
    using Token = MandarinCustomLexicon::Token;
    const std::vector<Token> tokens = {plainSyllable("zhong", 1), plainSyllable("guo", 2),
                                       Token::bopomofo("ㄖ"), Token::bopomofo("ㄣ2"),
                                       plainSyllable("ren", 2)};
    std::vector<Segment> segments;
    emitLexiconHit(tokens, segments);
    EXPECT_THAT(describedSegments(segments),
                ElementsAre("syllables zhong1 guo2", "literal ㄖㄣ2", "syllables ren2"));
    segments.clear();
    emitLexiconHit(std::span(tokens).subspan(2, 2), segments);
    EXPECT_THAT(describedSegments(segments), ElementsAre("literal ㄖㄣ2"));
}

TEST(MandarinSegmentationTests, ALexiconWordEndsTheRunAndTheLiteralBeforeIt) {
    const auto dict = fixtureDict();
    const MandarinCustomLexicon lexicon(
        MandarinCustomLexicon::TokenStrings{{"界", {"jie4"}}, {"x世", {"@ㄕ4"}}});
    const auto chars = platform::text::graphemeClusters("ab你好界c世");
    const auto result = segment(chars, {dict, nullptr, lexicon});
    EXPECT_THAT(describedSegments(result.segments),
                ElementsAre("literal ab", "pinyin 你=nǐ", "pinyin 好=hǎo", "syllables jie4",
                            "literal c", "pinyin 世=shì"));
}

}  // namespace
