#pragma once

#include "Sonavex/TTS/FrontEnd/Numbers/RomanceNumberSpeller.h"

// French numbers in words. A whole number ending in one agrees with a feminine noun after it
// on its line («vingt et une filles»), and with a unit whose symbol it names (FrenchUnitWords:
// «21h» : vingt et une heures, «1 h du matin» : une heure du matin, «250 g» : deux cent cinquante
// grammes, «120 m²» : cent vingt mètres carrés); a scale's letters or word are read before the
// currency («3 M€» : trois millions d'euros, «500 k€» : cinq cent mille euros, «5 millions €»,
// «€5 millions» : cinq millions d'euros). Percentages, money
// with its gender and the cents said alone («trois euros vingt»), signs («moins», «plus»), degrees,
// fractions («un et demi», «trois quarts»), ordinals («1er»: premier, «1re»: première, «21e»: vingt
// et unième), clock times («neuf heures», «quatorze heures trente», «17 h 30» : dix-sept heures
// trente), dates («le six mai deux mille vingt-quatre», «le premier mai»), ranges («cinq à dix»),
// telephone numbers in pairs («zéro un, vingt-trois») and a service number as one number
// («le cent douze»), a code the scanner found digit by digit («zéro zéro sept», «en '09» zéro
// neuf; a day before its month is none), versions («version un point deux point trois»),
// network addresses («dix point un point un point deux cinq quatre») and powers («x au carré»).
// Roman numerals: a monarch's number as its cardinal, whatever ending is written after it, the
// first as «premier» («Louis XIV», «Louis XIVe»: quatorze, «François Ier»: premier); with an
// ordinal ending or before a noun it ranks, the ordinal («le XVIe arrondissement»: seizième, «la
// Ve République»: cinquième). Pure; any thread.
namespace sonavex::Numbers {

class FrenchNumberSpeller final : public RomanceNumberSpeller {
  public:
    FrenchNumberSpeller();

  protected:
    void appendCardinal(std::string& words, std::int64_t value, Agreement agreement) const override;
    bool wordsAgree(std::int64_t value) const override;
    Agreement agreementAfter(std::string_view text, std::size_t end) const override;
    std::optional<std::string> ordinal(std::int64_t value, std::string_view suffix,
                                       std::string_view text, std::size_t end) const override;
    std::string regnalNumber(std::int64_t value, bool feminine) const override;
    std::string rankingOrdinal(std::int64_t value, Agreement agreement) const override;
    std::string clockTime(const ClockTime& time) const override;
    std::string date(const Date& date, std::string_view text, std::size_t start) const override;
    std::string dayBeforeMonthName(int day) const override;
    std::string telephoneGroup(std::string_view digits) const override;
};

// The one French speller.
const FrenchNumberSpeller& frenchNumberSpeller();

}  // namespace sonavex::Numbers
