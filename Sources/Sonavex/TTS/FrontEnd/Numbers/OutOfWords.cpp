/*
 * Fills the English, Spanish and French word tables for pairs of numbers written with a slash.
 * Each table is a set of spans over the constant arrays above it, which last as long as the
 * program, so a copied span stays valid. The header's extern declarations must come first: they
 * give the constexpr tables the external linkage that lets PairWords.cpp take their addresses. The
 * lists are in no sorted order, so a lookup must not assume one, and each inflected form needs its
 * own entry because words count whole.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/OutOfWords.h"

#include <array>

namespace sonavex::Numbers {

namespace out_of_words {
namespace {

// Not "mark" nor "grade", a name and a school year as often ("Mark 9/11", "grade 9/10").
constexpr auto englishMarking =
    std::to_array<std::string_view>({"scored", "scoring", "rated", "rating", "graded", "marked"});
// Articles and object pronouns alike, since both can come between verb and mark: "gave it a 9/10"
// has "it" and then "a".
constexpr auto englishLinking =
    std::to_array<std::string_view>({"a", "an", "of", "it", "them", "this", "me", "him", "her"});
// Kept apart from the words of marking because these verbs take amounts too: "scored 9/10" needs
// no linking word, while "gave 9/10" without one is no mark.
constexpr auto englishGiving = std::to_array<std::string_view>(
    {"give", "gives", "gave", "giving", "given", "award", "awards", "awarded"});
// "Earned 85/100" is a mark because 100 is in englishMarkWholes; "earned 3/4" is not, as 4 is
// missing there.
constexpr auto englishGetting = std::to_array<std::string_view>(
    {"got", "gets", "get", "earned", "earns", "received", "receives", "deserves", "deserved"});
// Out of five or ten stars or points, or a hundred.
constexpr auto englishMarkWholes = std::to_array({5, 10, 100});
// The subject pronouns; English puts its object pronouns after the verb.
constexpr auto englishPronounsBeforeAVerb =
    std::to_array<std::string_view>({"i", "we", "you", "he", "she", "they"});
// Plurals only, as a share is of a group. "People" and "persons" are also in englishServings, so
// the word before the pair decides: "Serves 4/6 people" is a range, "4/6 people agree" a share.
constexpr auto englishPeople = std::to_array<std::string_view>({
    "people",  "persons",   "dentists",  "doctors",     "nurses",   "experts",    "scientists",
    "users",   "customers", "clients",   "patients",    "parents",  "adults",     "children",
    "kids",    "teens",     "teenagers", "women",       "men",      "students",   "teachers",
    "voters",  "workers",   "employees", "respondents", "readers",  "americans",  "britons",
    "players", "fans",      "owners",    "drivers",     "shoppers", "households",
});
// Looked for after the pair. The "of" in englishLinking and englishBeforeANoun stands before it,
// so the three entries do not replace one another.
constexpr auto englishOfAWhole = std::to_array<std::string_view>({"of"});
constexpr auto englishCalendar = std::to_array<std::string_view>(
    {"year", "years", "month", "months", "week", "weeks", "century", "decade"});
// In "a fraction of 1/30" the "of" is stepped over as a linking word to reach "fraction".
constexpr auto englishPartsBefore =
    std::to_array<std::string_view>({"fraction", "proportion", "share", "ratio"});
// Wider than the lone "on" that makes a date in PairWords.cpp: here a word only keeps the pair
// from being a fraction, so "by", "from" and "until" can be listed too.
constexpr auto englishBeforeADay = std::to_array<std::string_view>(
    {"on", "the", "since", "until", "till", "by", "from", "before", "after"});
// A verb must not be added here: "Use 22/7 for pi" is a fraction because "use" is not in the list.
constexpr auto englishBeforeANoun = std::to_array<std::string_view>({
    "the",   "a",   "an",   "this", "that",  "these", "those", "his", "her", "its",
    "their", "our", "my",   "your", "of",    "in",    "on",    "at",  "to",  "for",
    "from",  "by",  "with", "into", "onto",  "over",  "under", "per", "via", "and",
    "or",    "but", "than", "no",   "every", "each",  "some",  "any",
});
// "Yields 4/6" with nothing after it is a range, but "yields 3/4 cup" is not, since "cup" is no
// word of servings.
constexpr auto englishServing = std::to_array<std::string_view>(
    {"serves", "serve", "serving", "feeds", "feed", "feeding", "yields"});
// "As" covers "Serves 4/6 as a starter", where no noun of people follows.
constexpr auto englishServings = std::to_array<std::string_view>(
    {"people", "persons", "guests", "servings", "portions", "diners", "as"});

constexpr auto spanishMarking = std::to_array<std::string_view>({
    "sacó",
    "saqué",
    "sacaste",
    "sacaron",
    "nota",
    "notas",
    "calificación",
    "calificó",
    "puntuación",
    "puntuó",
    "valoración",
    "valoró",
    "obtuvo",
    "obtuve",
});
// The pronouns here stand between verb and mark; the same words in spanishPronounsBeforeAVerb
// stand before the verb.
constexpr auto spanishLinking =
    std::to_array<std::string_view>({"un", "una", "de", "con", "le", "les", "me"});
// Not every form has to be here: «pusieron» is missing, yet «Le pusieron un 8/10» is a mark
// through the pronoun «le» before it.
constexpr auto spanishGiving = std::to_array<std::string_view>(
    {"doy", "di", "dio", "da", "dan", "dieron", "dar", "daría", "pongo", "puse", "puso", "pone"});
constexpr auto spanishGetting = std::to_array<std::string_view>(
    {"recibió", "recibe", "merece", "mereció", "consiguió", "logró"});
// No 20, unlike French: «recibió 8/10» is a mark, «recibió 12/20» is not.
constexpr auto spanishMarkWholes = std::to_array({5, 10, 100});
// The unstressed object pronouns, which stand only before a verb («le puse», «me dieron»); not
// «lo» and «la», articles as often.
constexpr auto spanishPronounsBeforeAVerb =
    std::to_array<std::string_view>({"le", "les", "me", "te", "nos", "os", "se"});
constexpr auto spanishPeople = std::to_array<std::string_view>({
    "personas",    "dentistas",    "médicos",   "enfermeras",  "expertos", "científicos",
    "usuarios",    "clientes",     "pacientes", "padres",      "adultos",  "niños",
    "jóvenes",     "mujeres",      "hombres",   "estudiantes", "alumnos",  "profesores",
    "votantes",    "trabajadores", "empleados", "encuestados", "lectores", "españoles",
    "conductores", "hogares",      "familias",  "aficionados",
});
// «del» is «de» and «el» in one word, so it needs its own entry («3/4 del total»).
constexpr auto spanishOfAWhole = std::to_array<std::string_view>({"de", "del"});
constexpr auto spanishCalendar =
    std::to_array<std::string_view>({"año", "años", "mes", "meses", "semana", "siglo"});
constexpr auto spanishParts = std::to_array<std::string_view>({"partes", "parte"});
constexpr auto spanishPartsBefore =
    std::to_array<std::string_view>({"fracción", "proporción", "cuota"});
constexpr auto spanishBeforeADay =
    std::to_array<std::string_view>({"el", "desde", "hasta", "del", "al"});
// «e» and «u» are the forms «y» and «o» take before a like vowel sound.
constexpr auto spanishBeforeANoun = std::to_array<std::string_view>({
    "el", "la", "los", "las", "un",  "una",  "unos",  "unas",  "lo",    "al",    "del",
    "de", "en", "a",   "con", "por", "para", "sobre", "entre", "desde", "hasta", "y",
    "o",  "e",  "u",   "que", "su",  "sus",  "este",  "esta",  "ese",   "esa",   "cada",
});
constexpr auto spanishServing = std::to_array<std::string_view>({"sirve", "rinde", "rinden"});
// «para» comes before plain fractions as well, so it needs a word of servings after the pair:
// «Para 4/6 personas», not «para 1/4 de taza».
constexpr auto spanishServingFor = std::to_array<std::string_view>({"para"});
constexpr auto spanishServings = std::to_array<std::string_view>(
    {"personas", "comensales", "raciones", "porciones", "invitados", "como"});

// Participles are listed in each agreeing form they need, as «noté», «notée» and «notés».
constexpr auto frenchMarking = std::to_array<std::string_view>({
    "obtenu",
    "obtient",
    "obtenue",
    "eu",
    "note",
    "notes",
    "noté",
    "notée",
    "notés",
    "moyenne",
});
// Single letters such as "d", "l" and "m" are elided words without their apostrophe; they match
// only if the text's words are cut there.
constexpr auto frenchLinking = std::to_array<std::string_view>(
    {"un", "une", "de", "d", "la", "le", "lui", "leur", "l", "y", "me", "m"});
constexpr auto frenchGiving = std::to_array<std::string_view>(
    {"donne", "donné", "donnerais", "donnons", "mets", "mis", "mettrais", "attribue"});
constexpr auto frenchGetting =
    std::to_array<std::string_view>({"reçu", "reçoit", "mérite", "mérité", "décroché"});
// Out of five, ten or twenty, as French marks are, or a hundred.
constexpr auto frenchMarkWholes = std::to_array({5, 10, 20, 100});
// The subject pronouns and the unstressed object pronouns that are no article («lui», «leur»,
// «m'»; not «le», «la», «les»).
constexpr auto frenchPronounsBeforeAVerb =
    std::to_array<std::string_view>({"je", "j", "tu", "il", "elle", "on", "nous", "vous", "ils",
                                     "elles", "lui", "leur", "me", "m", "te", "t", "se", "s"});
constexpr auto frenchPeople = std::to_array<std::string_view>({
    "personnes",    "dentistes", "médecins", "infirmières", "experts",  "scientifiques",
    "utilisateurs", "clients",   "patients", "parents",     "adultes",  "enfants",
    "jeunes",       "femmes",    "hommes",   "étudiants",   "élèves",   "enseignants",
    "électeurs",    "salariés",  "employés", "sondés",      "lecteurs", "français",
    "conducteurs",  "ménages",   "familles", "supporters",
});
constexpr auto frenchOfAWhole = std::to_array<std::string_view>({"de", "des", "du", "d"});
// "an" is the French year here and cannot clash with the English article, as each language has its
// own table.
constexpr auto frenchCalendar =
    std::to_array<std::string_view>({"an", "ans", "année", "années", "mois", "semaine", "siècle"});
constexpr auto frenchPartsBefore = std::to_array<std::string_view>({"fraction", "proportion"});
constexpr auto frenchBeforeADay =
    std::to_array<std::string_view>({"le", "du", "au", "depuis", "jusqu"});
constexpr auto frenchBeforeANoun = std::to_array<std::string_view>({
    "le", "la", "les",   "l",    "un",  "une",  "des",  "du",   "de",    "d",      "au", "aux",
    "à",  "en", "par",   "pour", "sur", "sous", "avec", "dans", "entre", "et",     "ou", "que",
    "qu", "ce", "cette", "ces",  "son", "sa",   "ses",  "leur", "leurs", "chaque",
});
// French has no verb of serving listed, so «Pour 4/6» alone is no range; one of frenchServings
// must follow.
constexpr auto frenchServingFor = std::to_array<std::string_view>({"pour"});
constexpr auto frenchServings =
    std::to_array<std::string_view>({"personnes", "convives", "portions", "invités"});
// Each row is the letters, the name for one, the name for many: "24h/24" finds "h" and so
// «heures».
constexpr auto frenchRateUnits = std::to_array<RateUnit>({
    {"h", "heure", "heures"},
    {"j", "jour", "jours"},
});

}  // namespace
}  // namespace out_of_words

// Initializers must keep the order of the struct's fields. A list left as {} matches nothing,
// which turns its rule off for the language.
constexpr OutOfWords englishOutOfWords{
    .marking = out_of_words::englishMarking,
    .linking = out_of_words::englishLinking,
    .giving = out_of_words::englishGiving,
    .getting = out_of_words::englishGetting,
    .markWholes = out_of_words::englishMarkWholes,
    .pronounsBeforeAVerb = out_of_words::englishPronounsBeforeAVerb,
    .people = out_of_words::englishPeople,
    .ofAWhole = out_of_words::englishOfAWhole,
    .calendar = out_of_words::englishCalendar,
    .parts = {},
    .partsBefore = out_of_words::englishPartsBefore,
    .beforeADay = out_of_words::englishBeforeADay,
    .beforeANoun = out_of_words::englishBeforeANoun,
    .serving = out_of_words::englishServing,
    .servingFor = {},
    .servings = out_of_words::englishServings,
    .rateUnits = {}};

// The one table that fills .parts, and the one with both .serving and .servingFor.
constexpr OutOfWords spanishOutOfWords{
    .marking = out_of_words::spanishMarking,
    .linking = out_of_words::spanishLinking,
    .giving = out_of_words::spanishGiving,
    .getting = out_of_words::spanishGetting,
    .markWholes = out_of_words::spanishMarkWholes,
    .pronounsBeforeAVerb = out_of_words::spanishPronounsBeforeAVerb,
    .people = out_of_words::spanishPeople,
    .ofAWhole = out_of_words::spanishOfAWhole,
    .calendar = out_of_words::spanishCalendar,
    .parts = out_of_words::spanishParts,
    .partsBefore = out_of_words::spanishPartsBefore,
    .beforeADay = out_of_words::spanishBeforeADay,
    .beforeANoun = out_of_words::spanishBeforeANoun,
    .serving = out_of_words::spanishServing,
    .servingFor = out_of_words::spanishServingFor,
    .servings = out_of_words::spanishServings,
    .rateUnits = {}};

// The one table with .rateUnits, so "24h/24" and "7j/7" are rates in French only.
constexpr OutOfWords frenchOutOfWords{
    .marking = out_of_words::frenchMarking,
    .linking = out_of_words::frenchLinking,
    .giving = out_of_words::frenchGiving,
    .getting = out_of_words::frenchGetting,
    .markWholes = out_of_words::frenchMarkWholes,
    .pronounsBeforeAVerb = out_of_words::frenchPronounsBeforeAVerb,
    .people = out_of_words::frenchPeople,
    .ofAWhole = out_of_words::frenchOfAWhole,
    .calendar = out_of_words::frenchCalendar,
    .parts = {},
    .partsBefore = out_of_words::frenchPartsBefore,
    .beforeADay = out_of_words::frenchBeforeADay,
    .beforeANoun = out_of_words::frenchBeforeANoun,
    .serving = {},
    .servingFor = out_of_words::frenchServingFor,
    .servings = out_of_words::frenchServings,
    .rateUnits = out_of_words::frenchRateUnits};

}  // namespace sonavex::Numbers
