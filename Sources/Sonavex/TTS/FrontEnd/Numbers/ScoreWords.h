#pragma once

#include <span>
#include <string_view>

// The words around two numbers joined by a hyphen, a dash or a colon that make the pair a game's
// score rather than a range or two numbers apart, one table per language as data: the words
// that name a score, the words of winning, losing, drawing or leading, and the words that may
// stand right after a score. A language's PairWords hold its table; NumberScanner.h says how the
// scanner weighs them. Words of an alphabet are kept in lower case
// and count whole; words of a script written without blanks count wherever they stand, save
// inside one of the longer words the table names. Data only; any thread.
namespace sonavex::Numbers {

// Two words that make a score of the pair between them, where neither alone does: 以 right
// before it and 结束 right after it ("比赛以2-1结束").
struct ScoreFrame {
    std::string_view before;
    std::string_view after;
};

struct ScoreWords {
    // Words that name a score ("score", «marcador», "比分", "スコア"): before the pair in its
    // clause they make it one, whatever word follows it; a counter or a sign right after it
    // makes it a count ("試合は10-20分遅れた").
    std::span<const std::string_view> naming;
    // Words of winning, losing, drawing or leading ("won", "lost", «perdió», «battu», "不敌",
    // "敗れ"): before or after the pair in its clause they make it a score, where what stands
    // right after the pair may follow one.
    std::span<const std::string_view> results;
    // Words of a result that say so only right after the pair, too short or too much everyday
    // words to say so further off ("3-1胜", "1-1平", "a 1-1 draw"; "draw a line from 1-5").
    std::span<const std::string_view> resultsRightAfter;
    // Words that may stand right after a score beside the result words ("to", "against",
    // «ante», «face», "的", "で"). Any other word there, a noun the pair counts above all ("lost
    // 20-30 pounds", "落后10-20年", "10-20人で勝った"), leaves the pair as it reads without the
    // words of a result.
    std::span<const std::string_view> following;
    std::span<const ScoreFrame> frames;
    // Longer words that hold one of the words above and mean something else, as written around
    // it: "对比分" of 对比分析 holds 比分, "挑战成" of 挑战成功 战成, "獲得点" of 獲得点数 得点,
    // "平方" 平. Where one stands, the word inside it is no word of its own.
    std::span<const std::string_view> holding;
};

extern const ScoreWords englishScoreWords;
extern const ScoreWords spanishScoreWords;
extern const ScoreWords frenchScoreWords;
extern const ScoreWords mandarinScoreWords;
extern const ScoreWords japaneseScoreWords;

}  // namespace sonavex::Numbers
