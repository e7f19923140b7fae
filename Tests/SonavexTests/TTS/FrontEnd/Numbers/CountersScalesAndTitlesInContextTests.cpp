// Numbers whose reading the words around them decide, in every language that has each class:
// a Japanese day counted rather than named (1日3回 いちにち, 3月1日 ついたち), the letters of a
// scale before what they count ("1.2m people", "1.8m tall"), the Mandarin two before points,
// rooms, episodes and spoonfuls (两分, 两室一厅), Roman numerals that rank the noun after them or
// number a title («la Ve République», «la II Guerra Mundial», "Super Bowl LVIII") and a monarch's
// "I" told from the pronoun, a Spanish ordinal cut short only before the noun it ranks, and
// readings that never look back across a line break. A numeral glued to a digit reads once as it
// reads twice.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

// The tests of this folder are compiled in one batch: the helpers live in a namespace of their own.
namespace counters_scales_and_titles_tests {
namespace {

using sonavex::Numbers::NumberSpeller;
using sonavex::Numbers::readNumbers;

using number_reading_expectations::expectRead;

TEST(CountersScalesAndTitlesInContextTests, JapaneseCountsOneDayWhereTheWordsAroundCountIt) {
    expectRead(sonavex::Numbers::japaneseNumberSpeller(),
               {
                   // A count of what the day holds after it, right after 日 or after に.
                   {"1日3回食後に服用", " いちにち さんかい食後に服用"},
                   {"1日1回", " いちにち いっかい"},
                   {"1日2食", " いちにち に食"},
                   {"1日に1万歩", " いちにちに いちまんぽ"},
                   {"1日8時間働く", " いちにち はちじかん働く"},
                   {"1日30分の運動", " いちにち さんじゅっぷんの運動"},
                   {"1日2リットル", " いちにち にリットル"},
                   {"1日1.5リットル", " いちにち いちてんごリットル"},
                   {"1日5km走る", " いちにち ごキロメートル走る"},
                   // A word after 日 that says what the span is; 中 reads じゅう after it.
                   {"1日あたり2000円", " いちにちあたり にせんえん"},
                   {"1日当たりの量", " いちにち当たりの量"},
                   {"1日中雨でした", " いちにちじゅう雨でした"},
                   {"1日おきに通う", " いちにちおきに通う"},
                   {"1日以内に返信", " いちにち以内に返信"},
                   {"1日平均5000歩", " いちにち平均 ごせんぽ"},
                   {"1日前に予約", " いちにち前に予約"},
                   {"1日程度", " いちにち程度"},
                   {"1日だけ休む", " いちにちだけ休む"},
                   {"1日しかない", " いちにちしかない"},
                   {"1日ぶりに晴れた", " いちにちぶりに晴れた"},
                   {"1日早く着いた", " いちにち早く着いた"},
                   {"1日ごとに", " いちにちごとに"},
                   // A particle and a word after it: done in the day, hurried or missed by it,
                   // or a count it holds.
                   {"1日でできる", " いちにちでできる"},
                   {"1日で読める本", " いちにちで読める本"},
                   {"1日で完成した", " いちにちで完成した"},
                   {"1日で3キロ痩せた", " いちにちで さんキロ痩せた"},
                   {"1日も早く", " いちにちも早く"},
                   {"1日も休まず", " いちにちも休まず"},
                   {"1日でも長く", " いちにちでも長く"},
                   // A word before the number that measures a span or adds one.
                   {"約1日かかる", "約 いちにちかかる"},
                   {"丸1日寝ていた", "丸 いちにち寝ていた"},
                   {"あと1日", "あと いちにち"},
                   {"もう1日待つ", "もう いちにち待つ"},
                   // A blank beside the one parts nothing.
                   {"約 1 日", "約  いちにち"},
                   // The spans that were read so already.
                   {"1日間", " いちにちかん"},
                   {"1日目", " いちにちめ"},
                   {"1日分", " いちにちぶん"},
                   // The first of a month: after the month, before a date's words or a time of
                   // day, or with nothing after it that counts.
                   {"1日", " ついたち"},
                   {"3月1日", " さんがつ ついたち"},
                   {"3月1日3回", " さんがつ ついたち さんかい"},
                   {"毎月1日", "毎月 ついたち"},
                   {"1日から15日まで", " ついたちから じゅうごにちまで"},
                   {"1日に会いましょう", " ついたちに会いましょう"},
                   {"1日10時から", " ついたち じゅうじから"},
                   {"1日10:00から", " ついたち じゅうじから"},
                   {"1日2日は休み", " ついたち ふつかは休み"},
                   {"1日、2回", " ついたち、 にかい"},
                   {"1日の朝", " ついたちの朝"},
                   {"1日で締め切ります", " ついたちで締め切ります"},
                   {"1日も営業します", " ついたちも営業します"},
                   {"毎月1日だけ", "毎月 ついたちだけ"},
                   {"3 月 1 日でできる", " さんがつ  ついたちでできる"},
                   // Every other day reads alike as a date and as a count.
                   {"2日あたり", " ふつかあたり"},
                   {"11日3回", " じゅういちにち さんかい"},
                   {"1.5日", " いちてんごにち"},
               });
}

TEST(CountersScalesAndTitlesInContextTests, MandarinSaysLiangBeforePointsRoomsEpisodesAndSpoons) {
    expectRead(sonavex::Numbers::mandarinNumberSpeller(),
               {
                   // Points won and money.
                   {"只得了2分", "只得了两分"},
                   {"他投进了2分球", "他投进了两分球"},
                   {"2分钱", "两分钱"},
                   {"差2分", "差两分"},
                   // A flat's rooms.
                   {"2室1厅", "两室一厅"},
                   {"1室2厅", "一室两厅"},
                   {"2室2厅1卫", "两室两厅一卫"},
                   {"2居室", "两居室"},
                   // Episodes and spoonfuls.
                   {"这部剧共2集", "这部剧共两集"},
                   {"加2勺糖", "加两勺糖"},
                   // 二 where the number ranks or names, and in a time's minutes after its hour,
                   // which keep their zero.
                   {"第2集", "第二集"},
                   {"3点2分", "三点二分"},
                   {"2点2分", "两点二分"},
                   {"10点02分", "十点零二分"},
                   {"2点05分", "两点零五分"},
                   {"10点00分", "十点零分"},
                   {"2分钟", "两分钟"},
                   {"2号", "二号"},
                   {"2分之1", "二分之一"},
                   {"12分", "十二分"},
                   {"2.5分", "二点五分"},
               });
}

TEST(CountersScalesAndTitlesInContextTests, EnglishReadsAScaleLetterBeforeWhatItCounts) {
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   {"Nearly 1.2m people", "Nearly one point two million people"},
                   {"2.1m residents", "two point one million residents"},
                   {"3m units", "three million units"},
                   {"1.2M people", "one point two million people"},
                   {"10k users", "ten thousand users"},
                   {"50k followers", "fifty thousand followers"},
                   {"100K subscribers", "one hundred thousand subscribers"},
                   {"1.5B users", "one point five billion users"},
                   {"2.5bn people", "two point five billion people"},
                   {"20k jobs", "twenty thousand jobs"},
                   {"5m barrels", "five million barrels"},
                   {"300k copies", "three hundred thousand copies"},
                   {"10k steps a day", "ten thousand steps a day"},
                   {"3 m people", "three million people"},
                   {"1-2m people", "one to two million people"},
                   // A word that says more of the count may stand before the noun.
                   {"3m more people", "three million more people"},
                   {"2m new users", "two million new users"},
                   // A length where no counted noun follows on the letters' line.
                   {"1.8m tall", "one point eight meters tall"},
                   {"a 2m wall", "a two meter wall"},
                   {"5m away", "five meters away"},
                   {"a 100m sprint", "a one hundred meter sprint"},
                   {"5m long", "five meters long"},
                   {"2m of rope", "two meters of rope"},
                   {"2m square feet", "two meters square feet"},
                   {"3m\npeople", "three meters\npeople"},
                   {"a 10k race", "a ten k race"},
                   {"a 5k run", "a five k run"},
               });
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {
                   {"Nearly 1.2m people", "Nearly  one  point  two  million  people"},
                   {"2.1m residents and a 2m wall",
                    " two  point  one  million  residents and a  two  meter wall"},
               });
}

