/*
 * Holds the word lists and fixed readings by which the French rules pick stress, elision, spelling
 * and whole phrases. Keys and readings are views of string literals, which live as long as the
 * program; an entry made from a temporary string would dangle. The lists overlap on purpose of
 * use, not of meaning: the same word can have a reading in one and a stress class in another.
 */
#include "Sonavex/TTS/FrontEnd/French/FrenchPhonologyTables.h"

namespace sonavex::FrenchPhonology {

// Asked before the unstressed clitics. The consonant is used without lookup, mapping or stress, so
// "ce" in "est-ce" adds just "s".
const WordTable& reducedClitics() {
    static const WordTable table = {{"je", "ʒ"}, {"ce", "s"}};
    return table;
}

// Kept apart from unstressedWords because position matters: "lui" is unstressed after a hyphen but
// has secondary stress as a word of its own.
const WordList& unstressedClitics() {
    static const WordList words = {"il", "ils", "on", "vous", "nous", "tu",  "le",
                                   "la", "les", "en", "y",    "lui",  "leur"};
    return words;
}

// Words must be written as the tokenizer yields them, so "est-ce" and "c'est-à-dire" are one word
// each. The first match wins, so a phrase that begins with another one has to stand before it.
const std::vector<Phrase>& phrases() {
    static const std::vector<Phrase> table = {
        {{"tout", "le", "monde"}, "tulmˈɔ̃d"},
        {{"parce", "que"}, "paʁskˌə"},
        {{"est-ce", "que"}, "ɛs kə"},
        {{"c'est-à-dire"}, "sɛtadˈiʁ"},
        {{"etc"}, "ɛtseteʁˈa"},
    };
    return table;
}

// Also asked for the first piece of a compound, which leaves "est" unstressed in "est-il". A word
// put in both stress lists would count as unstressed, as this list is asked first.
const WordList& unstressedWords() {
    static const WordList words = {
        "de",    "les",   "la",     "et",     "le",    "des",    "à",      "un",     "est",
        "du",    "en",    "une",    "que",    "qui",   "a",      "il",     "pour",   "dans",
        "plus",  "sur",   "au",     "ce",     "ou",    "se",     "qu",     "leur",   "aux",
        "par",   "comme", "mais",   "autres", "vous",  "ne",     "tout",   "y",      "ils",
        "on",    "leurs", "peu",    "tous",   "son",   "elle",   "cette",  "car",    "ces",
        "sa",    "autre", "elles",  "toute",  "ses",   "chaque", "sans",   "sous",   "nous",
        "entre", "très",  "nos",    "dont",   "où",    "vos",    "tel",    "quand",  "lors",
        "vers",  "eu",    "toutes", "tels",   "près",  "non",    "celles", "furent", "me",
        "ceux",  "notre", "quel",   "cet",    "telle", "quelle", "je",     "ni",     "mes",
        "chez",  "ça",    "quant",  "dès",    "votre", "faut",   "sommes", "l",      "d",
        "j",     "m",     "n",      "s",      "t",     "c",      "jusqu",  "lorsqu", "puisqu",
        "te",    "tu",    "mon",    "ma",     "ton",   "ta",     "pas",    "contre",
    };
    return words;
}

const WordList& secondaryWords() {
    static const WordList words = {
        "avec",    "aussi",     "plusieurs", "cela",    "ainsi",     "beaucoup", "après",
        "plupart", "quelques",  "encore",    "soit",    "assez",     "parmi",    "toujours",
        "afin",    "presque",   "alors",     "avant",   "mieux",     "durant",   "tandis",
        "rien",    "depuis",    "comment",   "quelque", "néanmoins", "jamais",   "loin",
        "autour",  "toutefois", "lorsque",   "puisque", "lui",
    };
    return words;
}

// These set the sound only; "est" gets its reading here and its lack of stress from
// unstressedWords.
const WordTable& citationOverrides() {
    static const WordTable table = {
        {"est", "ɛ"},   {"y", "i"},     {"eus", "y"},    {"plus", "ply"}, {"os", "ɔs"},
        {"eut", "y"},   {"tous", "tu"}, {"ai", "e"},     {"août", "ut"},  {"un", "œ̃"},
        {"es", "ɛ"},    {"ces", "se"},  {"six", "sis"},  {"as", "a"},     {"pays", "pɛi"},
        {"dix", "dis"}, {"eu", "y"},    {"fils", "fis"},
    };
    return table;
}

// Names skip the mapping, so they must already be in the voice's notation. Each contains a vowel,
// without which addStress could not mark it.
const WordTable& letterNames() {
    static const WordTable table = {
        {"a", "a"},          {"b", "be"},  {"c", "se"}, {"d", "de"}, {"e", "ə"},       {"f", "ɛf"},
        {"g", "ʒe"},         {"h", "aʃ"},  {"i", "i"},  {"j", "ʒi"}, {"k", "ka"},      {"l", "ɛl"},
        {"m", "ɛm"},         {"n", "ɛn"},  {"o", "o"},  {"p", "pe"}, {"q", "ky"},      {"r", "ɛʁ"},
        {"s", "ɛs"},         {"t", "te"},  {"u", "y"},  {"v", "ve"}, {"w", "dubləve"}, {"x", "iks"},
        {"y", "i\u0261ʁɛk"}, {"z", "zɛd"},
    };
    return table;
}

// A spelling missing here is not split at its apostrophe.
const WordTable& elisionPrefixes() {
    static const WordTable table = {
        {"jusqu", "ʒysk"}, {"lorsqu", "lɔʁsk"}, {"puisqu", "pɥisk"}, {"quoiqu", "kwak"},
        {"qu", "k"},       {"l", "l"},          {"d", "d"},          {"j", "ʒ"},
        {"m", "m"},        {"n", "n"},          {"s", "s"},          {"t", "t"},
        {"c", "s"},
    };
    return table;
}

// Each entry is a single character, as the tokenizer makes one token per mark.
const WordList& pauseMarks() {
    static const WordList marks = {",", ".", "!", "?", ";",  ":", "—", "…",
                                   "(", ")", "«", "»", "\"", "“", "”"};
    return marks;
}

// Compared with whole characters of the token as written, so accented capitals need entries of
// their own.
const WordList& spellingBlockers() {
    static const WordList letters = {"A", "E", "I", "O", "U", "Y", "À", "Â", "É",
                                     "È", "Ê", "Ë", "Î", "Ï", "Ô", "Û", "Ù", "Ü"};
    return letters;
}

}  // namespace sonavex::FrenchPhonology
