// Codes written with a leading zero and telephone numbers, in every language: where the scanner
// takes digits for a telephone number (its shape, a word that announces one, a short service
// number) and where it must not (grouped amounts, counts after a verb, money), and how each
// speller says a code and the groups of a telephone number.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberScanner.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace codes_and_telephone_numbers_tests {

using number_reading_expectations::expectRead;

using namespace sonavex::Numbers;

// The service numbers of the languages the texts below are written in, for writings that read
// them all.
constexpr auto serviceNumbersOfTheseTexts =
    std::to_array<std::string_view>({"110", "112", "911", "999", "12306", "12345"});
constexpr NumberWriting pointWriting{.decimalMark = DecimalMark::point,
                                     .dateOrder = DateOrder::monthFirst,
                                     .serviceNumbers = serviceNumbersOfTheseTexts};
constexpr NumberWriting commaWriting{.decimalMark = DecimalMark::comma,
                                     .dateOrder = DateOrder::dayFirst,
                                     .serviceNumbers = serviceNumbersOfTheseTexts};

// "«span» telephone 612 345 678", "«span» service 110", "«span» amount 1000000", "«span» other".
std::string described(std::string_view text, const NumberForm& form) {
    std::string said = "«" + std::string(text.substr(form.start, form.end - form.start)) + "» ";
    if (const auto* telephone = std::get_if<Telephone>(&form.value)) {
        said += telephone->service ? "service" : "telephone";
        for (const std::string& group : telephone->groups) {
            said += " " + group;
        }
        return said;
    }
    if (const auto* amount = std::get_if<Amount>(&form.value)) {
        return said + "amount " + amount->quantity.whole + (amount->currency ? " money" : "");
    }
    return said + "other";
}

std::vector<std::string> scanned(std::string_view text, const NumberWriting& writing) {
    std::vector<std::string> found;
    for (std::size_t offset = 0; offset < text.size();) {
        const auto form = formAt(text, offset, writing);
        if (!form) {
            offset += characterAt(text, offset).length;
            continue;
        }
        found.push_back(described(text, *form));
        offset = form->end;
    }
    return found;
}

struct ScanCase {
    std::string_view text;
    std::vector<std::string> forms;
};

