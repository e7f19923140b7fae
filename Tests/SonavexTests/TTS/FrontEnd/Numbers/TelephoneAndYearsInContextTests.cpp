// Telephone and service numbers, postcodes and years that the words around a number decide, in
// every language that has each: how far a word that announces a call reaches (its line, its
// sentence, a word the number counts), the short numbers each language dials for a service, a
// service number offered after one so announced, a ZIP code's extension only where a place or a
// postcode word says so, Mandarin two-digit years before the words they date, and a year after
// an apostrophe.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberScanner.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace telephone_and_years_in_context_tests {

using number_reading_expectations::expectRead;

using namespace sonavex::Numbers;

// What the scanner takes each number of the text for, in order: "telephone", "service", or
// "other" for any other form.
std::vector<std::string> kindsOfNumbers(std::string_view text, const NumberWriting& writing) {
    // Filled in the order the numbers stand, and compared whole by the tests: a number missed,
    // found twice or split in two fails as surely as one of the wrong kind. "02139-4307" gives two
    // entries, "12345-6789" one.
    std::vector<std::string> kinds;
    // The header has no step of its own, so each pass must move the offset: past one character
    // where no form begins, or to the end of the form found. An empty text gives an empty list.
    for (std::size_t offset = 0; offset < text.size();) {
        // Asked without a ScanMemory, so each form is decided from the text and the offset alone.
        // The test of long lists relies on this when it sets these kinds beside what readNumbers
        // says.
        const auto form = formAt(text, offset, writing);
        if (!form) {
            // Steps over the whole character and not one byte: 请 takes three bytes in UTF-8, and a
            // shorter step would ask the scanner for a form from inside it.
            offset += characterAt(text, offset).length;
            continue;
        }
        const auto* telephone = std::get_if<Telephone>(&form->value);
        // The null test comes first because get_if gives null for a form of another type; the
        // service flag is read only once the form is known to be a Telephone.
        kinds.emplace_back(!telephone ? "other" : telephone->service ? "service" : "telephone");
        // Going on from the form's end keeps its later digits from being counted again: "555-1234"
        // is one telephone number, with no second number at 1234. The loop ends only because a
        // form ends after the offset it began at.
        offset = form->end;
    }
    return kinds;
}

// The text is only a view, so what it points at must last until expectKinds returns, as the string
// literals in the tests do. The kinds are owned and must be listed in the order of the numbers in
// the text.
struct KindsCase {
    std::string_view text;
    std::vector<std::string> kinds;
};

// Checks what the scanner decides and not the words said, for cases where a called number and a
// count sound alike, or where one table of cases must hold for several languages. Only the
// speller's writing rules are used; nothing is spelled out.
void expectKinds(const NumberSpeller& speller, const std::vector<KindsCase>& cases) {
    for (const auto& [text, kinds] : cases) {
        // An expectation and not an assertion, so one failing case does not hide those after it;
        // the text is printed because the lists of kinds alone would not tell which case failed.
        EXPECT_EQ(kindsOfNumbers(text, speller.writing()), kinds) << text;
    }
}

