#pragma once

#include "Sonavex/TTS/FrontEnd/Numbers/RomanceNumberWords.h"

// What French names after a number, as data: the units whose symbols it reads («250 g» : deux
// cent cinquante grammes, «21 h» : vingt et une heures, «64 Go» : soixante-quatre gigaoctets),
// with their gender, and the scales of money («3 M€» : trois millions d'euros, «2 Md€» : deux
// milliards d'euros). Any thread.
namespace sonavex::Numbers {

const RomanceUnitWords& frenchUnitWords();

}  // namespace sonavex::Numbers
