/*
 * Rewrites American spellings in a text as British ones, word by word, and leaves everything
 * between the words as it was. A table of lower-case words is built once from stems combined with
 * endings, plus a list of single words. Each run of letters is looked up in lower case, first
 * whole and then without a known prefix, and a hit takes over the capitals of the word it
 * replaces. Words that the table doesn't lead to stay unchanged, so new spellings are added as
 * data and not as code.
 */
#include "TalvoroKit/BritishSpelling.h"

#include "Platform/Text/CaseMapping.h"

#include <span>
#include <stdexcept>
#include <utility>

namespace talvoro::kit {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// Stems that take the -ize family of endings ("real" + "ize" -> "real" + "ise").
constexpr std::string_view kIzeStems[] = {
    "agon",          "antagon",       "apolog",    "author",     "bapt",        "capital",
    "categor",       "central",       "character", "civil",      "colon",       "commercial",
    "compartmental", "conceptual",    "container", "contextual", "critic",      "custom",
    "decentral",     "democrat",      "digit",     "dramat",     "econom",      "empath",
    "emphas",        "energ",         "epitom",    "equal",      "evangel",     "external",
    "familiar",      "fantas",        "fertil",    "final",      "formal",      "fossil",
    "galvan",        "general",       "global",    "harmon",     "hospital",    "human",
    "hypothes",      "ideal",         "immortal",  "immun",      "incentiv",    "industrial",
    "initial",       "institutional", "internal",  "item",       "jeopard",     "legal",
    "legitim",       "liberal",       "local",     "marginal",   "maxim",       "memor",
    "mesmer",        "metabol",       "minim",     "mobil",      "modern",      "monet",
    "monopol",       "moral",         "moistur",   "national",   "natural",     "neutral",
    "normal",        "operational",   "optim",     "organ",      "ostrac",      "oxid",
    "patron",        "penal",         "personal",  "plagiar",    "polar",       "popular",
    "pressur",       "priorit",       "privat",    "public",     "random",      "rational",
    "real",          "recogn",        "regular",   "revital",    "revolution",  "romantic",
    "sanit",         "satir",         "scandal",   "scrutin",    "sensational", "sensit",
    "serial",        "social",        "special",   "spiritual",  "stabil",      "standard",
    "steril",        "stigmat",       "strateg",   "subsid",     "summar",      "symbol",
    "sympath",       "synchron",      "terror",    "theor",      "token",       "trivial",
    "union",         "urban",         "util",      "vandal",     "vapor",       "verbal",
    "victim",        "visual",        "vocal",     "western",
};

// Each ending is joined to each stem, so "real" with "ization" gives "realization" and
// "realisation". The endings are tied to listed stems because a general rule would also hit words
// such as "size" and "prize", which keep their z. A new stem must be written without the ending
// and must suit the whole family, since all the forms are generated at once.
constexpr Pair kIzeEndings[] = {
    {"ize", "ise"},
    {"izes", "ises"},
    {"ized", "ised"},
    {"izing", "ising"},
    {"ization", "isation"},
    {"izations", "isations"},
    {"izational", "isational"},
    {"izationally", "isationally"},
    {"izer", "iser"},
    {"izers", "isers"},
    {"izable", "isable"},
};

// Stems that take the -yze family ("anal" + "yze" -> "anal" + "yse").
constexpr std::string_view kYzeStems[] = {"anal",     "paral",  "catal", "breathal",
                                          "electrol", "hydrol", "dial"};

// Seven stems and six endings make 42 entries, among them "analyzer" to "analyser". Noun forms
// such as "analysis" are spelled alike on both sides and need no entry.
constexpr Pair kYzeEndings[] = {
    {"yze", "yse"},     {"yzes", "yses"}, {"yzed", "ysed"},
    {"yzing", "ysing"}, {"yzer", "yser"}, {"yzers", "ysers"},
};

// Words whose spelling differs in ways no ending rule covers.
constexpr Pair kWholeWords[] = {
    {"color", "colour"},
    {"colors", "colours"},
    {"colored", "coloured"},
    {"coloring", "colouring"},
    {"colorful", "colourful"},
    {"colorless", "colourless"},
    {"colorfully", "colourfully"},
    {"discolored", "discoloured"},
    {"watercolor", "watercolour"},
    {"watercolors", "watercolours"},
    {"favor", "favour"},
    {"favors", "favours"},
    {"favored", "favoured"},
    {"favoring", "favouring"},
    {"favorite", "favourite"},
    {"favorites", "favourites"},
    {"favorable", "favourable"},
    {"favorably", "favourably"},
    {"unfavorable", "unfavourable"},
    {"favoritism", "favouritism"},
    {"flavor", "flavour"},
    {"flavors", "flavours"},
    {"flavored", "flavoured"},
    {"flavoring", "flavouring"},
    {"flavorful", "flavourful"},
    {"honor", "honour"},
    {"honors", "honours"},
    {"honored", "honoured"},
    {"honoring", "honouring"},
    {"honorable", "honourable"},
    {"dishonor", "dishonour"},
    {"dishonorable", "dishonourable"},
    {"humor", "humour"},
    {"humors", "humours"},
    {"humored", "humoured"},
    {"labor", "labour"},
    {"labors", "labours"},
    {"labored", "laboured"},
    {"laboring", "labouring"},
    {"laborer", "labourer"},
    {"laborers", "labourers"},
    {"neighbor", "neighbour"},
    {"neighbors", "neighbours"},
    {"neighboring", "neighbouring"},
    {"neighborhood", "neighbourhood"},
    {"neighborhoods", "neighbourhoods"},
    {"neighborly", "neighbourly"},
    {"behavior", "behaviour"},
    {"behaviors", "behaviours"},
    {"behavioral", "behavioural"},
    {"misbehavior", "misbehaviour"},
    {"behaviorally", "behaviourally"},
    {"harbor", "harbour"},
    {"harbors", "harbours"},
    {"harbored", "harboured"},
    {"harboring", "harbouring"},
    {"rumor", "rumour"},
    {"rumors", "rumours"},
    {"rumored", "rumoured"},
    {"vapor", "vapour"},
    {"vapors", "vapours"},
    {"vigor", "vigour"},
    {"endeavor", "endeavour"},
    {"endeavors", "endeavours"},
    {"endeavored", "endeavoured"},
    {"endeavoring", "endeavouring"},
    {"savior", "saviour"},
    {"savory", "savoury"},
    {"odor", "odour"},
    {"odors", "odours"},
    {"armor", "armour"},
    {"armored", "armoured"},
    {"glamor", "glamour"},
    {"clamor", "clamour"},
    {"parlor", "parlour"},
    {"tumor", "tumour"},
    {"tumors", "tumours"},
    {"valor", "valour"},
    {"demeanor", "demeanour"},
    {"candor", "candour"},
    {"splendor", "splendour"},
    {"rigor", "rigour"},
    {"ardor", "ardour"},
    {"fervor", "fervour"},
    {"mold", "mould"},
    {"molds", "moulds"},
    {"moldy", "mouldy"},
    {"molded", "moulded"},
    {"molding", "moulding"},
    {"smolder", "smoulder"},
    {"smoldering", "smouldering"},
    {"center", "centre"},
    {"centers", "centres"},
    {"centered", "centred"},
    {"centering", "centring"},
    {"theater", "theatre"},
    {"theaters", "theatres"},
    {"fiber", "fibre"},
    {"fibers", "fibres"},
    {"liter", "litre"},
    {"liters", "litres"},
    {"caliber", "calibre"},
    {"somber", "sombre"},
    {"specter", "spectre"},
    {"saber", "sabre"},
    {"luster", "lustre"},
    {"meager", "meagre"},
    {"kilometer", "kilometre"},
    {"kilometers", "kilometres"},
    {"centimeter", "centimetre"},
    {"centimeters", "centimetres"},
    {"millimeter", "millimetre"},
    {"millimeters", "millimetres"},
    {"maneuver", "manoeuvre"},
    {"maneuvers", "manoeuvres"},
    {"maneuvered", "manoeuvred"},
    {"maneuvering", "manoeuvring"},
    {"defense", "defence"},
    {"defenses", "defences"},
    {"offense", "offence"},
    {"offenses", "offences"},
    {"pretense", "pretence"},
    {"catalog", "catalogue"},
    {"catalogs", "catalogues"},
    {"cataloged", "catalogued"},
    {"analog", "analogue"},
    {"traveled", "travelled"},
    {"traveling", "travelling"},
    {"traveler", "traveller"},
    {"travelers", "travellers"},
    {"canceled", "cancelled"},
    {"canceling", "cancelling"},
    {"labeled", "labelled"},
    {"labeling", "labelling"},
    {"modeled", "modelled"},
    {"modeling", "modelling"},
    {"fueled", "fuelled"},
    {"fueling", "fuelling"},
    {"leveled", "levelled"},
    {"leveling", "levelling"},
    {"signaled", "signalled"},
    {"signaling", "signalling"},
    {"totaled", "totalled"},
    {"totaling", "totalling"},
    {"counselor", "counsellor"},
    {"counselors", "counsellors"},
    {"counseled", "counselled"},
    {"counseling", "counselling"},
    {"channeled", "channelled"},
    {"channeling", "channelling"},
    {"tunneled", "tunnelled"},
    {"funneled", "funnelled"},
    {"quarreled", "quarrelled"},
    {"marveled", "marvelled"},
    {"rivaled", "rivalled"},
    {"equaled", "equalled"},
    {"equaling", "equalling"},
    {"dueling", "duelling"},
    {"grueling", "gruelling"},
    {"woolen", "woollen"},
    {"jewelry", "jewellery"},
    {"marvelous", "marvellous"},
    {"marvelously", "marvellously"},
    {"enrollment", "enrolment"},
    {"enrollments", "enrolments"},
    {"enroll", "enrol"},
    {"enrolls", "enrols"},
    {"fulfill", "fulfil"},
    {"fulfills", "fulfils"},
    {"fulfillment", "fulfilment"},
    {"skillful", "skilful"},
    {"skillfully", "skilfully"},
    {"installment", "instalment"},
    {"installments", "instalments"},
    {"distill", "distil"},
    {"instill", "instil"},
    {"willful", "wilful"},
    {"gray", "grey"},
    {"grays", "greys"},
    {"grayish", "greyish"},
    {"aluminum", "aluminium"},
    {"plow", "plough"},
    {"mustache", "moustache"},
    {"pajamas", "pyjamas"},
    {"cozy", "cosy"},
    {"skeptical", "sceptical"},
    {"skeptic", "sceptic"},
    {"skeptics", "sceptics"},
    {"skepticism", "scepticism"},
    {"judgment", "judgement"},
    {"judgments", "judgements"},
    {"aging", "ageing"},
    {"acknowledgment", "acknowledgement"},
    {"acknowledgments", "acknowledgements"},
    {"yogurt", "yoghurt"},
    {"donut", "doughnut"},
    {"donuts", "doughnuts"},
    {"airplane", "aeroplane"},
    {"airplanes", "aeroplanes"},
    {"estrogen", "oestrogen"},
    {"pediatric", "paediatric"},
    {"anesthesia", "anaesthesia"},
    {"anesthetic", "anaesthetic"},
    {"esthetic", "aesthetic"},
    {"omelet", "omelette"},
    {"sulfur", "sulphur"},
    {"tidbit", "titbit"},
    {"mollusk", "mollusc"},
    {"sizable", "sizeable"},
    {"likable", "likeable"},
    {"livable", "liveable"},
    {"crystallize", "crystallise"},
    {"crystallizes", "crystallises"},
    {"crystallized", "crystallised"},
    {"crystallizing", "crystallising"},
    {"crystallization", "crystallisation"},
};

// Adds one entry for each pairing of a stem with an ending. The stem is the same on both sides, so
// only the ending changes the spelling. emplace() leaves an existing key alone, which means that
// the first entry for a word wins if two sources produce it.
void addFamily(BritishSpelling::Map& map, std::span<const std::string_view> stems,
               std::span<const Pair> endings) {
    for (const std::string_view stem : stems) {
        for (const auto& [american, british] : endings) {
            map.emplace(std::string(stem) + std::string(american),
                        std::string(stem) + std::string(british));
        }
    }
}

BritishSpelling::Map buildMap() {
    BritishSpelling::Map map;
    // The sum counts every pairing and every single word, so it is an upper bound: duplicates
    // could only make the table smaller, and it needn't grow while it is filled.
    map.reserve(std::size(kIzeStems) * std::size(kIzeEndings) +
                std::size(kYzeStems) * std::size(kYzeEndings) + std::size(kWholeWords));
    addFamily(map, kIzeStems, kIzeEndings);
    addFamily(map, kYzeStems, kYzeEndings);
    // Added last, so a word that a family has already produced keeps the family's spelling.
    // Nothing is derived from these entries: a plural or a past tense is converted only if it is
    // listed itself or reached through a prefix. Keys must be in lower case, because convert()
    // lowers each word before looking it up.
    for (const auto& [american, british] : kWholeWords) {
        map.emplace(american, british);
    }
    return map;
}

}  // namespace