// The cases pull both ways, so a change that makes a calling word reach further or less far has to
// satisfy both halves. The same 911 is "nine one one" in "Call 911 now" and "nine hundred eleven"
// in "Call 911 operators" and after "Call\n".
TEST(TelephoneAndYearsInContextTests,
     AnAnnouncementEndsWithItsLineItsSentenceOrAWordTheNumberCounts) {
    // A point does not always end the reach of the word before it: "Tel. 5551234" is said digit by
    // digit, while the 110 after "Please call." is a count. A line break does end it, even after
    // "Tel.", where the same seven digits become five million and more. "emergency rooms" makes
    // 911 a count, though "emergency services" in a later test leaves it called.
    expectRead(
        englishNumberSpeller(),
        {
            // A word the number counts after it.
            {"We call on 120 companies", "We call on one hundred twenty companies"},
            {"The phone is 119 days old", "The phone is one hundred nineteen days old"},
            {"Call me at 110 Main Street", "Call me at one hundred ten Main Street"},
            {"Call 911 operators", "Call nine hundred eleven operators"},
            {"Call 911 emergency rooms", "Call nine hundred eleven emergency rooms"},
            // A sentence's end or a line break between the word and the number.
            {"Please call. 110 people came.", "Please call. one hundred ten people came."},
            {"I will call. 911, then leave.", "I will call. nine hundred eleven, then leave."},
            {"Call\n911", "Call\nnine hundred eleven"},
            {"She said call. 5551234 was the number",
             "She said call. five million five hundred fifty one thousand two hundred thirty "
             "four was the number"},
            {"Tel.\n5551234",
             "Tel.\nfive million five hundred fifty one thousand two hundred thirty four"},
            // What is right stays: a word that may follow a number called, a point after
            // a word written short, and the end of the text.
            {"Call 911 now", "Call nine one one now"},
            {"Dial 999 immediately.", "Dial nine nine nine immediately."},
            {"Call 112 if you are abroad", "Call one one two if you are abroad"},
            {"The number to call is 911.", "The number to call is nine one one."},
            {"Call 911 at once.", "Call nine one one at once."},
            {"Phone 911 now", "Phone nine one one now"},
            {"Tel. 5551234", "Tel. five five five one two three four"},
            {"Phone no. 5551234", "Phone no. five five five one two three four"},
            {"Call 555-1234 today", "Call five five five, one two three four today"},
            {"Call us at 555 123 4567",
             "Call us at five five five, one two three, four five six seven"},
            {"call 300 customers", "call three hundred customers"},
        });
    // The doubled spaces are part of what is expected: in these cases this reader sets a space on
    // each side of the words it spells, next to the space already in the text. Tidying them away
    // would make the cases fail.
    expectRead(luxTtsNumberSpeller(),
               {
                   {"We call on 120 companies", "We call on  one hundred twenty  companies"},
                   {"The phone is 119 days old", "The phone is  one hundred nineteen  days old"},
                   {"Call 911 now", "Call  nine one one  now"},
               });
    // What stands beside 112 decides between «uno uno dos» and «ciento doce»: «ahora» and «desde»
    // leave it called, «personas» and «euros» make it a count, and a line break cuts it off from
    // «Llama al». The C.P. case shows that a place name after a postcode does not turn its digits
    // into a quantity.
    expectRead(
        spanishNumberSpeller(),
        {
            {"El teléfono es 119 euros más caro",
             "El teléfono es ciento diecinueve euros más caro"},
            {"El teléfono es 112 euros más caro", "El teléfono es ciento doce euros más caro"},
            {"Llama al 112 personas", "Llama al ciento doce personas"},
            {"Llámame. 112 personas vinieron.", "Llámame. ciento doce personas vinieron."},
            {"Llama al\n112", "Llama al\nciento doce"},
            {"Llama al 112 ahora", "Llama al uno uno dos ahora"},
            {"Llama al 112 desde cualquier móvil", "Llama al uno uno dos desde cualquier móvil"},
            {"Llama al 091 de inmediato", "Llama al cero nueve uno de inmediato"},
            {"El teléfono es el 112.", "El teléfono es el uno uno dos."},
            {"C.P. 41001 Sevilla", "C.P. cuatro uno cero cero uno Sevilla"},
        });
    // Each case expects exactly one entry, so "555-1234" must also come out as a single form. The
    // point after «tél.» leaves the number announced, where the one after «Appelez.» does not.
    expectKinds(frenchNumberSpeller(), {
                                           {"Appelez le 112 maintenant", {"service"}},
                                           {"Appelez le 112 en cas d'urgence", {"service"}},
                                           {"Le téléphone est 119 euros plus cher", {"other"}},
                                           {"Appelez le 119 enfants", {"other"}},
                                           {"Appelez.\n112 personnes sont venues.", {"other"}},
                                           {"Appelez. 112 est gratuit.", {"other"}},
                                           {"tél. 555-1234", {"telephone"}},
                                       });
    // One digit shows which reading was taken: 1 is 幺 in a number that is called and 一 in a count,
    // so 110 is 幺幺零 or 一百一十. In 110万部 the number itself goes on, to 1,100,000, which no call could
    // mean. 12306网站 has no calling word before it and is still said digit by digit, with 网站 after
    // it.
    expectRead(mandarinNumberSpeller(),
               {
                   // A measure word after the number, a line break or a sentence's end.
                   {"我们卖了电话120台", "我们卖了电话一百二十台"},
                   {"他打了电话110次", "他打了电话一百一十次"},
                   {"电话110万部", "电话一百一十万部"},
                   {"电话119人接听", "电话一百一十九人接听"},
                   {"电话：\n110", "电话：\n一百一十"},
                   {"请拨打电话。110人来了", "请拨打电话。一百一十人来了"},
                   // What is right stays.
                   {"拨打110报警", "拨打幺幺零报警"},
                   {"请拨打120急救电话", "请拨打幺二零急救电话"},
                   {"遇到危险请拨打110。", "遇到危险请拨打幺幺零。"},
                   {"拨打110时要冷静", "拨打幺幺零时要冷静"},
                   {"拨打12345热线", "拨打幺二三四五热线"},
                   {"12306网站", "幺二三零六网站"},
                   {"手机号是13812345678", "手机号是幺三八幺二三四五六七八"},
               });
    // A counter does two things here: it makes the number a count and it changes its sound. Before
    // 件, 回, 通 and 個 the じゅう of 110 becomes じゅっ, so these cases also check that the counter was
    // read together with its number.
    expectRead(japaneseNumberSpeller(),
               {
                   {"お問い合わせ電話\n110", "お問い合わせ電話\n ひゃくじゅう"},
                   {"電話110件", "電話 ひゃくじゅっけん"},
                   {"電話110回かけた", "電話 ひゃくじゅっかいかけた"},
                   {"電話110通", "電話 ひゃくじゅっつう"},
                   {"電話110個", "電話 ひゃくじゅっこ"},
                   {"電話119", "電話 いちいちきゅう"},
               });
}