TEST(CodesAndTelephoneNumbersTests, TheScannerTakesATelephoneNumberByItsShapeOrTheWordsAroundIt) {
    const std::vector<ScanCase> cases = {
        // Customary shapes, whatever stands around them.
        {"91 123 45 67", {"«91 123 45 67» telephone 91 123 45 67"}},
        {"912 34 56 78 y 612 34 56 78",
         {"«912 34 56 78» telephone 912 34 56 78", "«612 34 56 78» telephone 612 34 56 78"}},
        {"139 1234 5678", {"«139 1234 5678» telephone 139 1234 5678"}},
        {"021-64381234", {"«021-64381234» telephone 021 64381234"}},
        {"0571 8888888", {"«0571 8888888» telephone 0571 8888888"}},
        {"03-12345678", {"«03-12345678» telephone 03 12345678"}},
        // After a word that announces one, with the words and marks that may stand between.
        {"Llámame al 612 345 678", {"«612 345 678» telephone 612 345 678"}},
        {"Mi teléfono es el 612 345 678.", {"«612 345 678» telephone 612 345 678"}},
        {"Call 555-1234", {"«555-1234» telephone 555 1234"}},
        {"CALL US AT 555 1234", {"«555 1234» telephone 555 1234"}},
        {"phone number: 5551234", {"«5551234» telephone 5551234"}},
        {"Tel.: 612.345.678", {"«612.345.678» telephone 612 345 678"}},
        {"Appelez-nous au 612 345 678", {"«612 345 678» telephone 612 345 678"}},
        {"手机号是139 1234 5678", {"«139 1234 5678» telephone 139 1234 5678"}},
        {"电话：5551234", {"«5551234» telephone 5551234"}},
        {"携帯番号は555-1234", {"«555-1234» telephone 555 1234"}},
        // Short service numbers, after such a word or before the service they reach.
        {"拨打110", {"«110» service 110"}},
        {"请拨打12345热线", {"«12345» service 12345"}},
        {"12306网站", {"«12306» service 12306"}},
        {"Call 911.", {"«911» service 911"}},
        {"Llama al 112", {"«112» service 112"}},
        {"Appelez le 112", {"«112» service 112"}},
        {"报警电话110", {"«110» service 110"}},
        // A word that names a telephone, not a call, makes no service number of a count.
        {"手机120台", {"«120» amount 120"}},
        {"mobile 112", {"«112» amount 112"}},
        {"El termómetro marca 120 grados", {"«120» amount 120"}},
        {"Marca el 612 345 678", {"«612 345 678» telephone 612 345 678"}},
        // A postcode with its extension, or after a word that announces one.
        {"MA 02139-4307", {"«02139-4307» telephone 02139 4307"}},
        {"zip code 90210", {"«90210» telephone 90210"}},
        {"ZIP: 10001-2345", {"«10001-2345» telephone 10001 2345"}},
        {"código postal 28013", {"«28013» telephone 28013"}},
        {"C.P. 41001 Sevilla", {"«41001» telephone 41001"}},
        {"邮编200030", {"«200030» telephone 200030"}},
        {"邮政编码：100871", {"«100871» telephone 100871"}},
        {"郵便番号は〒100-0001です", {"«100-0001» telephone 100 0001"}},
        {"〒1500002", {"«1500002» telephone 1500002"}},
        {"〒１００－０００１", {"«１００－０００１» telephone 100 0001"}},
        {"０３－１２３４－５６７８", {"«０３－１２３４－５６７８» telephone 03 1234 5678"}},
        // A count after such a word, and a postcode's shape with no such word.
        {"zip 300 files", {"«300» amount 300"}},
        {"100-0001", {"«100» amount 100", "«0001» amount 0001"}},
        {"28013 Madrid", {"«28013» amount 28013"}},
        // Grouped amounts stay amounts, announced or not.
        {"1 000 000", {"«1 000 000» amount 1000000"}},
        {"5 100 200", {"«5 100 200» amount 5100200"}},
        {"call 1 000 000 people", {"«1 000 000» amount 1000000"}},
        {"phone 5 100 200", {"«5 100 200» amount 5100200"}},
        {"phone 10 000 000", {"«10 000 000» amount 10000000"}},
        {"612 345 678", {"«612 345 678» amount 612345678"}},
        // Money, a unit or decimals after the digits make them an amount.
        {"Tel 612 345 678 €", {"«612 345 678 €» amount 612345678 money"}},
        {"call $5551234", {"«$5551234» amount 5551234 money"}},
        {"call 911.5", {"«911.5» amount 911"}},
        {"拨打110%", {"«110%» amount 110"}},
        // An announcing word only whole, and right before the number or its connecting words.
        {"hotel 5551234", {"«5551234» amount 5551234"}},
        {"call the 5551234", {"«5551234» amount 5551234"}},
        // Counts after a verb that announces, and short numbers of no service's shape.
        {"call 300 customers", {"«300» amount 300"}},
        {"call 2 friends", {"«2» amount 2"}},
        {"拨打100", {"«100» amount 100"}},
        {"110人和12306人", {"«110» amount 110", "«12306» amount 12306"}},
        // Codes led by a zero are amounts the spellers say digit by digit.
        {"0042 y 08002", {"«0042» amount 0042", "«08002» amount 08002"}},
        // Lists of numbers.
        {"12 34 56 78", {"«12» amount 12", "«34» amount 34", "«56» amount 56", "«78» amount 78"}},
        {"call 12 34 56", {"«12» amount 12", "«34» amount 34", "«56» amount 56"}},
    };
    for (const NumberWriting& writing : {pointWriting, commaWriting}) {
        for (const auto& [text, forms] : cases) {
            EXPECT_EQ(scanned(text, writing), forms) << text;
        }
    }
}