const BritishSpelling::Map& BritishSpelling::map() {
    // Built on the first call and kept until the program ends, so the reference stays valid for
    // callers. The language guarantees that a local static is initialised once even if several
    // threads arrive together.
    static const Map built = buildMap();
    return built;
}

const std::optional<platform::text::RegularExpression>& BritishSpelling::wordPattern() {
    static const std::optional<platform::text::RegularExpression> pattern =
        []() -> std::optional<platform::text::RegularExpression> {
        try {
            // Matches runs of ASCII letters, so digits, apostrophes, hyphens and underscores end a
            // word: "color-coded" is visited as "color" and "coded" and becomes "colour-coded".
            // Accented letters end a word too.
            return platform::text::RegularExpression("[A-Za-z]+");
        } catch (const std::invalid_argument&) {
            // The empty result is cached like a pattern would be, so it isn't tried again, and
            // convert() then returns its input unchanged.
            return std::nullopt;
        }
    }();
    return pattern;
}

// Expects a word in lower case, as convert() passes it; with capitals it would find nothing.
// Returns the British form in lower case, or nothing if the word needs no change.
std::optional<std::string> BritishSpelling::lookup(std::string_view word) {
    const Map& table = map();
    // The whole word goes first, so an entry of its own, such as "discolored", takes precedence
    // over a prefix joined to another entry.
    if (const auto found = table.find(word); found != table.end()) {
        return found->second;
    }
    for (const std::string_view prefix : prefixes) {
        // At least four letters must remain after the prefix: with a two-letter prefix, the word
        // needs six or more. The shortest keys, such as "gray" and "mold", have four letters, so
        // shorter remainders couldn't match anyway.
        if (word.size() > prefix.size() + 3 && word.starts_with(prefix)) {
            // The remainder must be a key itself, since only one prefix is taken off. The first
            // prefix in the list that leads to a hit decides, and it is put back as it was.
            if (const auto found = table.find(word.substr(prefix.size())); found != table.end()) {
                return std::string(prefix) + found->second;
            }
        }
    }
    return std::nullopt;
}