// A calling word is not enough by itself; the number must also be one that the language dials. 911
// is called in English and Mandarin but is a plain number in Spanish, French and Japanese, and 120
// is called in Mandarin alone. One list shared by all the languages would break these cases.
TEST(TelephoneAndYearsInContextTests, OnlyALanguagesOwnServiceNumbersAreCalled) {
    // "Call 120 before noon" has no noun to count, so nothing but the absence of 120 among the
    // English service numbers makes it "one hundred twenty". 000 must keep all three of its zeros.
    expectRead(
        englishNumberSpeller(),
        {
            {"Call 120 customers before noon", "Call one hundred twenty customers before noon"},
            {"Call 120 before noon", "Call one hundred twenty before noon"},
            {"Dial 110", "Dial one hundred ten"},
            {"Call 12306", "Call twelve thousand three hundred six"},
            {"Call 411 for directory help", "Call four one one for directory help"},
            {"Call 111 for the NHS", "Call one one one for the NHS"},
            {"Call 000 in Australia", "Call zero zero zero in Australia"},
            {"Call 988 today", "Call nine eight eight today"},
            {"dial 911", "dial nine one one"},
        });
    // The last case ends with a space although the text ends at the number: the space this reader
    // sets after its words stays even when nothing follows.
    expectRead(luxTtsNumberSpeller(), {
                                          {"Call 120 customers before noon",
                                           "Call  one hundred twenty  customers before noon"},
                                          {"Dial 110 now", "Dial  one hundred ten  now"},
                                          {"dial 999", "dial  nine nine nine "},
                                      });
    expectRead(spanishNumberSpeller(), {
                                           {"Llama al 120", "Llama al ciento veinte"},
                                           {"Llama al 911", "Llama al novecientos once"},
                                           {"Llama al 061", "Llama al cero seis uno"},
                                           {"Llama al 016", "Llama al cero uno seis"},
                                           {"llama al 112", "llama al uno uno dos"},
                                       });
    // French says a service number as the number it is («le cent douze»): the scanner tells.
    expectKinds(frenchNumberSpeller(), {
                                           {"Appelez le 112", {"service"}},
                                           {"Appelez le 3919", {"service"}},
                                           {"Composez le 115", {"service"}},
                                           {"Appelez le 120", {"other"}},
                                           {"Appelez le 911", {"other"}},
                                       });
    // Length does not decide: 10086 and 95588 are called, while 12000, also of five digits, is
    // 一万二千. 999 is called in English and Spanish-style counting does not apply; here it is simply
    // a number, 九百九十九.
    expectRead(mandarinNumberSpeller(), {
                                            {"拨打110", "拨打幺幺零"},
                                            {"拨打911", "拨打九幺幺"},
                                            {"拨打10086", "拨打幺零零八六"},
                                            {"拨打95588", "拨打九五五八八"},
                                            {"拨打114查号", "拨打幺幺四查号"},
                                            {"拨打999", "拨打九百九十九"},
                                            {"拨打12000", "拨打一万二千"},
                                            {"拨打100", "拨打一百"},
                                        });
    expectRead(japaneseNumberSpeller(), {
                                            {"電話117", "電話 いちいちなな"},
                                            {"電話120", "電話 ひゃくにじゅう"},
                                            {"電話911", "電話 きゅうひゃくじゅういち"},
                                        });
}