TEST(CountersScalesAndTitlesInContextTests, SpanishAndFrenchReadAScaleLetterBeforeWhatItCounts) {
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   {"2,5 M de personas", "dos coma cinco millones de personas"},
                   {"1,2 M de usuarios", "uno coma dos millones de usuarios"},
                   {"3 M de nuevos usuarios", "tres millones de nuevos usuarios"},
                   {"10k seguidores", "diez mil seguidores"},
                   {"5 m de altura", "cinco metros de altura"},
                   {"2 m de largo", "dos metros de largo"},
               });
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {
                   {"1,2 M d'habitants", "un virgule deux million d'habitants"},
                   {"3 M de personnes", "trois millions de personnes"},
                   {"10k abonnés", "dix mille abonnés"},
                   {"2 m de haut", "deux mètres de haut"},
                   {"5 m de long", "cinq mètres de long"},
               });
}

TEST(CountersScalesAndTitlesInContextTests, EnglishReadsTitlesAndAMonarchsIWherePronounsCannotBe) {
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   // A title numbered past thirty-nine takes "L".
                   {"Super Bowl LVIII", "Super Bowl fifty eight"},
                   {"Super Bowl XL", "Super Bowl forty"},
                   {"Super Bowl LX halftime", "Super Bowl sixty halftime"},
                   {"WrestleMania XL", "WrestleMania forty"},
                   // "L" and "XL" anywhere else stay as written.
                   {"a salad bowl L", "a salad bowl L"},
                   {"size XL", "size XL"},
                   {"XL shirts", "XL shirts"},
                   {"Chapter XL", "Chapter forty"},
                   {"Type L connector", "Type L connector"},
                   {"Henry L", "Henry L"},
                   // A monarch's "I" where an office before the name, or what follows the "I",
                   // rules the pronoun out.
                   {"Queen Elizabeth I never married", "Queen Elizabeth the first never married"},
                   {"Pope Gregory I", "Pope Gregory the first"},
                   {"King John I", "King John the first"},
                   {"Tsar Peter I founded it", "Tsar Peter the first founded it"},
                   {"Henry I of England", "Henry the first of England"},
                   {"Henry I's reign", "Henry the first's reign"},
                   {"Henry I and Henry II", "Henry the first and Henry the second"},
                   {"Henry I is buried here", "Henry the first is buried here"},
                   {"Henry I, king", "Henry the first, king"},
                   {"Elizabeth I\nnever married", "Elizabeth the first\nnever married"},
                   // The pronoun may follow any name: where nothing rules it out, "I" stays.
                   {"Elizabeth I never married", "Elizabeth I never married"},
                   {"When Elizabeth I met", "When Elizabeth I met"},
                   {"Thanks Mary I will come", "Thanks Mary I will come"},
                   {"Mary I think so", "Mary I think so"},
                   {"Peter I'm late", "Peter I'm late"},
                   {"Peter I'll call", "Peter I'll call"},
               });
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {
                   {"Super Bowl LVIII", "Super Bowl  fifty-eight "},
                   {"Henry I of England", "Henry  the first  of England"},
               });
}

