/*
 * Holds the words that show a letter after a number to be a scale and not a unit, as constant
 * tables for English, Spanish and French, and hands out each language's set as one ScaleNouns. A
 * set is made of spans over that language's arrays, with nothing copied. The arrays and the sets
 * have static storage, so the references returned stay valid until the program ends and no caller
 * frees them. Nothing here matches text: the tables are plain data.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/ScaleNouns.h"

#include <array>

namespace sonavex::Numbers {

namespace scale_nouns {
namespace {

// A word added here changes how the letter before it is read: "wide", which also follows a length,
// would let "2m wide" be two million. The entries are plurals or words that serve as one
// ("people", "sheep", "yen"), since thousands and millions take no singular. The array's size
// comes from the list, so no count has to change with it.
constexpr auto englishNouns = std::to_array<std::string_view>({
    // People.
    "people",
    "persons",
    "residents",
    "inhabitants",
    "citizens",
    "adults",
    "children",
    "kids",
    "women",
    "men",
    "users",
    "customers",
    "clients",
    "subscribers",
    "followers",
    "viewers",
    "visitors",
    "listeners",
    "readers",
    "fans",
    "members",
    "voters",
    "workers",
    "employees",
    "students",
    "pupils",
    "patients",
    "passengers",
    "tourists",
    "travellers",
    "travelers",
    "refugees",
    "migrants",
    "immigrants",
    "troops",
    "soldiers",
    "households",
    "families",
    "homes",
    "players",
    "gamers",
    "drivers",
    "shareholders",
    "taxpayers",
    "pensioners",
    "consumers",
    "buyers",
    "donors",
    "supporters",
    // What is counted of them or for them.
    "jobs",
    "votes",
    "signatures",
    "cases",
    "deaths",
    "infections",
    "vaccinations",
    "doses",
    "tests",
    "claims",
    "applications",
    "accounts",
    "downloads",
    "views",
    "streams",
    "plays",
    "clicks",
    "likes",
    "hits",
    "visits",
    "installs",
    "subscriptions",
    "tickets",
    "orders",
    "transactions",
    "messages",
    "emails",
    "calls",
    "posts",
    "searches",
    "requests",
    // Things made, sold or held.
    "copies",
    "units",
    "sales",
    "devices",
    "phones",
    "vehicles",
    "cars",
    "houses",
    "books",
    "items",
    "products",
    "shares",
    "records",
    "songs",
    "trees",
    "animals",
    "birds",
    "sheep",
    "cattle",
    "barrels",
    "tonnes",
    "tons",
    "steps",
    "words",
    "acres",
    "hectares",
    "dollars",
    "euros",
    "pounds",
    "yen",
    "yuan",
});

// Kept apart from the nouns because they prove nothing alone: "2m more" and "5m total" may well be
// metres. In "3m active users" it is still "users" that decides.
constexpr auto englishQualifiers = std::to_array<std::string_view>({
    "more",   "fewer",   "less",      "new",    "extra",  "additional", "other",
    "active", "monthly", "daily",     "weekly", "unique", "registered", "paying",
    "paid",   "total",   "potential", "young",  "older",  "eligible",   "unemployed",
});

// A noun with several senses may stand here as long as none is measured in metres or kilos:
// «acciones» are shares or actions, and either way they are counted.
constexpr auto spanishNouns = std::to_array<std::string_view>({
    "personas",        "habitantes",     "ciudadanos",   "adultos",        "niños",
    "mujeres",         "hombres",        "usuarios",     "clientes",       "suscriptores",
    "seguidores",      "espectadores",   "visitantes",   "oyentes",        "lectores",
    "aficionados",     "miembros",       "socios",       "votantes",       "electores",
    "trabajadores",    "empleados",      "estudiantes",  "alumnos",        "pacientes",
    "pasajeros",       "turistas",       "viajeros",     "refugiados",     "migrantes",
    "inmigrantes",     "soldados",       "hogares",      "familias",       "viviendas",
    "jugadores",       "conductores",    "accionistas",  "contribuyentes", "pensionistas",
    "consumidores",    "compradores",    "donantes",     "empleos",        "votos",
    "firmas",          "casos",          "muertes",      "contagios",      "vacunas",
    "dosis",           "pruebas",        "solicitudes",  "cuentas",        "descargas",
    "visualizaciones", "reproducciones", "visitas",      "clics",          "entradas",
    "pedidos",         "mensajes",       "llamadas",     "copias",         "ejemplares",
    "unidades",        "ventas",         "dispositivos", "teléfonos",      "vehículos",
    "coches",          "libros",         "productos",    "acciones",       "árboles",
    "animales",        "barriles",       "toneladas",    "hectáreas",      "euros",
    "dólares",         "pesos",
});

// Both genders are needed, as the adjective agrees with its noun: «nuevos usuarios», «nuevas
// cuentas».
constexpr auto spanishQualifiers = std::to_array<std::string_view>({"nuevos", "nuevas"});

// Spanish puts «de» between millions and their noun, «3 M de euros» like «tres millones de euros».
// Without this entry the word found after the letter would be «de», which is no noun of the table.
constexpr auto spanishJoiningWords = std::to_array<std::string_view>({"de"});

// The table holds written forms, not stems, so «utilisateurs» and «utilisatrices» each need an
// entry of their own.
constexpr auto frenchNouns = std::to_array<std::string_view>({
    "personnes",    "habitants",     "citoyens",        "adultes",       "enfants",
    "femmes",       "hommes",        "utilisateurs",    "utilisatrices", "clients",
    "abonnés",      "spectateurs",   "téléspectateurs", "visiteurs",     "auditeurs",
    "lecteurs",     "fans",          "membres",         "adhérents",     "électeurs",
    "travailleurs", "salariés",      "employés",        "étudiants",     "élèves",
    "patients",     "passagers",     "voyageurs",       "touristes",     "réfugiés",
    "migrants",     "soldats",       "foyers",          "ménages",       "familles",
    "logements",    "joueurs",       "conducteurs",     "actionnaires",  "contribuables",
    "retraités",    "consommateurs", "acheteurs",       "donateurs",     "emplois",
    "voix",         "votes",         "signatures",      "cas",           "morts",
    "décès",        "infections",    "vaccins",         "doses",         "tests",
    "demandes",     "comptes",       "téléchargements", "vues",          "écoutes",
    "visites",      "clics",         "billets",         "commandes",     "messages",
    "appels",       "exemplaires",   "copies",          "unités",        "ventes",
    "appareils",    "téléphones",    "véhicules",       "voitures",      "livres",
    "produits",     "actions",       "arbres",          "animaux",       "barils",
    "tonnes",       "hectares",      "euros",           "dollars",
});

// «nouvel» has no place here: it is singular and cannot follow a count of thousands or millions.
constexpr auto frenchQualifiers = std::to_array<std::string_view>({"nouveaux", "nouvelles"});

// «d» is «de» elided before a vowel or a mute h, so the two cover «2 M de clients» and «2 M
// d'euros».
constexpr auto frenchJoiningWords = std::to_array<std::string_view>({"de", "d"});

}  // namespace
}  // namespace scale_nouns

const ScaleNouns& englishScaleNouns() {
    using namespace scale_nouns;
    // Built on the first call, once even if several threads make it together. English puts no word
    // between the count and its noun, so joiningWords is an empty span: there is none to step
    // over.
    static const ScaleNouns nouns{
        .nouns = englishNouns, .joiningWords = {}, .qualifiers = englishQualifiers};
    return nouns;
}

const ScaleNouns& spanishScaleNouns() {
    using namespace scale_nouns;
    // Designated initialisers must keep the order in which ScaleNouns declares its members. The
    // spans only point at the arrays, so a temporary array given here would leave them dangling.
    static const ScaleNouns nouns{.nouns = spanishNouns,
                                  .joiningWords = spanishJoiningWords,
                                  .qualifiers = spanishQualifiers};
    return nouns;
}

const ScaleNouns& frenchScaleNouns() {
    using namespace scale_nouns;
    // One phrase can draw on all three lists: in «2 M de nouveaux abonnés», «de» joins, «nouveaux»
    // qualifies and «abonnés» is the noun.
    static const ScaleNouns nouns{
        .nouns = frenchNouns, .joiningWords = frenchJoiningWords, .qualifiers = frenchQualifiers};
    return nouns;
}

}  // namespace sonavex::Numbers