TEST(CodesAndTelephoneNumbersTests, EnglishSaysCodesAndTelephoneGroupsDigitByDigit) {
    expectRead(englishNumberSpeller(),
               {
                   {"Agent 007", "Agent zero zero seven"},
                   {"MA 02139", "MA zero two one three nine"},
                   {"Call 555-1234", "Call five five five, one two three four"},
                   {"Call 911 now", "Call nine one one now"},
                   {"phone: 5551234", "phone: five five five one two three four"},
                   {"area code 0161", "area code zero one six one"},
                   {"Boston, MA 02139-4307.",
                    "Boston, MA zero two one three nine, four three zero seven."},
                   {"zip code 90210", "zip code nine zero two one zero"},
                   {"zip 300 files", "zip three hundred files"},
                   {"call 300 customers", "call three hundred customers"},
               });
}

TEST(CodesAndTelephoneNumbersTests, LuxTtsSaysCodesAndTelephoneGroupsDigitByDigit) {
    expectRead(luxTtsNumberSpeller(),
               {
                   {"007", " zero zero seven "},
                   {"MA 02139", "MA  zero two one three nine "},
                   {"Call 555-1234", "Call  five five five, one two three four "},
                   {"dial 999", "dial  nine nine nine "},
                   {"code 0042.", "code  zero zero four two ."},
                   {"MA 02139-4307", "MA  zero two one three nine, four three zero seven "},
                   {"call 300 customers", "call  three hundred  customers"},
               });
}

TEST(CodesAndTelephoneNumbersTests, SpanishSaysCodesAndTelephoneGroupsDigitByDigit) {
    expectRead(
        spanishNumberSpeller(),
        {
            {"007", "cero cero siete"},
            {"0042", "cero cero cuatro dos"},
            {"08002 Barcelona", "cero ocho cero cero dos Barcelona"},
            {"el prefijo 034", "el prefijo cero tres cuatro"},
            // A day before its month is its number.
            {"el 05 de mayo", "el cinco de mayo"},
            {"el 01 de Enero", "el uno de Enero"},
            {"Llámame al 612 345 678",
             "Llámame al seis uno dos, tres cuatro cinco, seis siete ocho"},
            {"91 123 45 67", "nueve uno, uno dos tres, cuatro cinco, seis siete"},
            {"Llama al 112", "Llama al uno uno dos"},
            {"código postal 28013", "código postal dos ocho cero uno tres"},
            {"Marca el 612 345 678", "Marca el seis uno dos, tres cuatro cinco, seis siete ocho"},
            {"teléfono: 555-1234", "teléfono: cinco cinco cinco, uno dos tres cuatro"},
            {"612 345 678 euros",
             "seiscientos doce millones trescientos cuarenta y "
             "cinco mil seiscientos setenta y ocho euros"},
        });
}

TEST(CodesAndTelephoneNumbersTests, FrenchSaysCodesDigitByDigitAndTelephoneNumbersInPairs) {
    expectRead(frenchNumberSpeller(),
               {
                   {"007", "zéro zéro sept"},
                   {"code 0042", "code zéro zéro quatre deux"},
                   {"75008 Paris et 08002",
                    "soixante-quinze mille huit Paris et zéro huit "
                    "zéro zéro deux"},
                   // A day before its month is its number.
                   {"le 05 mai", "le cinq mai"},
                   {"Appelez le 112", "Appelez le cent douze"},
                   {"Appelez-nous au 06 12 34 56 78",
                    "Appelez-nous au zéro six, douze, trente-quatre, cinquante-six, "
                    "soixante-dix-huit"},
                   {"tél. 555-1234", "tél. cinq cinq cinq, douze trente-quatre"},
                   {"code postal 13001", "code postal un trois zéro zéro un"},
               });
}

