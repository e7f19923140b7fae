/*
 * Holds the fixed data for turning kana into phonemes and answers lookups on it. The table maps
 * one kana, a pair or a punctuation mark to its phonemes, while the two sets and the voicing lists
 * classify or convert single characters before such a lookup. Each collection is a function's
 * static, built on first use and only read afterwards, so calls need no order among themselves.
 */
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseKanaTable.h"

#include <map>
#include <set>
#include <vector>

#include "Platform/Text/GraphemeClusters.h"

namespace sonavex::JapaneseKanaTable {

namespace {

using Table = std::map<std::string, std::string, std::less<>>;

// A pair has its own key because its sound is not the sum of its parts: きゃ is "kʲa", while き and ゃ
// looked up apart would give "kʲi" and "ja". Different keys may share a value, as じ and ぢ both
// give "ʥi", so the table cannot be read backwards. Apart from ヷ, ヸ, ヹ and ヺ the kana keys are
// hiragana, so other katakana must be converted before the lookup.
const Table& kanaTable() {
    // ɡ is U+0261 throughout, never the ASCII letter.
    static const Table table = {
        {"ぁ", "a"},     {"あ", "a"},     {"ぃ", "i"},     {"い", "i"},     {"ぅ", "ɯ"},
        {"う", "ɯ"},     {"ぇ", "e"},     {"え", "e"},     {"ぉ", "o"},     {"お", "o"},
        {"か", "ka"},    {"が", "ɡa"},    {"き", "kʲi"},   {"ぎ", "ɡʲi"},   {"く", "kɯ"},
        {"ぐ", "ɡɯ"},    {"け", "ke"},    {"げ", "ɡe"},    {"こ", "ko"},    {"ご", "ɡo"},
        {"さ", "sa"},    {"ざ", "ʣa"},    {"し", "ɕi"},    {"じ", "ʥi"},    {"す", "sɨ"},
        {"ず", "zɨ"},    {"せ", "se"},    {"ぜ", "ʣe"},    {"そ", "so"},    {"ぞ", "ʣo"},
        {"た", "ta"},    {"だ", "da"},    {"ち", "ʨi"},    {"ぢ", "ʥi"},    {"つ", "ʦɨ"},
        {"づ", "zɨ"},    {"て", "te"},    {"で", "de"},    {"と", "to"},    {"ど", "do"},
        {"な", "na"},    {"に", "ɲi"},    {"ぬ", "nɯ"},    {"ね", "ne"},    {"の", "no"},
        {"は", "ha"},    {"ば", "ba"},    {"ぱ", "pa"},    {"ひ", "çi"},    {"び", "bʲi"},
        {"ぴ", "pʲi"},   {"ふ", "ɸɯ"},    {"ぶ", "bɯ"},    {"ぷ", "pɯ"},    {"へ", "he"},
        {"べ", "be"},    {"ぺ", "pe"},    {"ほ", "ho"},    {"ぼ", "bo"},    {"ぽ", "po"},
        {"ま", "ma"},    {"み", "mʲi"},   {"む", "mɯ"},    {"め", "me"},    {"も", "mo"},
        {"ゃ", "ja"},    {"や", "ja"},    {"ゅ", "jɯ"},    {"ゆ", "jɯ"},    {"ょ", "jo"},
        {"よ", "jo"},    {"ら", "ɾa"},    {"り", "ɾʲi"},   {"る", "ɾɯ"},    {"れ", "ɾe"},
        {"ろ", "ɾo"},    {"ゎ", "βa"},    {"わ", "βa"},    {"ゐ", "i"},     {"ゑ", "e"},
        {"を", "o"},     {"ゔ", "vɯ"},    {"ゕ", "ka"},    {"ゖ", "ke"},    {"ヷ", "va"},
        {"ヸ", "vʲi"},   {"ヹ", "ve"},    {"ヺ", "vo"},    {"いぇ", "je"},  {"うぃ", "βi"},
        {"うぇ", "βe"},  {"うぉ", "βo"},  {"きぇ", "kʲe"}, {"きゃ", "kʲa"}, {"きゅ", "kʲɨ"},
        {"きょ", "kʲo"}, {"ぎゃ", "ɡʲa"}, {"ぎゅ", "ɡʲɨ"}, {"ぎょ", "ɡʲo"}, {"くぁ", "kᵝa"},
        {"くぃ", "kᵝi"}, {"くぇ", "kᵝe"}, {"くぉ", "kᵝo"}, {"ぐぁ", "ɡᵝa"}, {"ぐぃ", "ɡᵝi"},
        {"ぐぇ", "ɡᵝe"}, {"ぐぉ", "ɡᵝo"}, {"しぇ", "ɕe"},  {"しゃ", "ɕa"},  {"しゅ", "ɕɨ"},
        {"しょ", "ɕo"},  {"じぇ", "ʥe"},  {"じゃ", "ʥa"},  {"じゅ", "ʥɨ"},  {"じょ", "ʥo"},
        {"ちぇ", "ʨe"},  {"ちゃ", "ʨa"},  {"ちゅ", "ʨɨ"},  {"ちょ", "ʨo"},  {"ぢゃ", "ʥa"},
        {"ぢゅ", "ʥɨ"},  {"ぢょ", "ʥo"},  {"つぁ", "ʦa"},  {"つぃ", "ʦʲi"}, {"つぇ", "ʦe"},
        {"つぉ", "ʦo"},  {"てぃ", "tʲi"}, {"てゅ", "tʲɨ"}, {"でぃ", "dʲi"}, {"でゅ", "dʲɨ"},
        {"とぅ", "tɯ"},  {"どぅ", "dɯ"},  {"にぇ", "ɲe"},  {"にゃ", "ɲa"},  {"にゅ", "ɲɨ"},
        {"にょ", "ɲo"},  {"ひぇ", "çe"},  {"ひゃ", "ça"},  {"ひゅ", "çɨ"},  {"ひょ", "ço"},
        {"びゃ", "bʲa"}, {"びゅ", "bʲɨ"}, {"びょ", "bʲo"}, {"ぴゃ", "pʲa"}, {"ぴゅ", "pʲɨ"},
        {"ぴょ", "pʲo"}, {"ふぁ", "ɸa"},  {"ふぃ", "ɸʲi"}, {"ふぇ", "ɸe"},  {"ふぉ", "ɸo"},
        {"ふゅ", "ɸʲɨ"}, {"ふょ", "ɸʲo"}, {"みゃ", "mʲa"}, {"みゅ", "mʲɨ"}, {"みょ", "mʲo"},
        {"りゃ", "ɾʲa"}, {"りゅ", "ɾʲɨ"}, {"りょ", "ɾʲo"}, {"ゔぁ", "va"},  {"ゔぃ", "vʲi"},
        {"ゔぇ", "ve"},  {"ゔぉ", "vo"},  {"ゔゅ", "bʲɨ"}, {"ゔょ", "bʲo"}, {"。", "."},
        {"、", ","},     {"？", "?"},     {"！", "!"},     {"「", "“"},     {"」", "”"},
        {"『", "“"},     {"』", "”"},     {"：", ":"},     {"；", ";"},     {"（", "("},
        {"）", ")"},     {"《", "("},     {"》", ")"},     {"【", "["},     {"】", "]"},
        {"・", " "},     {"，", ","},     {"～", "—"},     {"〜", "—"},     {"—", "—"},
        {"«", "“"},      {"»", "”"},      {"\u309A", ""},  {"\u3099", ""},
    };
    return table;
}

}  // namespace

// The key must match whole; no shorter prefix is tried. A null result means there is no entry,
// whereas a pointer to an empty string means the key is known and silent, so callers must test the
// pointer and not the length. The pointer leads into the static table and stays valid between
// calls.
const std::string* phonemes(std::string_view key) {
    const Table& table = kanaTable();
    const auto found = table.find(key);
    return found == table.end() ? nullptr : &found->second;
}

// ゎ, ゕ and ゖ are left out: the table has them only as keys of their own, never as the second half
// of a pair.
bool isSmallKana(std::string_view character) {
    static const std::set<std::string, std::less<>> smallKana = {"ゃ", "ゅ", "ょ", "ぁ",
                                                                 "ぃ", "ぅ", "ぇ", "ぉ"};
    return smallKana.contains(character);
}

// None of these marks is a key of the table, so phonemes returns null for them and a caller has to
// resolve the repetition first.
bool isIterationMark(std::string_view character) {
    static const std::set<std::string, std::less<>> marks = {"〃", "々", "ゝ", "ゞ", "ヽ", "ヾ"};
    return marks.contains(character);
}

std::optional<std::string> voicedForm(std::string_view character) {
    // The two lists run in parallel, 20 kana each, and must keep the same order and length, since
    // an index found in one is used in the other. They are split into characters because a kana
    // takes several bytes.
    static const std::vector<std::string> plain =
        platform::text::graphemeClusters("かきくけこさしすせそたちつてとはひふへほ");
    static const std::vector<std::string> voiced =
        platform::text::graphemeClusters("がぎぐげござじずぜぞだぢづでどばびぶべぼ");
    for (std::size_t index = 0; index < plain.size(); ++index) {
        // For し the match is at index 6, where the other list holds じ.
        if (plain[index] == character) {
            return voiced[index];
        }
    }
    // Kana that are already voiced, rows without a voiced partner such as ま, and katakana all end
    // here.
    return std::nullopt;
}

}  // namespace sonavex::JapaneseKanaTable
