#pragma once

#include <span>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/OutOfWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScoreWords.h"

// What one language writes between and around two numbers that tells what the pair is, as
// data: the words of a score (ScoreWords.h) and of a part out of a whole (OutOfWords.h), the
// marks beyond the hyphen and the en dash that make a range, the nouns after a pair that make it
// a name and the words of buying at a place, and the words beside a month and a day written with a
// slash that make them a date. Each speller hands its table to the scanner in its NumberWriting.
// Data only; any thread.
namespace sonavex::Numbers {

struct PairWords {
    // None in a language that has none.
    const ScoreWords* scores = nullptr;
    const OutOfWords* outOf = nullptr;
    // The marks that make a range between two numbers as an en dash does, whatever the numbers:
    // the wave dash, the tilde and the long dash of Mandarin ("10~20分钟", "2023～2025年",
    // "10—20"), the wave dashes of Japanese ("10〜20分").
    std::span<const std::string_view> rangeMarks;
    // The nouns right after two numbers joined by a hyphen that make the pair a name: a shop or
    // a chain it names ("7-11便利店", "the 7-11 store"). A noun counted after a range is one of
    // many ("10-15 stores", "3-5家店"); these name one place, in the singular or with no measure
    // word before them. Words of an alphabet count whole, in lower case.
    std::span<const std::string_view> namingNouns;
    // The words that make such a pair a shop's name where the sentence makes it a place one buys
    // at: a verb of buying right after it, past the particle of a place if the language puts one
    // there ("去7-11买水", "7-11で買った"), and, where the table lists any, a word of going or of
    // being somewhere right before it (去, 在, 到: "在7-11点" stays a range of hours).
    std::span<const std::string_view> buyingWordsAfter = {};
    std::span<const std::string_view> placeWordsBefore = {};
    // The words that make such a pair a noun, and so a name, where no score's words claim it: one
    // of `nounParticlesAfter` right after it, and right before it one of `nounWordsBefore` (a
    // particle that makes a noun modify the next, or the last character of a word of place) or,
    // where `nounOpensClause`, the start of its clause ("7-11的饭团", "楼下7-11的门口";
    // "駅前の7-11に着いた"). A range of numbers is no noun: it counts what its measure word or
    // counter names ("7-11点", "の5-6ページ"), and after a word that relates a quantity to it
    // its particle joins the range to what it bounds ("在1-12的范围里").
    std::span<const std::string_view> nounWordsBefore = {};
    bool nounOpensClause = false;
    std::span<const std::string_view> nounParticlesAfter = {};
    // The marks between numbers that make them the name of a day or an event, each digit said
    // and the marks not: the middle dot, the katakana middle dot and the hyphenation point of
    // Mandarin ("3·15晚会", "9·11事件", "7・21暴雨").
    std::span<const std::string_view> nameMarks;
    // The words right after a month and a day written with a slash that make the pair a date
    // where a fraction's shape fits it too ("1/10から", "1/4まで", "2/3以降", "1/5の予定"), and
    // the words right before such a pair that keep it a fraction of an amount ("約1/3まで"); none
    // in a language whose words tell no such pair apart (SlashDateScanning.h).
    std::span<const std::string_view> datingWordsAfter = {};
    std::span<const std::string_view> measuringWordsBefore = {};
    // The words of an alphabet, in lower case, that make a day and a month written with a slash a
    // date, in the writing's order (SlashDateScanning.h): the preposition a day takes right before
    // it
    // ("on 3/4"), and the article, which makes a date only of a pair that is no fraction or
    // musical metre as it stands, since it names those as well («el 15/11», «le 12/11»; «el
    // 6/8», «le 3/4 des voix»); the words that open a span of days and the
    // ones that close it, which date the pair only in that frame («del 1/3 al 15/3», «du 12/11
    // au 15/11»; «rempli au 3/4» is a fraction); the words of a deadline or a delivery before
    // it, past the words that link them to a day ("due 3/4", "deadline on 3/4", «entrega
    // 15/11», «livraison le 12/11»); and the words that may stand between the pair and a clock
    // time after it, which dates it too ("3/4 at 10am", «le 3/4 à 10 h», «el 15/11 a las 9»).
    // None in a language that dates no such pair by its words.
    std::span<const std::string_view> dayWordsBefore = {};
    std::span<const std::string_view> dayArticlesBefore = {};
    std::span<const std::string_view> spanOpeners = {};
    std::span<const std::string_view> spanClosers = {};
    std::span<const std::string_view> deadlineWords = {};
    std::span<const std::string_view> deadlineLinks = {};
    std::span<const std::string_view> timeLinks = {};
    // The words right before such a pair that name a day, its article and the prepositions of a
    // day («el», «del», «hasta», «le», «au»), which date it whatever its numbers where a time
    // follows it that the writing writes without minutes (the hours after the article of hours,
    // «las», past the time's links: «el 5/3 a las 9») or a part of the day, past the words that
    // link it and an article elided before it («el 3/2 por la tarde», «le 3/2 dans
    // l'après-midi», «le 29/2 avant midi»), in lower case.
    std::span<const std::string_view> timedDayWordsBefore = {};
    std::span<const std::string_view> hourArticles = {};
    std::span<const std::string_view> partsOfDay = {};
    std::span<const std::string_view> partOfDayLinks = {};
    // The word right before two numbers parted by one point that makes them a version's numbers
    // rather than a decimal ("version 4.20" four point twenty, «versión 4.2» cuatro punto dos,
    // «version 4.2» quatre point deux); none in a language that reads no such pair apart.
    std::span<const std::string_view> versionWords = {};
};

extern const PairWords englishPairWords;
extern const PairWords spanishPairWords;
extern const PairWords frenchPairWords;
extern const PairWords mandarinPairWords;
extern const PairWords japanesePairWords;

}  // namespace sonavex::Numbers