TEST(CodesAndTelephoneNumbersTests, MandarinSaysCodesAndTelephoneDigitsWithYao) {
    expectRead(mandarinNumberSpeller(),
               {
                   {"021-64381234", "零二幺 六四三八幺二三四"},
                   {"手机号是139 1234 5678", "手机号是幺三九 幺二三四 五六七八"},
                   {"拨打110", "拨打幺幺零"},
                   {"请拨打120或", "请拨打幺二零或"},
                   {"12306网站", "幺二三零六网站"},
                   {"电话：5551234", "电话：五五五幺二三四"},
                   {"编号007", "编号零零七"},
                   {"代码0042", "代码零零四二"},
                   {"邮编200030", "邮编二零零零三零"},
                   {"邮政编码：100871", "邮政编码：幺零零八七幺"},
                   // Before the mark of a date's or a clock's part, or after 第, a count.
                   {"05月08日", "五月八日"},
                   {"08点", "八点"},
                   {"第01集", "第一集"},
                   {"110人", "一百一十人"},
               });
}

// A number that the noun before it names an order's, an account's, a card's or a model's, or that
// capital letters run into, is a code said digit by digit; a date's 号, a list's, a count and a
// number after letters not all capitals stay numbers.
TEST(CodesAndTelephoneNumbersTests, MandarinSaysANumberTheWordsBeforeNameACodeDigitByDigit) {
    expectRead(mandarinNumberSpeller(),
               {
                   {"订单号20230915001已发货", "订单号二零二三零九一五零零一已发货"},
                   {"显卡是RTX 3080", "显卡是RTX 三零八零"},
                   {"银行卡尾号5678", "银行卡尾号五六七八"},
                   {"账号是123456", "账号是一二三四五六"},
                   {"快递单号：7731 已签收", "快递单号：七七三一 已签收"},
                   {"房间号302", "房间号三零二"},
                   {"型号GTX1060的显卡", "型号GTX一零六零的显卡"},
                   {"空客A380客机", "空客A三八零客机"},
                   {"符合ISO 9001标准", "符合ISO 九零零一标准"},
                   {"請輸入帳號碼123", "請輸入帳號碼一二三"},
                   // A date's 号, a list's, a short number, a count after capitals, and a name
                   // not all in capitals stay numbers.
                   {"5月1号12点见", "五月一号十二点见"},
                   {"第3号选手", "第三号选手"},
                   {"座位号12", "座位号十二"},
                   {"GDP 1200亿元", "GDP 一千二百亿元"},
                   {"VIP 300个", "VIP 三百个"},
                   {"G20峰会", "G二十峰会"},
                   {"iPhone 15", "iPhone 十五"},
                   {"号称100万", "号称一百万"},
               });
}

TEST(CodesAndTelephoneNumbersTests, JapaneseSaysCodesAndTelephoneDigitsOneByOne) {
    expectRead(
        japaneseNumberSpeller(),
        {
            {"007", " ゼロゼロなな"},
            {"コード0042です", "コード ゼロゼロよんにです"},
            {"携帯番号は555-1234です", "携帯番号は ごごごのいちにさんよんです"},
            {"電話：5551234", "電話： ごごごいちにさんよん"},
            {"郵便番号は〒100-0001です", "郵便番号は〒 いちゼロゼロのゼロゼロゼロいちです"},
            {"03-12345678", " ゼロさんのいちにさんよんごろくななはち"},
            {"〒１５０－０００２", "〒 いちごゼロのゼロゼロゼロに"},
            {"フリーダイヤル0120-123-456", "フリーダイヤル ゼロいちにゼロのいちにさんのよんごろく"},
            // Before a counter, a count.
            {"04時", " よじ"},
        });
}

}  // namespace codes_and_telephone_numbers_tests