// The later numbers have no calling word of their own in most of these cases and are called
// because of the number before them. That holds only while the first was itself announced: "911 or
// 999" and 110或120 alone are counts.
TEST(TelephoneAndYearsInContextTests, AServiceNumberOfferedAfterAnAnnouncedOneIsCalledToo) {
    // In 拨打110或120人 the first number is called and 或 would carry the call on to 120, but 人 after
    // it makes it 一百二十. An ordinary telephone number can pass the call on as well, as 010-12345678
    // does to 96110.
    expectRead(mandarinNumberSpeller(),
               {
                   {"请拨打110或96110", "请拨打幺幺零或九六幺幺零"},
                   {"请拨打110、119或120", "请拨打幺幺零、幺幺九或幺二零"},
                   {"拨打110和120", "拨打幺幺零和幺二零"},
                   {"请拨打010-12345678或96110", "请拨打零幺零 幺二三四五六七八或九六幺幺零"},
                   {"报警电话110，急救电话120", "报警电话幺幺零，急救电话幺二零"},
                   // A service number right after a telephone number.
                   {"电话：1234 5678 拨打110", "电话：幺二三四 五六七八 拨打幺幺零"},
                   {"021-12345678 拨打110", "零二幺 幺二三四五六七八 拨打幺幺零"},
                   {"手机13812345678或拨打110", "手机幺三八幺二三四五六七八或拨打幺幺零"},
                   // A count after 或, and numbers no word announces.
                   {"拨打110或120人", "拨打幺幺零或一百二十人"},
                   {"他打了110次或120次", "他打了一百一十次或一百二十次"},
                   {"110或120", "一百一十或一百二十"},
               });
    // The noun at the end reaches back to one number only: in "Call 911 or 112 people" it makes
    // 112 a count and leaves 911 as "nine one one".
    expectRead(englishNumberSpeller(),
               {
                   {"Call 911 or 999", "Call nine one one or nine nine nine"},
                   {"Call 911, 999 or 112", "Call nine one one, nine nine nine or one one two"},
                   {"Call 911 or 112 people", "Call nine one one or one hundred twelve people"},
                   {"911 or 999", "nine hundred eleven or nine hundred ninety nine"},
               });
    expectRead(luxTtsNumberSpeller(),
               {{"Call 999 or 112", "Call  nine nine nine  or  one one two "}});
    // The joining words may include «al», as in «o al 061», or be a bare «o». The last case passes
    // over «o» and still gives «ciento veinte», since 120 is no number Spanish dials and
    // «personas» is counted.
    expectRead(
        spanishNumberSpeller(),
        {
            {"Llama al 112 o al 061", "Llama al uno uno dos o al cero seis uno"},
            {"Llama al 112 o al 091 ahora", "Llama al uno uno dos o al cero nueve uno ahora"},
            {"Llama al 112 o 120 personas", "Llama al uno uno dos o ciento veinte personas"},
        });
    // The order of the kinds matters in the last case: «personnes» turns only the 115 beside it
    // into a count, and the 112 before it remains a service number.
    expectKinds(frenchNumberSpeller(),
                {
                    {"Appelez le 112 ou le 3919", {"service", "service"}},
                    {"Appelez le 112 ou 115", {"service", "service"}},
                    {"Appelez le 112 ou 115 personnes", {"service", "other"}},
                });
    expectRead(japaneseNumberSpeller(),
               {{"電話110または119", "電話 いちいちゼロまたは いちいちきゅう"}});
}

