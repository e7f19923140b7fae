/*
 * Tells whether a French word is a feminine noun from data alone, with no grammar or context. Two
 * lists of whole words and a list of endings feed one NounGenderTable, and isFrenchFeminineNoun
 * asks it about the word as written and about the word without its plural letter. Words are kept
 * here in the singular and in lower case, so a new noun needs one entry, and the word asked about
 * must be in lower case too.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNounGenders.h"

#include <array>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NounGenders.h"

namespace sonavex::Numbers {

namespace french_genders {
namespace {

// Feminine nouns that no feminine ending marks.
constexpr auto feminineNouns = std::to_array<std::string_view>({
    "fille",
    "femme",
    "personne",
    "heure",
    "minute",
    "seconde",
    "semaine",
    "année",
    "journée",
    "soirée",
    "nuit",
    "fois",
    "page",
    "voiture",
    "maison",
    "ville",
    "chose",
    "place",
    "porte",
    "table",
    "chambre",
    "classe",
    "étoile",
    "pomme",
    "langue",
    "lettre",
    "ligne",
    "photo",
    "idée",
    "famille",
    "mère",
    "sœur",
    "fleur",
    "main",
    "tête",
    "école",
    "rue",
    "route",
    "bouteille",
    "boîte",
    "part",
    "partie",
    "pièce",
    "carte",
    "équipe",
    "raison",
    "saison",
    "leçon",
    "chanson",
    "image",
    "île",
    "mer",
    "terre",
    "eau",
    "clé",
    "vie",
    "histoire",
    "victoire",
    "étape",
    "fin",
    "loi",
    "voix",
    "croix",
    "région",
    "entreprise",
    "question",
    "réponse",
    "règle",
    "vache",
    "poule",
    "chaise",
    "fenêtre",
    "tonne",
    "douzaine",
    "centaine",
    "dizaine",
    "fraise",
    "banane",
    "orange",
    // Recipe measures and what a recipe counts.
    "tasse",
    "gousse",
    "tranche",
    "botte",
    "branche",
    "goutte",
    "louche",
    "dose",
    "boule",
    "brique",
    "feuille",
    "noix",
    "pâte",
    "carotte",
    "tomate",
    "échalote",
    "aubergine",
    "amande",
    "olive",
    "côte",
    "poire",
    "figue",
    "crêpe",
});

// Masculine nouns with a feminine ending.
constexpr auto masculineNouns = std::to_array<std::string_view>({
    "été",
    "côté",
    "comité",
    "traité",
    "pâté",
    "député",
    "silence",
    "bastion",
    "murmure",
    "mercure",
    "augure",
    // In "-ère".
    "père",
    "frère",
    "confrère",
    "compère",
    "mystère",
    "caractère",
    "ministère",
    "monastère",
    "presbytère",
    "magistère",
    "baptistère",
    "cimetière",
    "derrière",
    "arrière",
    "critère",
    "repère",
    "cratère",
    "ulcère",
    "hémisphère",
    "planisphère",
    "réverbère",
    "belvédère",
    "gruyère",
    "adultère",
    "cerbère",
    "trouvère",
    "mammifère",
    "conifère",
    "somnifère",
    "calorifère",
    "hélicoptère",
    "coléoptère",
    "lépidoptère",
    "diptère",
    // In "-ée".
    "musée",
    "lycée",
    "trophée",
    "mausolée",
    "apogée",
    "périgée",
    "athée",
    "pygmée",
    "scarabée",
    "camée",
    "caducée",
    "coryphée",
    "hyménée",
    "gynécée",
    "colisée",
    "empyrée",
    "prytanée",
});

// An ending stands for a whole family of nouns, so «station» needs no entry of its own. Each one
// added here also takes in masculine words, which then belong in masculineNouns, as «été» does for
// "té" and «musée» for "ée".
constexpr auto feminineEndings = std::to_array<std::string_view>({
    "tion",
    "sion",
    "té",
    "ette",
    "ure",
    "ance",
    "ence",
    "euse",
    "ère",
    "ée",
});

// The singular forms a word may have: itself, and without a plural "s" or "x"; an empty view for
// an ending it lacks.
std::array<std::string_view, 2> singularsOf(std::string_view word) {
    // Both forms are needed because a final "s" or "x" may belong to the singular: «fois» is
    // listed as it stands, while «filles» is found only as «fille» and «eaux» as «eau». Either
    // letter is one byte in UTF-8, so the cut can't split an accented letter.
    const bool plural = word.ends_with('s') || word.ends_with('x');
    // The views point into the caller's word and hold only as long as it does.
    return {word, plural ? word.substr(0, word.size() - 1) : std::string_view()};
}

}  // namespace
}  // namespace french_genders

bool isFrenchFeminineNoun(std::string_view word) {
    using namespace french_genders;
    // Built on the first call and shared by the later ones; the language makes that first
    // construction happen once even when threads race to it.
    static const NounGenderTable table(feminineNouns, masculineNouns, feminineEndings);
    return table.isFeminine(singularsOf(word));
}

}  // namespace sonavex::Numbers