TEST(CountersScalesAndTitlesInContextTests, EnglishReadsAMonarchsIBeforeADeedInThePast) {
    expectRead(
        sonavex::Numbers::englishNumberSpeller(),
        {
            {"Peter I founded the city", "Peter the first founded the city"},
            {"Victor Emmanuel I was crowned king", "Victor Emmanuel the first was crowned king"},
            {"Elizabeth I reigned for decades", "Elizabeth the first reigned for decades"},
            {"Henry I died in Normandy", "Henry the first died in Normandy"},
            {"Mary I married Philip", "Mary the first married Philip"},
            {"Charles I built a palace", "Charles the first built a palace"},
            {"William I ruled England", "William the first ruled England"},
            {"Napoleon I became emperor", "Napoleon the first became emperor"},
            {"John I signed the charter", "John the first signed the charter"},
            {"Edward I conquered Wales", "Edward the first conquered Wales"},
            {"Alexander I issued a decree", "Alexander the first issued a decree"},
            {"Ferdinand I was deposed", "Ferdinand the first was deposed"},
            {"Louis I fled to the south", "Louis the first fled to the south"},
            {"Frederick I drowned crossing a river",
             "Frederick the first drowned crossing a river"},
            {"Leo I met Attila", "Leo I met Attila"},
            {"Otto I defeated the Magyars", "Otto the first defeated the Magyars"},
            {"Rudolf I took Vienna", "Rudolf the first took Vienna"},
            {"Pedro I declared independence", "Pedro the first declared independence"},
            // A comma parts the name from the pronoun, or the verb is one a speaker says
            // of himself, or what follows is no deed in the past.
            {"Mary, I will", "Mary, I will"},
            {"Mary, I married him", "Mary, I married him"},
            {"Thanks Mary I think so", "Thanks Mary I think so"},
            {"Mary I said no", "Mary I said no"},
            {"John I thought so", "John I thought so"},
            {"Peter I know", "Peter I know"},
            {"Thanks Peter I loved it", "Thanks Peter I loved it"},
            {"Anne I wondered where you were", "Anne I wondered where you were"},
            {"George I asked you twice", "George I asked you twice"},
            {"Mary I was tired", "Mary I was tired"},
            {"Peter I need help", "Peter I need help"},
            {"James I used to live here", "James I used to live here"},
            {"Elizabeth I never married", "Elizabeth I never married"},
            {"Richard I sacred", "Richard I sacred"},
            {"When I met Elizabeth I felt young", "When I met Elizabeth I felt young"},
        });
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {
                   {"Peter I founded the city", "Peter  the first  founded the city"},
                   {"Mary I said no", "Mary I said no"},
               });
}