// The called reading is what an announced service number keeps by default; it takes a counted noun
// to undo it. A word the scanner has no rule for must therefore leave the digits said one by one.
TEST(TelephoneAndYearsInContextTests, AServiceNumberStaysCalledUnlessANounItCountsFollowsIt) {
    // A final s does not make a counted noun: "always", "sometimes" and "emergency services" keep
    // "nine one one", while "people", which has no s, makes 911 a count. In "police officers" and
    // "local hospitals" the noun that decides stands one word further on.
    expectRead(englishNumberSpeller(),
               {
                   // An adverb, a time word, a word that joins, a word of what the caller does,
                   // punctuation or any word that is no noun the number counts.
                   {"Call 911 quickly.", "Call nine one one quickly."},
                   {"Call 911 right away.", "Call nine one one right away."},
                   {"Dial 999 calmly and clearly", "Dial nine nine nine calmly and clearly"},
                   {"Call 911 tonight or tomorrow", "Call nine one one tonight or tomorrow"},
                   {"Call 112 first.", "Call one one two first."},
                   {"Call 911 ASAP", "Call nine one one ASAP"},
                   {"Call 911 asking for help", "Call nine one one asking for help"},
                   {"call 999 sometimes", "call nine nine nine sometimes"},
                   {"Call 911 always", "Call nine one one always"},
                   {"If you see smoke, call 911 immediately.",
                    "If you see smoke, call nine one one immediately."},
                   {"Call 911 emergency services", "Call nine one one emergency services"},
                   {"Dial 988, the crisis line", "Dial nine eight eight, the crisis line"},
                   // A plural, a noun counted as written, a plural after a word describing it.
                   {"Call 911 people", "Call nine hundred eleven people"},
                   {"call 999 police officers", "call nine hundred ninety nine police officers"},
                   {"Call 911 local hospitals", "Call nine hundred eleven local hospitals"},
                   {"call 911 thousand times", "call nine hundred eleven thousand times"},
                   {"Call 112 clients before noon", "Call one hundred twelve clients before noon"},
               });
    expectRead(luxTtsNumberSpeller(), {
                                          {"Call 911 quickly.", "Call  nine one one  quickly."},
                                          {"Call 911 people", "Call  nine hundred eleven  people"},
                                      });
    expectRead(
        spanishNumberSpeller(),
        {
            {"Llama al 112 rápido.", "Llama al uno uno dos rápido."},
            {"Llama al 112 rápidamente", "Llama al uno uno dos rápidamente"},
            {"Llama al 112 hoy mismo", "Llama al uno uno dos hoy mismo"},
            {"Llama al 112 siempre", "Llama al uno uno dos siempre"},
            {"Llama al 112 todos los días", "Llama al uno uno dos todos los días"},
            {"Llama al 112 pidiendo ayuda", "Llama al uno uno dos pidiendo ayuda"},
            {"Llama al 112 emergencias", "Llama al uno uno dos emergencias"},
            {"Llama al 091 esta noche", "Llama al cero nueve uno esta noche"},
            {"Llama al 112 nuevos clientes", "Llama al ciento doce nuevos clientes"},
            {"Llama al 112 mil veces", "Llama al ciento doce mil veces"},
            {"El teléfono es 112 euros más caro", "El teléfono es ciento doce euros más caro"},
        });
    // French plurals do not all end in s, so «hôpitaux» has to be known as a counted noun just as
    // «clients» is. «urgences» is a plural that leaves the number called.
    expectKinds(frenchNumberSpeller(), {
                                           {"Appelez le 112 vite.", {"service"}},
                                           {"Appelez le 112 tout de suite", {"service"}},
                                           {"Appelez le 112 tous les jours", {"service"}},
                                           {"Appelez le 112 rapidement", {"service"}},
                                           {"Appelez le 112 urgences", {"service"}},
                                           {"Composez le 115 ce soir", {"service"}},
                                           {"Appelez le 112 hôpitaux", {"other"}},
                                           {"Appelez le 112 clients", {"other"}},
                                           {"Appelez le 119 mille fois", {"other"}},
                                       });
    // The measure words 辆 and 台 make a count of 120 directly after it, while 快, 吧 and 然后, standing
    // in the same place, leave it called.
    expectRead(mandarinNumberSpeller(), {
                                            {"拨打110快", "拨打幺幺零快"},
                                            {"快拨打120吧", "快拨打幺二零吧"},
                                            {"拨打119然后等待", "拨打幺幺九然后等待"},
                                            {"拨打120辆车", "拨打一百二十辆车"},
                                            {"电话120台", "电话一百二十台"},
                                        });
    // The particles で and へ follow the number without counting anything, so it stays called; 人 and
    // 個 in the same place are counters and give the quantity.
    expectRead(japaneseNumberSpeller(), {
                                            {"電話119で", "電話 いちいちきゅうで"},
                                            {"電話110へ", "電話 いちいちゼロへ"},
                                            {"電話110人", "電話 ひゃくじゅうにん"},
                                            {"電話119個", "電話 ひゃくじゅうきゅうこ"},
                                        });
}

