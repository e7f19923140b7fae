#pragma once

#include <string_view>

// Which Spanish words after a number make it agree, as data: the frequent feminine nouns, the
// endings that mark a feminine noun with their usual masculine exceptions, the short words
// after which a number is said on its own, and the words after a floor's ordinal that place a
// door on it. Pure functions; any thread.
namespace sonavex::Numbers {

// Whether the word, in lower case, is a feminine noun (or an adjective that agrees as one),
// singular or plural: «mujer», «personas», «canciones», «veces»; not «días» nor «problema».
bool isSpanishFeminineNoun(std::string_view word);

// Whether the word, in lower case, is no noun a number could count: a preposition, a
// conjunction or another short word after which the number stands on its own («3 a 1»,
// «piso 21 del edificio»).
bool endsSpanishCount(std::string_view word);

// Whether the word, in lower case, says where a door stands on a floor of a street address, after
// the floor's ordinal («3.º izquierda», «2.º centro», «1.º exterior»): no noun the ordinal ranks,
// which then keeps its whole form (tercero, not tercer).
bool placesSpanishDoor(std::string_view word);

}  // namespace sonavex::Numbers