TEST(CountersScalesAndTitlesInContextTests, EnglishReadsAnIAfterANumberingWordInLowerCase) {
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   {"type I diabetes", "type one diabetes"},
                   {"Type I diabetes", "Type one diabetes"},
                   {"phase I trials", "phase one trials"},
                   {"a phase I clinical study", "a phase one clinical study"},
                   {"stage I cancer", "stage one cancer"},
                   {"patients with type I, and", "patients with type one, and"},
                   {"phase I and phase II", "phase one and phase two"},
                   {"the end of phase I", "the end of phase one"},
                   {"class I of the list", "class one of the list"},
                   {"a grade I tumor", "a grade one tumor"},
                   // A point after it ends the sentence, where no initial follows a numbering
                   // word.
                   {"It ends with phase I.", "It ends with phase one."},
                   {"John V. Smith", "John V. Smith"},
                   // The pronoun after a numbering word in lower case.
                   {"the part I played", "the part I played"},
                   {"the type I want", "the type I want"},
                   {"the level I reached", "the level I reached"},
                   {"the book I read", "the book I read"},
                   {"the group I joined", "the group I joined"},
                   {"the scene I saw", "the scene I saw"},
                   {"and I", "and I"},
               });
}

TEST(CountersScalesAndTitlesInContextTests, SpanishAndFrenchReadAnIAfterANumberingWord) {
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   {"diabetes tipo I", "diabetes tipo uno"},
                   {"diabetes tipo I y tipo II", "diabetes tipo uno y tipo dos"},
                   {"el nivel I", "el nivel uno"},
                   {"la fase I del ensayo", "la fase uno del ensayo"},
                   {"un tumor de grado I", "un tumor de grado uno"},
                   {"la categoría I", "la categoría uno"},
                   {"el capítulo I", "el capítulo uno"},
                   // A point after it ends the sentence: a numbering word leaves no initial.
                   {"Tiene diabetes tipo I.", "Tiene diabetes tipo uno."},
                   {"Es el grupo X.", "Es el grupo X."},
                   {"Lo firmó Juan I. Pérez.", "Lo firmó Juan I. Pérez."},
               });
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {
                   {"diabète de type I", "diabète de type un"},
                   {"la phase I", "la phase un"},
                   {"le niveau I", "le niveau un"},
                   {"le chapitre I", "le chapitre un"},
                   {"C'est le chapitre I.", "C'est le chapitre un."},
               });
}