// From the second number on, other numbers stand between a number and the calling word. Any fixed
// limit on how far back the scanner looks would show here as a count towards the end of a list.
TEST(TelephoneAndYearsInContextTests, EveryServiceNumberOfAListIsCalledHoweverLongTheList) {
    // In "call 911, 999 or 112 people and 911" the first two are called, "people" makes 112 a
    // count, and the last 911 is then "nine hundred eleven": a count passes no call on to the
    // number after it.
    expectRead(englishNumberSpeller(),
               {
                   {"call 911, 999, 112, 911, 999 or 112",
                    "call nine one one, nine nine nine, one one two, nine one one, nine nine nine "
                    "or one one two"},
                   {"Dial 911 or 999 or 112 or 911 or 999 or 112 or 988",
                    "Dial nine one one or nine nine nine or one one two or nine one one or nine "
                    "nine nine or one one two or nine eight eight"},
                   // A count ends the list, and numbers no word announces are counts.
                   {"call 911, 999 or 112 people and 911",
                    "call nine one one, nine nine nine or one hundred twelve people and nine "
                    "hundred eleven"},
                   {"911, 999, 112, 911, 999 or 112",
                    "nine hundred eleven, nine hundred ninety nine, one hundred twelve, nine "
                    "hundred eleven, nine hundred ninety nine or one hundred twelve"},
               });
    // The last case reads 119 both ways in one text: 幺幺九 while the list runs from 拨打, and 一百一十九
    // once 120人 has broken it.
    expectRead(mandarinNumberSpeller(),
               {
                   {"请拨打110或119或120或122或12395或96110",
                    "请拨打幺幺零或幺幺九或幺二零或幺二二或幺二三九五或九六幺幺零"},
                   {"请拨打110、119、120、122、12345、12306或95588",
                    "请拨打幺幺零、幺幺九、幺二零、幺二二、幺二三四五、幺二三零六或九五五八八"},
                   {"请拨打110或119或120人或119", "请拨打幺幺零或幺幺九或一百二十人或一百一十九"},
               });
    expectRead(japaneseNumberSpeller(),
               {{"電話110か119か118か110か119か118",
                 "電話 いちいちゼロか いちいちきゅうか いちいちはちか いちいちゼロか "
                 "いちいちきゅうか いちいちはち"}});
    // The list goes on through «al» repeated before each number, and the leading zero of each of
    // the last five is said, as in «cero nueve uno».
    expectRead(spanishNumberSpeller(),
               {{"Llama al 112, al 091, al 062, al 061, al 080 o al 016",
                 "Llama al uno uno dos, al cero nueve uno, al cero seis dos, al cero seis uno, al "
                 "cero ocho cero o al cero uno seis"}});
    // Numbers of three and four digits mix in one list, and the article before each does not break
    // it. 119, a count before «enfants» in an earlier test, is a service number here.
    expectKinds(frenchNumberSpeller(),
                {{"Appelez le 112, le 114, le 115, le 119, le 3114 ou le 3919",
                  {"service", "service", "service", "service", "service", "service"}}});

    // However long the list, the last is called; the scanner asked at each number on its own
    // finds what the reading loop finds with what it remembers.
    std::string text = "请拨打110";
    // The text, its expected reading and the expected kinds each start with the one announced
    // number and must grow together; a pass that added to one and not the others would make the
    // comparisons fail.
    std::string read = "请拨打幺幺零";
    std::vector<std::string> kinds = {"service"};
    // After 300 passes the text holds 301 numbers, and the last 119 has 300 numbers between it and
    // 拨打. If every number searched back through all those before it, that would be 1 + 2 + … + 300
    // = 45,150 steps.
    for (int count = 0; count < 300; ++count) {
        text += "或119";
        read += "或幺幺九";
        kinds.emplace_back("service");
    }
    EXPECT_EQ(readNumbers(text, mandarinNumberSpeller()), read);
    EXPECT_EQ(kindsOfNumbers(text, mandarinNumberSpeller().writing()), kinds);
}

