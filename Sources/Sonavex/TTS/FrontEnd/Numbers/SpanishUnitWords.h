#pragma once

#include "Sonavex/TTS/FrontEnd/Numbers/RomanceNumberWords.h"

// What Spanish names after a number, as data: the units whose symbols it reads («250 g»:
// doscientos cincuenta gramos, «1 t»: una tonelada), with their gender, and the scales of money
// («3 M€»: tres millones de euros, «$2bn»: dos mil millones de dólares). Any thread.
namespace sonavex::Numbers {

const RomanceUnitWords& spanishUnitWords();

}  // namespace sonavex::Numbers