TEST(CountersScalesAndTitlesInContextTests, SpanishAndFrenchReadACenturyWrittenInLowerCase) {
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   {"siglo xvi", "siglo dieciséis"},
                   {"en el siglo xxi", "en el siglo veintiuno"},

                   {"a finales del siglo xix.", "a finales del siglo diecinueve."},
                   {"los siglos xv", "los siglos quince"},
                   {"el siglo v", "el siglo cinco"},
                   {"El siglo XVI y el siglo xvii", "El siglo dieciséis y el siglo diecisiete"},
                   // Words of those letters anywhere else.
                   {"lo vi ayer", "lo vi ayer"},
                   {"la xvi edición", "la xvi edición"},
                   {"el mix de siglo", "el mix de siglo"},
                   {"siglo xvii2", "siglo diecisiete dos"},
                   {"los siglos xv y xvi", "los siglos quince y xvi"},
                   {"Luis xiv", "Luis xiv"},
                   {"siglo vino", "siglo vino"},
                   {"siglo xl", "siglo xl"},
                   // One that starts with "i" is not looked for: "i" starts too many words.
                   {"el siglo iv a. C.", "el siglo iv a. C."},
                   {"el siglo ix", "el siglo ix"},
               });
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {
                   {"au xvie siècle", "au seizième siècle"},
                   {"xviiie siècle", "dix-huitième siècle"},

                   {"du xxe siècle.", "du vingtième siècle."},
                   {"(xixe siècle)", "(dix-neuvième siècle)"},
                   // Without an ordinal ending or a century word.
                   {"le xvi siècle", "le xvi siècle"},
                   {"la xve édition", "la xve édition"},
                   {"il vit ici", "il vit ici"},
                   {"un mix", "un mix"},
                   {"Louis xiv", "Louis xiv"},
                   {"le ier siècle", "le ier siècle"},
               });
    // Nothing else changes in text of those letters.
    const std::vector<const NumberSpeller*> spellers = {&sonavex::Numbers::spanishNumberSpeller(),
                                                        &sonavex::Numbers::frenchNumberSpeller()};
    for (const NumberSpeller* speller : spellers) {
        for (const std::string_view text : {"vi xi ix iv xx", "mix vix ivx", "i v x"}) {
            EXPECT_EQ(readNumbers(text, *speller), text);
        }
    }
}

TEST(CountersScalesAndTitlesInContextTests, SpanishReadsANumeralBeforeTheNounItRanks) {
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   {"la II Guerra Mundial", "la segunda Guerra Mundial"},
                   {"la I Guerra Mundial", "la primera Guerra Mundial"},
                   {"la XV edición", "la decimoquinta edición"},
                   {"la XXV edición", "la vigésima quinta edición"},
                   {"la LX edición", "la sexagésima edición"},
                   {"la II República", "la segunda República"},
                   {"la X Feria del Libro", "la décima Feria del Libro"},
                   // Cut short before the masculine noun it ranks.
                   {"el III Congreso", "el tercer Congreso"},
                   {"el I Festival", "el primer Festival"},
                   {"el III Reich", "el tercer Reich"},
                   {"el XX aniversario", "el vigésimo aniversario"},
                   {"el V Centenario", "el quinto Centenario"},
                   // After a numbering word or a title, its number.
                   {"diabetes tipo II", "diabetes tipo dos"},
                   {"el nivel III", "el nivel tres"},
                   {"estadio IV", "estadio cuatro"},
                   {"Concilio Vaticano II", "Concilio Vaticano dos"},
                   {"el Super Bowl LVIII", "el Super Bowl cincuenta y ocho"},
                   // Words that only look like numerals.
                   {"talla XL camiseta", "talla XL camiseta"},
                   {"la XL camiseta", "la XL camiseta"},
                   {"Generación X", "Generación X"},
               });
}