// The reading loop keeps the last number that a word may make a telephone number of; at every
// offset of texts whose lists mix service numbers, telephone numbers and counts, the form found
// with it must be the form the scanner finds on its own.
TEST(TelephoneAndYearsInContextTests, WhatTheScannerRemembersOfAListChangesNoForm) {
    // Each text makes the memory both serve and give way. In the English one a called list meets a
    // count, "112 people", then a sentence's end, then a new calling word before 112 or 988. The
    // spellers are held by address, so nothing here copies or owns one.
    const std::vector<std::pair<std::string_view, const NumberSpeller*>> texts = {
        {"请拨打110或021-12345678或119或120人或119、110或96110，110或120",
         &mandarinNumberSpeller()},
        {"Call 911, 555-1234 or 999, 112 people or 911. 911 or 999, call 112 or 988 now",
         &englishNumberSpeller()},
        {"電話110か119か118人か110、119または118", &japaneseNumberSpeller()},
    };
    for (const auto& [text, speller] : texts) {
        const NumberWriting writing = speller->writing();
        // Each text starts with a memory of its own and keeps it through all its offsets. One
        // carried over from the text before could hold a number that does not stand in this one.
        ScanMemory memory;
        // Steps by single bytes, unlike kindsOfNumbers, so forms are also asked for inside a
        // number and inside a character of several bytes. The two answers must agree there too,
        // even when there is no form. The offsets only rise, as they do when a text is read
        // through.
        for (std::size_t offset = 0; offset < text.size(); ++offset) {
            const auto remembered = formAt(text, offset, writing, memory);
            const auto alone = formAt(text, offset, writing);
            // An assertion, since the lines below read both results: if only one held a form,
            // going on would dereference an empty optional.
            ASSERT_EQ(remembered.has_value(), alone.has_value()) << text << " at " << offset;
            // Testing one result is enough, because the assertion above has shown that both are
            // empty or neither is.
            if (!remembered) {
                continue;
            }
            EXPECT_EQ(remembered->end, alone->end) << text << " at " << offset;
            // The types must be known to match before the next step: std::get throws when the
            // variant holds another type, so a mere expectation here could end in an exception
            // instead of a clear failure.
            ASSERT_EQ(remembered->value.index(), alone->value.index()) << text << " at " << offset;
            if (const auto* telephone = std::get_if<Telephone>(&remembered->value)) {
                EXPECT_EQ(telephone->service, std::get<Telephone>(alone->value).service)
                    << text << " at " << offset;
            }
        }
    }
}

// Five digits, a hyphen and four digits could as well be a range, so the shape alone decides
// nothing. Once it is taken for a postcode the two parts are said digit by digit with a comma
// between them: 02139-4307 gives "zero two one three nine, four three zero seven".
TEST(TelephoneAndYearsInContextTests,
     AZipCodesExtensionIsAPostcodeOnlyWhereAPlaceOrAPostcodeWordSaysSo) {
    // The two capital letters of a place are enough, with no town or comma before them: "IN
    // 46204-1234" opens its text and "Send it to NY" has no town. A postcode word does as well,
    // with or without "code" and a colon.
    expectRead(
        englishNumberSpeller(),
        {
            {"Boston, MA 02139-4307.",
             "Boston, MA zero two one three nine, four three zero seven."},
            {"Washington, DC 20500-0003",
             "Washington, DC two zero five zero zero, zero zero zero three"},
            {"Beverly Hills, CA 90210-1234",
             "Beverly Hills, CA nine zero two one zero, one two three four"},
            {"Send it to NY 10001-2345.",
             "Send it to NY one zero zero zero one, two three four five."},
            {"IN 46204-1234", "IN four six two zero four, one two three four"},
            {"ZIP code: 10001-2345", "ZIP code: one zero zero zero one, two three four five"},
            {"zip 12345-6789", "zip one two three four five, six seven eight nine"},
        });
    expectRead(
        luxTtsNumberSpeller(),
        {{"Boston, MA 02139-4307", "Boston, MA  zero two one three nine, four three zero seven "}});
    // With no place and no postcode word, no telephone number: two numbers said apart, or two
    // numbers where a zero leads one, in every language ("Scores ranged 10000-9999" is a score
    // where the language has the word).
    const std::vector<const NumberSpeller*> spellers = {
        &englishNumberSpeller(), &luxTtsNumberSpeller(),   &spanishNumberSpeller(),
        &frenchNumberSpeller(),  &mandarinNumberSpeller(), &japaneseNumberSpeller()};
    // The same cases are put to all six spellers, so the place letters and "zip code" have to be
    // recognised in Spanish, French, Mandarin and Japanese too, not just by the English readers.
    for (const NumberSpeller* speller : spellers) {
        // A postcode comes back as a Telephone that is not a service number, hence "telephone" for
        // it. "Ma" and "MA" differ only in case, and that alone turns two numbers into one
        // postcode.
        expectKinds(*speller, {
                                  {"Prices ranged 10000-9999", {"other"}},
                                  {"Rows 12345-6789 were dropped", {"other"}},
                                  {"Ma 02139-4307", {"other", "other"}},
                                  {"02139-4307", {"other", "other"}},
                                  {"zip code 90210", {"telephone"}},
                                  {"MA 02139-4307", {"telephone"}},
                              });
    }
}

