#pragma once

#include "Sonavex/TTS/FrontEnd/Numbers/RomanceNumberSpeller.h"

// Spanish numbers in words. A whole number agrees with the word after it on its line: before a
// masculine noun with "un" («veintiún años»), before a feminine one with "una" and feminine
// hundreds («doscientas personas»), and said on its own («uno», «veintiuno», «mil uno») where no
// noun follows: alone, at the end of its line or sentence, before punctuation, a digit, a
// symbol, a single capital letter or a word that counts nothing («3 a 1»: tres a uno). After «la»
// or «las» it is feminine, the hour or the noun they name («a la 1»: a la una, «las 21
// llegaron»: las veintiuna). A unit's symbol is named, the number agreeing with it («250 g»:
// doscientos cincuenta gramos, «21 km»: veintiún kilómetros, «1 h»: una hora; SpanishUnitWords),
// and the letters or the word of a scale before the currency («3 M€», «€3 millones»: tres
// millones de euros; «$ 10 mil»: diez mil dólares). Percentages,
// money with its gender and minor unit («tres euros con veinte céntimos»), signs («menos», «más»),
// degrees, fractions («uno y medio», «media taza», «tres cuartos»), ordinal indicators («1º»:
// primero, «2ª»: segunda; cut short before a masculine noun, «3.º piso»: tercer piso, but «3.º
// izquierda»: tercero izquierda) and an ordinal's own last letters («2do»: segundo, «3ra»:
// tercera, «3er»: tercer, «2dos»: segundos), clock times («diez y media»), dates («seis de mayo de
// dos mil veinticuatro»), ranges («cinco a diez»), telephone numbers digit by digit in their groups
// («seis uno dos, tres cuatro cinco, seis siete ocho»; a service number «uno uno dos»; a word
// spelt on the dial as the word, DialWords.h), a
// code the scanner found digit by digit («cero cero siete», «en el '09» cero nueve; a day before
// «de» and its month is none), versions («versión uno punto dos punto tres»), network addresses
// («diez punto uno punto uno punto dos cinco cuatro») and powers («x al cuadrado»). Roman numerals:
// a monarch's number as its ordinal to ten, then its cardinal («Felipe VI»: sexto, «Alfonso XIII»:
// trece); before a noun it ranks, the ordinal agreeing with it («la II Guerra Mundial»: segunda,
// «el III Congreso»: tercer); after a numbering word or «siglo», the cardinal («tipo II»: dos).
// Pure; any thread.
namespace sonavex::Numbers {

class SpanishNumberSpeller final : public RomanceNumberSpeller {
  public:
    SpanishNumberSpeller();

  protected:
    void appendCardinal(std::string& words, std::int64_t value, Agreement agreement) const override;
    bool wordsAgree(std::int64_t value) const override;
    Agreement agreementAfter(std::string_view text, std::size_t end) const override;
    Agreement agreementBefore(std::string_view text, std::size_t start) const override;
    std::optional<std::string> ordinal(std::int64_t value, std::string_view suffix,
                                       std::string_view text, std::size_t end) const override;
    std::string regnalNumber(std::int64_t value, bool feminine) const override;
    std::string rankingOrdinal(std::int64_t value, Agreement agreement) const override;
    std::string clockTime(const ClockTime& time) const override;
    std::string date(const Date& date, std::string_view text, std::size_t start) const override;
    std::string dayBeforeMonthName(int day) const override;
    std::string telephoneGroup(std::string_view digits) const override;
};

// The one Spanish speller.
const SpanishNumberSpeller& spanishNumberSpeller();

}  // namespace sonavex::Numbers