TEST(CountersScalesAndTitlesInContextTests, FrenchReadsANumeralBeforeTheNounItRanks) {
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {
                   {"la Ve République", "la cinquième République"},
                   {"la IIe République", "la deuxième République"},
                   {"la Ire République", "la première République"},
                   {"le XVIe arrondissement", "le seizième arrondissement"},
                   {"le Ier arrondissement", "le premier arrondissement"},
                   {"le IIIe Reich", "le troisième Reich"},
                   {"la IIe Guerre mondiale", "la deuxième Guerre mondiale"},
                   {"la IXe Symphonie", "la neuvième Symphonie"},
                   {"le XXe congrès", "le vingtième congrès"},
                   {"la XLe édition", "la quarantième édition"},
                   {"le Ve étage", "le cinquième étage"},
                   {"la V République", "la cinquième République"},
                   {"diabète de type II", "diabète de type deux"},
                   {"le Super Bowl LVIII", "le Super Bowl cinquante-huit"},
                   // A monarch's number is no rank, whatever ending is written after it.
                   {"Louis XIVe", "Louis quatorze"},
                   {"François Ier", "François premier"},
                   {"Marie Ire", "Marie première"},
                   // An ending before a noun that ranks nothing, or xenon's symbol.
                   {"la XXe blague", "la XXe blague"},
                   {"le Xe est un gaz", "le Xe est un gaz"},
               });
}

// A digit glued to a Roman numeral is a number of its own: the first reading already reads the
// numeral that a second reading, with a blank before the digit's words, would find.
TEST(CountersScalesAndTitlesInContextTests, ANumeralGluedToADigitReadsOnceAsItReadsTwice) {
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   {"Louis XIV9", "Louis the fourteenth nine"},
                   {"Henry V2", "Henry the fifth two"},
                   {"Type V2 rocket", "Type five two rocket"},
               });
    expectRead(sonavex::Numbers::spanishNumberSpeller(), {
                                                             {"siglo XX1", "siglo veinte uno"},
                                                             {"Felipe VI2", "Felipe sexto dos"},
                                                         });
    expectRead(sonavex::Numbers::frenchNumberSpeller(), {
                                                            {"Louis XIV9", "Louis quatorze neuf"},
                                                            {"Louis XIVe9", "Louis quatorze neuf"},
                                                            {"XXe9 siècle", "XXe neuf siècle"},
                                                        });
    const std::vector<const NumberSpeller*> spellers = {
        &sonavex::Numbers::englishNumberSpeller(),  &sonavex::Numbers::luxTtsNumberSpeller(),
        &sonavex::Numbers::spanishNumberSpeller(),  &sonavex::Numbers::frenchNumberSpeller(),
        &sonavex::Numbers::mandarinNumberSpeller(), &sonavex::Numbers::japaneseNumberSpeller(),
    };
    const std::vector<std::string_view> texts = {
        "Louis XIV9",
        "siglo XX1",
        "Henry VIII2",
        "Felipe VI2",
        "Louis XIVe9",
        "XXe9 siècle",
        "World War II2 began",
        "capítulo IV3",
        "Super Bowl LVIII1",
        "la II2 Guerra",
        "Henry I2",
        "Elizabeth II 2",
        "la Ve9 République",
        "1.2m people",
        "1日3回",
        "2室1厅",
        "1Ier siècle",
        "5II Guerra Mundial",
        "la 2L edición",
        "10%XXe siècle",
        "siglo xvi1",
        "siglo 3xvi",
        "Peter I2 founded",
        "Peter 2I founded",
        "Henry I² of England",
    };
    for (const NumberSpeller* speller : spellers) {
        for (const std::string_view text : texts) {
            const std::string once = readNumbers(text, *speller);
            EXPECT_EQ(readNumbers(once, *speller), once) << text;
        }
    }
}

// A number glued before a numeral is read as a number of its own, and the numeral after it as it
// reads once the number's words stand before it: «1Ier siècle», «5II Guerra Mundial».
TEST(CountersScalesAndTitlesInContextTests, ANumberGluedBeforeANumeralReadsOnceAsItReadsTwice) {
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {
                   {"1Ier siècle", "un premier siècle"},
                   {"le 2XVIe arrondissement", "le deux seizième arrondissement"},
                   {"3XXe siècle", "trois vingtième siècle"},
               });
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   {"5II Guerra Mundial", "cinco segunda Guerra Mundial"},
                   {"la 2XV edición", "la dos decimoquinta edición"},
               });
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   {"4LVIII Super Bowl", "four LVIII Super Bowl"},
               });
}