std::string BritishSpelling::convert(std::string_view text) {
    // The matches and their ranges refer to `text`, which stays untouched; the edits go into this
    // copy. The views taken of the words below therefore stay valid while the copy is being
    // changed and reallocated.
    std::string converted(text);
    const auto& pattern = wordPattern();
    if (!pattern) {
        return converted;
    }
    // From the last word to the first, so that the ranges of the words still to visit hold.
    for (const auto& match : pattern->matchesFromLast(text)) {
        const std::optional<std::string_view> word = platform::text::textInRange(text, match.range);
        // A range that yields no text is skipped, and the other words are still converted.
        if (!word) {
            continue;
        }
        // The lowered word is a temporary that lives until the end of this statement. That is long
        // enough, because lookup() returns a string of its own and not a view into its argument.
        std::optional<std::string> british = lookup(platform::text::lowercasedASCII(*word));
        if (!british) {
            continue;
        }
        // Three cases: "COLOR" becomes "COLOUR", "Color" becomes "Colour", and everything else
        // takes the table's lower case, so "cOLOR" becomes "colour". Capitals inside a mixed word
        // aren't carried over, as the letters of the two spellings needn't line up. A leading
        // capital goes to the first letter of the new word, even if that is a different one:
        // "Esthetic" becomes "Aesthetic".
        if (word->size() > 1 && platform::text::uppercased(*word) == *word) {
            british = platform::text::uppercased(*british);
        } else if (word->front() >= 'A' && word->front() <= 'Z') {
            *british = platform::text::uppercased(british->substr(0, 1)) + british->substr(1);
        }
        // In "color gray" the second word starts at 6. Replacing "color" first would make the text
        // one letter longer and move "gray" to 7, away from its recorded range; replacing "gray"
        // first leaves the range of "color" at 0 as it was.
        converted.replace(match.range.offset, match.range.length, *british);
    }
    return converted;
}

}  // namespace talvoro::kit