// The digits said one by one mark a year (60年 as 六零年) and the ordinary number a span of years
// (六十年). What follows 年 mostly decides, so each word that dates a year needs to be told from those
// that only continue a count.
TEST(TelephoneAndYearsInContextTests, MandarinSaysATwoDigitYearOfAnyDecadeBeforeTheWordsItDates) {
    // Order matters: 他70年结婚 is a year because the event follows, 结婚50年 a count because it comes
    // first. 生 alone cannot settle it, since 70年生的 is a year and 60年生活 a count. A month keeps the
    // year, as in 60年5月出生, but 3个月 is a number of months and makes 10年 a count too.
    expectRead(mandarinNumberSpeller(), {
                                            {"他60年出生", "他六零年出生"},
                                            {"他50年出生", "他五零年出生"},
                                            {"他70年结婚", "他七零年结婚"},
                                            {"他们80年结婚", "他们八零年结婚"},
                                            {"我是00年出生的", "我是零零年出生的"},
                                            {"他是70年生的", "他是七零年生的"},
                                            {"他20年毕业", "他二零年毕业"},
                                            {"他10年毕业", "他一零年毕业"},
                                            {"公司于10年上市", "公司于一零年上市"},
                                            {"10年夏天", "一零年夏天"},
                                            {"20年底", "二零年底"},
                                            {"他60年5月出生", "他六零年五月出生"},
                                            {"60年出生的人", "六零年出生的人"},
                                            {"他98年毕业", "他九八年毕业"},
                                            // Counts of years stay counts.
                                            {"60年代", "六十年代"},
                                            {"50年代", "五十年代"},
                                            {"70年代末", "七十年代末"},
                                            {"10年来", "十年来"},
                                            {"过了90年", "过了九十年"},
                                            {"10年3个月", "十年三个月"},
                                            {"30年的经验", "三十年的经验"},
                                            {"有10年的经验", "有十年的经验"},
                                            {"50年不变", "五十年不变"},
                                            {"结婚50年", "结婚五十年"},
                                            {"建国60年", "建国六十年"},
                                            {"在北京60年生活", "在北京六十年生活"},
                                            {"这10年", "这十年"},
                                            {"10年后", "十年后"},
                                            {"30年间", "三十年间"},
                                        });
}

// The apostrophe is dropped and the zero said "oh" only for a pair such as '09. A second mark
// after the digits makes them a quotation, which keeps both marks and is read "zero nine".
TEST(TelephoneAndYearsInContextTests, AYearAfterAnApostropheLedByAZeroIsAYear) {
    expectRead(englishNumberSpeller(), {
                                           {"back in '09", "back in oh nine"},
                                           {"the class of '05.", "the class of oh five."},
                                           {"since \u201908", "since oh eight"},
                                           {"the class of '00", "the class of oh oh"},
                                           // Not zero-led, quoted, or a decade: as before.
                                           {"back in '95", "back in 'ninety five"},
                                           {"the code '09'", "the code 'zero nine'"},
                                           {"the '80s", "the eighties"},
                                           {"Agent 007", "Agent zero zero seven"},
                                       });
    expectRead(luxTtsNumberSpeller(), {
                                          {"back in '09", "back in  oh nine "},
                                          {"the '80s", "the  eighties "},
                                      });
    // Spanish, French, Chinese and Japanese say the year's digits as written.
    expectRead(spanishNumberSpeller(), {{"en el '09", "en el cero nueve"}});
    expectRead(frenchNumberSpeller(), {{"en '09", "en zéro neuf"}});
    // Nothing stands before the apostrophe here or in the Japanese case, so the mark must be
    // recognised and dropped at the very start of a text as well.
    expectRead(mandarinNumberSpeller(), {{"'09", "零九"}});
    expectRead(japaneseNumberSpeller(), {{"'09", " ゼロきゅう"}});
}

}  // namespace telephone_and_years_in_context_tests