// Every number of a few shapes glued at every place of phrases whose numerals the words around
// them decide reads once as it reads twice, in every language.
TEST(CountersScalesAndTitlesInContextTests, ANumberGluedAnywhereNearANumeralReadsOnceAsTwice) {
    const std::vector<const NumberSpeller*> spellers = {
        &sonavex::Numbers::englishNumberSpeller(),  &sonavex::Numbers::luxTtsNumberSpeller(),
        &sonavex::Numbers::spanishNumberSpeller(),  &sonavex::Numbers::frenchNumberSpeller(),
        &sonavex::Numbers::mandarinNumberSpeller(), &sonavex::Numbers::japaneseNumberSpeller(),
    };
    const std::vector<std::string_view> phrases = {
        "Louis XIV et",     "le Ier siècle",    "le XXe siècle",     "la II Guerra Mundial",
        "el siglo XXI",     "Super Bowl LVIII", "World War II",      "Henry I of England",
        "la Ve République", "capítulo IV",      "Felipe VI",         "la L edición",
        "Super Bowl L",     "François Ier",     "Queen Elizabeth I", "diabetes tipo II",
    };
    const std::vector<std::string_view> numbers = {"1", "5", "12", "½", "²", "3.5", "10%", "$5"};
    for (const std::string_view phrase : phrases) {
        for (std::size_t at = 0; at <= phrase.size(); ++at) {
            // Only between whole characters.
            if (at < phrase.size() && (static_cast<unsigned char>(phrase[at]) & 0xC0) == 0x80) {
                continue;
            }
            for (const std::string_view number : numbers) {
                const std::string text = std::string(phrase.substr(0, at)) + std::string(number) +
                                         std::string(phrase.substr(at));
                for (const NumberSpeller* speller : spellers) {
                    const std::string once = readNumbers(text, *speller);
                    EXPECT_EQ(readNumbers(once, *speller), once) << text;
                }
            }
        }
    }
}

TEST(CountersScalesAndTitlesInContextTests, SpanishCutsAnOrdinalShortOnlyBeforeTheNounItRanks) {
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   // The side or place of a door after a floor is no noun the ordinal ranks.
                   {"Vivo en el 3.º izquierda", "Vivo en el tercero izquierda"},
                   {"3.º derecha", "tercero derecha"},
                   {"2.º izda.", "segundo izda."},
                   {"1.º dcha.", "primero dcha."},
                   {"1.º exterior", "primero exterior"},
                   {"4.º centro", "cuarto centro"},
                   {"5.º interior", "quinto interior"},
                   {"3.º B", "tercero B"},
                   {"1.º y 2.º", "primero y segundo"},
                   {"1.º de Bachillerato", "primero de Bachillerato"},
                   // Nor a feminine word after a masculine ending.
                   {"3.º planta", "tercero planta"},
                   // The masculine noun it ranks.
                   {"3.º piso", "tercer piso"},
                   {"3.er piso", "tercer piso"},
                   {"1.º premio", "primer premio"},
               });
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {
                   {"3e gauche", "troisième gauche"},
                   {"1er étage droite", "premier étage droite"},
                   {"1re gauche", "première gauche"},
               });
}

TEST(CountersScalesAndTitlesInContextTests, NoWordOnTheLineBeforeDecidesANumber) {
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   {"la\n1 de cada 4", "la\nuno de cada cuatro"},
                   {"a la\n1", "a la\nuno"},
                   {"la\r\n1 de cada 4", "la\r\nuno de cada cuatro"},
                   {"la\u2028"
                    "1 de cada 4",
                    "la\u2028uno de cada cuatro"},
                   {"las\n21 llegaron", "las\nveintiún llegaron"},
                   {"a las\n9:00-18:00", "a las\nde nueve a dieciocho"},
                   // On one line the article still decides.
                   {"la 1 de cada 4", "la una de cada cuatro"},
                   {"las 21 llegaron", "las veintiuna llegaron"},
                   {"a las 9:00-18:00", "a las nueve a dieciocho"},
               });
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {
                   {"le\n1/5/2024", "le\nle premier mai deux mille vingt-quatre"},
                   {"dès\n9:00-18:00", "dès\nde neuf heures à dix-huit heures"},
                   {"le 1/5/2024", "le premier mai deux mille vingt-quatre"},
               });
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   {"in\n1990 dollars", "in\none thousand nine hundred ninety dollars"},
                   {"a\n100 m sprint", "a\none hundred meters sprint"},
               });
}

}  // namespace
}  // namespace counters_scales_and_titles_tests
