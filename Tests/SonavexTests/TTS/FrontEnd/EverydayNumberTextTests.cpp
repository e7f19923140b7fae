// Everyday sentences with amounts in them (prices, temperatures, times, scores, recipes,
// percentages) in every language a synthesizer reads, through each front end up to the text its
// phonemizer is handed. A phonemizer drops what it cannot read as a word, so a digit, a percent
// or currency sign or a vulgar fraction that reaches it is an amount the listener never hears;
// and each line must carry the words its amount is read as.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/Corvina/CorvinaManager.h"
#include "Sonavex/TTS/FrontEnd/English/StyleTTS2Phonemizer.h"
#include "Sonavex/TTS/FrontEnd/French/FrenchG2P.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseCutlet.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseCutletNormalization.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinG2P.h"
#include "Sonavex/TTS/FrontEnd/Spanish/SpanishG2P.h"
#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsG2p.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudEnglishFrontEnd.h"

namespace {

enum class Tongue { english, spanish, french, mandarin, japanese };

struct EverydayLine {
    Tongue tongue;
    std::string_view text;
    // What the handed text must hold, each as written here (runs of white space count as one
    // blank): the amount's reading, or " | " between readings that are all right.
    std::vector<std::string_view> words;
};

// clang-format off
const std::vector<EverydayLine> everydayLines = {
    {Tongue::english, "The jacket is 50% off today.", {"fifty percent"}},
    {Tongue::english, "Tickets cost $12 each.", {"twelve dollars"}},
    {Tongue::english, "The fee is €5 per person.", {"five euros"}},
    {Tongue::english, "A coffee is £3.20 here.", {"three pounds and twenty pence | three pounds twenty"}},
    {Tongue::english, "The car sold for $1,000.50 at auction.", {"one thousand dollars and fifty cents | one thousand dollars, fifty cents"}},
    {Tongue::english, "He paid 1000 dollars for the bike.", {"one thousand dollars"}},
    {Tongue::english, "It is -5 degrees outside.", {"minus five"}},
    {Tongue::english, "The reading fell to −3.5 overnight.", {"minus three point five"}},
    {Tongue::english, "The meeting starts at 9:00 sharp.", {"nine o'clock"}},
    {Tongue::english, "The train leaves at 10:05 from platform 2.", {"ten oh five", "platform two"}},
    {Tongue::english, "Only .5 of a point separated them.", {"point five"}},
    {Tongue::english, "Add 1½ cups of flour.", {"one and a half"}},
    {Tongue::english, "Stir in ¾ cup of milk.", {"three quarters"}},
    {Tongue::english, "Use ¼ teaspoon of salt.", {"one quarter"}},
    {Tongue::english, "Pi is roughly 3.14159.", {"three point one four one five nine"}},
    {Tongue::english, "The final score was 3-1.", {"three-one | three - one"}},
    {Tongue::english, "Prices rose 2.5% last year.", {"two point five percent"}},
    {Tongue::english, "The room holds 1 000 people.", {"one thousand"}},
    {Tongue::english, "The bill came to ¥1,200 in total.", {"one thousand two hundred yen | one thousand, two hundred yen | twelve hundred yen"}},
    {Tongue::english, "Set the oven to 180 degrees for 25 minutes.", {"one hundred eighty degrees", "twenty five minutes | twenty-five minutes"}},
    {Tongue::english, "Her flight lands at 6:45 tomorrow.", {"six forty five | six forty-five"}},
    {Tongue::english, "Interest is charged at 0.75% a month.", {"zero point seven five percent"}},
    {Tongue::english, "They won by 21 points in the 4th quarter.", {"twenty one points | twenty-one points", "fourth quarter"}},
    {Tongue::english, "Temperatures reach -12 at night in January.", {"minus twelve"}},
    {Tongue::english, "Mix ½ cup of sugar with 2 eggs.", {"one half cup", "two eggs"}},
    {Tongue::english, "Read pages 5 -10 before class.", {"pages five to ten"}},
    {Tongue::english, "The library was closed from 1990 -2000.", {"nineteen ninety to two thousand"}},
    {Tongue::english, "Add 3/4 cup of water and 1 1/2 cups of rice.", {"three quarters", "one and a half cups"}},
    {Tongue::english, "The shutter stays open for 1/2,000 of a second, and the ratio is 3/2.", {"one two thousandth", "three halves"}},
    {Tongue::english, "The shop opened on 2024-05-06.", {"May sixth | sixth of May", "twenty twenty four | twenty twenty-four"}},
    {Tongue::english, "Call us at 555 123 4567 today.", {"five five five", "one two three", "four five six seven"}},
    {Tongue::english, "It was −5 °C at dawn and +5 by noon.", {"minus five degrees Celsius", "plus five"}},
    {Tongue::english, "The tolerance is ±5 microns.", {"plus or minus five microns"}},
    {Tongue::english, "Bake at 350°F until golden.", {"three hundred fifty degrees Fahrenheit | three hundred and fifty degrees Fahrenheit"}},
    {Tongue::english, "The grant was $5 million and the loan $1.2 billion.", {"five million dollars", "one point two billion dollars"}},
    {Tongue::english, "The formula H₂O has 3 atoms and the area is x².", {"H two O", "three atoms", "x squared"}},
    {Tongue::english, "Step ① of 3 comes before chapter Ⅻ.", {"Step one", "chapter twelve"}},
    {Tongue::english, "The help desk is open 24/7 and runs v1.2.3 of the app.", {"twenty four seven | twenty-four seven", "version one point two point three"}},
    {Tongue::english, "Cook for 20-30 minutes, stirring often.", {"twenty to thirty minutes"}},
    {Tongue::english, "The 1990-2000 decade changed the web.", {"nineteen ninety to two thousand"}},
    {Tongue::english, "The office is open 9:00-17:00 on weekdays.", {"to seventeen hundred"}},
    {Tongue::english, "Music of the 1990s and the '60s filled the hall.", {"nineteen nineties", "sixties"}},
    {Tongue::english, "Seats cost $40-$60 and parking $5-10.", {"forty dollars to sixty dollars", "five to ten dollars"}},
    {Tongue::english, "The score is 1-3 at half time.", {"one-three | one - three"}},
    {Tongue::spanish, "El abrigo tiene un 50% de descuento.", {"cincuenta por ciento"}},
    {Tongue::spanish, "La entrada cuesta 12 €.", {"doce euros"}},
    {Tongue::spanish, "El precio es de 10 000 euros.", {"diez mil euros"}},
    {Tongue::spanish, "Asistieron 1 000 personas.", {"mil"}},
    {Tongue::spanish, "Pi vale aproximadamente 3,14159.", {"tres coma uno cuatro uno cinco nueve"}},
    {Tongue::spanish, "Hace -5 grados en la calle.", {"menos cinco"}},
    {Tongue::spanish, "La reunión empieza a las 9:00.", {"las nueve"}},
    {Tongue::spanish, "El tren sale a las 10:30.", {"diez y media"}},
    {Tongue::spanish, "Añade 1½ tazas de harina.", {"una y media"}},
    {Tongue::spanish, "Usa ¼ de cucharadita de sal.", {"un cuarto"}},
    {Tongue::spanish, "El marcador final fue 3 a 1.", {"tres a uno"}},
    {Tongue::spanish, "Los precios subieron un 2,5% el año pasado.", {"dos coma cinco por ciento"}},
    {Tongue::spanish, "Pagó $20 por el libro.", {"veinte dólares"}},
    {Tongue::spanish, "Costó £15 en Londres.", {"quince libras"}},
    {Tongue::spanish, "El número era ١٢ en árabe.", {"doce"}},
    {Tongue::spanish, "Compré １２ huevos.", {"doce"}},
    {Tongue::spanish, "La temperatura bajó a −3,5 grados.", {"menos tres coma cinco grados"}},
    {Tongue::spanish, "Horneamos a 180 grados durante 25 minutos.", {"ciento ochenta grados", "veinticinco minutos"}},
    {Tongue::spanish, "Vivo en el piso 21 del edificio.", {"piso veintiuno"}},
    {Tongue::spanish, "El papel A4 se acabó.", {"A cuatro"}},
    {Tongue::spanish, "Tenemos ¾ de la tarta.", {"tres cuartos"}},
    {Tongue::spanish, "La cuenta fue de 45,80 €.", {"cuarenta y cinco euros con ochenta céntimos"}},
    {Tongue::spanish, "Llegaron 21 mujeres y 200 personas más.", {"veintiuna mujeres", "doscientas personas"}},
    {Tongue::spanish, "Vive en el 3.º piso, en la 2ª puerta.", {"tercer piso", "segunda puerta"}},
    {Tongue::spanish, "Lee las páginas 5 -10 del libro.", {"cinco a diez"}},
    {Tongue::spanish, "El vuelo sale a las 14:30 y llega a las 9:00 a.m.", {"catorce y media", "nueve de la mañana"}},
    {Tongue::spanish, "Llámame al 555 123 4567 esta tarde.", {"cinco cinco cinco, uno dos tres, cuatro cinco seis siete"}},
    {Tongue::spanish, "La boda es el 05/06/2024.", {"cinco de junio de dos mil veinticuatro"}},
    {Tongue::spanish, "El coche costó $1,000.50 en total.", {"mil dólares con cincuenta centavos"}},
    {Tongue::spanish, "Instala la v1.2.3 hoy.", {"versión uno punto dos punto tres"}},
    {Tongue::spanish, "El agua, H₂O, hierve a 100 °C.", {"H dos O", "cien grados Celsius"}},
    {Tongue::spanish, "La tienda abre 24/7 y tengo 1 hija.", {"veinticuatro siete", "una hija"}},
    {Tongue::spanish, "La proporción es 3/2.", {"tres medios"}},
    {Tongue::spanish, "Los niños de 10-12 años entran gratis.", {"diez a doce años"}},
    {Tongue::spanish, "La tienda abre de 9:00-18:00.", {"de nueve a dieciocho"}},
    {Tongue::spanish, "Hornear 20-30 minutos.", {"veinte a treinta minutos"}},
    {Tongue::spanish, "El marcador 1-3 no cambió.", {"uno-tres | uno - tres"}},
    {Tongue::french, "Le manteau est à 50% de réduction.", {"cinquante pour cent"}},
    {Tongue::french, "Le billet coûte 12 €.", {"douze euros"}},
    {Tongue::french, "Le prix est de 10 000 euros.", {"dix mille euros"}},
    {Tongue::french, "Il y avait 1 000 personnes.", {"mille"}},
    {Tongue::french, "Pi vaut environ 3,14159.", {"trois virgule un quatre un cinq neuf"}},
    {Tongue::french, "Il fait -5 degrés dehors.", {"moins cinq"}},
    {Tongue::french, "La réunion commence à 9:00.", {"neuf heures"}},
    {Tongue::french, "Le train part à 10:05.", {"dix heures cinq"}},
    {Tongue::french, "Ajoutez 1½ tasse de farine.", {"un et demi"}},
    {Tongue::french, "Prenez ¼ de cuillère de sel.", {"un quart"}},
    {Tongue::french, "Le score final était 3 à 1.", {"trois à un"}},
    {Tongue::french, "Les prix ont augmenté de 2,5% l'an dernier.", {"deux virgule cinq pour cent"}},
    {Tongue::french, "Il a payé $20 pour le livre.", {"vingt dollars"}},
    {Tongue::french, "Cela coûte £15 à Londres.", {"quinze livres"}},
    {Tongue::french, "Le nombre était ١٢ en arabe.", {"douze"}},
    {Tongue::french, "J'ai acheté １２ œufs.", {"douze"}},
    {Tongue::french, "La température est tombée à −3,5 degrés.", {"moins trois virgule cinq degrés"}},
    {Tongue::french, "Faites cuire à 180 degrés pendant 25 minutes.", {"cent quatre-vingts degrés", "vingt-cinq minutes"}},
    {Tongue::french, "J'habite au 21e étage.", {"vingt et unième"}},
    {Tongue::french, "Le format A4 est épuisé.", {"A quatre"}},
    {Tongue::french, "Il reste ¾ du gâteau.", {"trois quarts"}},
    {Tongue::french, "L'addition était de 45,80 €.", {"quarante-cinq euros quatre-vingts"}},
    {Tongue::french, "Il y a 21 filles et 1 femme dans l'équipe.", {"vingt et une filles", "une femme"}},
    {Tongue::french, "Le magasin ouvre à 9h00 et ferme à 14h30.", {"neuf heures", "quatorze heures trente"}},
    {Tongue::french, "Appelez le 01 23 45 67 89 demain.", {"zéro un, vingt-trois, quarante-cinq, soixante-sept, quatre-vingt-neuf"}},
    {Tongue::french, "Lisez les pages 5 -10 ce soir.", {"cinq à dix"}},
    {Tongue::french, "Le rendez-vous est le 06/05/2024.", {"le six mai deux mille vingt-quatre"}},
    {Tongue::french, "La facture était de $1,000.50 au total.", {"mille dollars cinquante"}},
    {Tongue::french, "Installez la v1.2.3 avant lundi.", {"version un point deux point trois"}},
    {Tongue::french, "Il fait −5 °C ce matin.", {"moins cinq degrés Celsius"}},
    {Tongue::french, "Elle est arrivée 1re au 1er tour.", {"première", "premier tour"}},
    {Tongue::french, "L'eau, H₂O, bout à 100 °C.", {"H deux O", "cent degrés Celsius"}},
    {Tongue::french, "Le rapport est de 3/2.", {"trois demis"}},
    {Tongue::french, "Le musée est ouvert 9:00-18:00.", {"de neuf heures à dix-huit heures"}},
    {Tongue::french, "Cuire 20-30 minutes à feu doux.", {"vingt à trente minutes"}},
    {Tongue::french, "Le stage accueille les 10-12 ans.", {"dix à douze ans"}},
    {Tongue::mandarin, "这件外套打５０%折扣。", {"百分之五十"}},
    {Tongue::mandarin, "票价是１２元。", {"十二元"}},
    {Tongue::mandarin, "价格是100，000元。", {"十万元"}},
    {Tongue::mandarin, "今天气温是-5度。", {"负五度"}},
    {Tongue::mandarin, "会议在9:00开始。", {"九点"}},
    {Tongue::mandarin, "火车10:05出发。", {"十点零五分"}},
    {Tongue::mandarin, "圆周率约等于3.14159。", {"三点一四一五九"}},
    {Tongue::mandarin, "加入1½杯面粉。", {"一又二分之一"}},
    {Tongue::mandarin, "用¼茶匙盐。", {"四分之一"}},
    {Tongue::mandarin, "比分是3比1。", {"三比一"}},
    {Tongue::mandarin, "物价去年上涨了2.5%。", {"百分之二点五"}},
    {Tongue::mandarin, "他花了$20买书。", {"二十美元"}},
    {Tongue::mandarin, "这本书卖￥１００。", {"一百元"}},
    {Tongue::mandarin, "气温降到−3.5度。", {"负三点五度"}},
    {Tongue::mandarin, "以180度烘烤25分钟。", {"一百八十度"}},
    {Tongue::mandarin, "他住在21楼。", {"二十一楼"}},
    {Tongue::mandarin, "体重是１２.５公斤。", {"十二点五"}},
    {Tongue::mandarin, "利率是１０%。", {"百分之十"}},
    {Tongue::mandarin, "门票€15一张。", {"十五欧元"}},
    {Tongue::mandarin, "剩下¾的蛋糕。", {"四分之三"}},
    {Tongue::mandarin, "有1000人参加。", {"一千"}},
    {Tongue::mandarin, "那本书花了£8。", {"八英镑"}},
    {Tongue::mandarin, "我买了2个苹果。", {"两个"}},
    {Tongue::mandarin, "他下午2点到。", {"两点"}},
    {Tongue::mandarin, "我们休息2天。", {"两天"}},
    {Tongue::mandarin, "这台电脑卖20000元。", {"两万元"}},
    {Tongue::mandarin, "他排在第2名。", {"第二名"}},
    {Tongue::mandarin, "请拨打13812345678联系我。", {"幺三八幺二三四五六七八"}},
    {Tongue::mandarin, "客服电话是555 123 4567。", {"五五五 幺二三 四五六七"}},
    {Tongue::mandarin, "请阅读第5 -10页。", {"五到十页"}},
    {Tongue::mandarin, "会议定于2024-05-06举行。", {"二零二四年五月六日"}},
    {Tongue::mandarin, "折扣是50 %。", {"百分之五十"}},
    {Tongue::mandarin, "门票5 €一张。", {"五欧元"}},
    {Tongue::mandarin, "服务时间是24/7。", {"二十四杠七"}},
    {Tongue::mandarin, "长宽之比是3/2。", {"二分之三"}},
    {Tongue::mandarin, "展会3月8日-3月10日举行。", {"三月八日到三月十日"}},
    {Tongue::mandarin, "他98年大学毕业。", {"九八年"}},
    {Tongue::mandarin, "90后已经三十多岁了。", {"九零后"}},
    {Tongue::mandarin, "规划期为2021-2025年。", {"二零二一到二零二五年"}},
    {Tongue::mandarin, "营业时间9:00-18:00。", {"九点到十八点"}},
    {Tongue::japanese, "このコートは50%引きです。", {"ごじゅうパーセント"}},
    {Tongue::japanese, "切符は1,200円です。", {"せんにひゃく円"}},
    {Tongue::japanese, "資産は1,000,000,000円です。", {"じゅうおく円"}},
    {Tongue::japanese, "外は-5度です。", {"マイナスご度"}},
    {Tongue::japanese, "会議は9:00に始まります。", {"くじ"}},
    {Tongue::japanese, "電車は10:05に出ます。", {"じゅうじごふん"}},
    {Tongue::japanese, "円周率は約3.14です。", {"さんてんいちよん"}},
    {Tongue::japanese, "小麦粉を1½カップ加えます。", {"いちとにぶんのいち"}},
    {Tongue::japanese, "塩を¼さじ入れます。", {"よんぶんのいち"}},
    {Tongue::japanese, "価格は$20です。", {"にじゅうドル"}},
    {Tongue::japanese, "この本は€15です。", {"じゅうごユーロ"}},
    {Tongue::japanese, "ロンドンで£8でした。", {"はちポンド"}},
    {Tongue::japanese, "卵を１２個買いました。", {"じゅうに個"}},
    {Tongue::japanese, "気温は−3.5度まで下がりました。", {"マイナスさんてんご度"}},
    {Tongue::japanese, "180度で25分焼きます。", {"ひゃくはちじゅう度", "にじゅうご分"}},
    {Tongue::japanese, "物価は2.5%上がりました。", {"にてんごパーセント"}},
    {Tongue::japanese, "人口は120,000,000人です。", {"いちおくにせんまん人"}},
    {Tongue::japanese, "ケーキが¾残っています。", {"よんぶんのさん"}},
    {Tongue::japanese, "料金は¥500です。", {"ごひゃく円"}},
    {Tongue::japanese, "彼は21階に住んでいます。", {"にじゅういっかい"}},
    {Tongue::japanese, "会議は4時からです。", {"よじ"}},
    {Tongue::japanese, "9月1日に出発します。", {"くがつ", "ついたち"}},
    {Tongue::japanese, "20日は休みです。", {"はつか"}},
    {Tongue::japanese, "子供が2人います。", {"ふたり"}},
    {Tongue::japanese, "ペンを3本買いました。", {"さんぼん"}},
    {Tongue::japanese, "彼女は20歳になりました。", {"はたち"}},
    {Tongue::japanese, "あと1分待ってください。", {"いっぷん"}},
    {Tongue::japanese, "電話番号は090-1234-5678です。", {"ゼロきゅうゼロのいちにさんよんのごろくななはち"}},
    {Tongue::japanese, "5 -10ページを読んでください。", {"ごからじゅう"}},
    {Tongue::japanese, "締め切りは2024-05-06です。", {"にせんにじゅうよねんごがつむいか"}},
    {Tongue::japanese, "割引は50 %です。", {"ごじゅうパーセント"}},
    {Tongue::japanese, "入場料は5 €です。", {"ごユーロ"}},
    {Tongue::japanese, "1️⃣を押してください。", {"いち"}},
    {Tongue::japanese, "縦横の比は3/2です。", {"にぶんのさん"}},
    {Tongue::japanese, "予算は1000円-2000円です。", {"せん", "から", "にせん"}},
    {Tongue::japanese, "営業時間は9:00-18:00です。", {"くじから", "じゅうはちじ"}},
    {Tongue::japanese, "所要時間は20-30分です。", {"にじゅうからさんじゅっぷん"}},
};
// clang-format on

// One synthesizer's way from the caller's text to what its phonemizer reads.
struct PhonemizerPath {
    std::string_view name;
    Tongue tongue;
    std::function<std::string(std::string_view)> handedText;
};

const std::vector<PhonemizerPath>& phonemizerPaths() {
    static const std::vector<PhonemizerPath> paths = {
        {"Kokoro English", Tongue::english, &sonavex::RovizeRudEnglishFrontEnd::textForPhonemizer},
        {"Corvina", Tongue::english, &sonavex::CorvinaManager::textForPhonemizer},
        // StyleTTS2 and Tessaro phonemize through the StyleTTS2 phonemizer.
        {"StyleTTS2", Tongue::english, &sonavex::StyleTTS2Phonemizer::textForPhonemizer},
        {"Tessaro", Tongue::english, &sonavex::StyleTTS2Phonemizer::textForPhonemizer},
        {"LuxTTS", Tongue::english, &sonavex::LuxTtsG2p::textForPhonemizer},
        {"Spanish", Tongue::spanish, &sonavex::SpanishG2P::textForPhonemizer},
        {"French", Tongue::french, &sonavex::FrenchG2P::textForPhonemizer},
        // MandarinG2P::phonemize cuts the characters of this text.
        {"Mandarin", Tongue::mandarin, &sonavex::MandarinG2P::textForPhonemizer},
        // Kokoro's Japanese route folds the half-width forms; the cutlet front end then
        // tokenizes the text it prepares for its phonemizer.
        {"Japanese", Tongue::japanese,
         [](std::string_view text) {
             return sonavex::JapaneseCutlet::textForPhonemizer(
                 sonavex::JapaneseCutlet::foldingHalfWidthForms(text));
         }},
    };
    return paths;
}

bool isVulgarFraction(char32_t scalar) {
    return (scalar >= 0x2150 && scalar <= 0x215E) || (scalar >= 0xBC && scalar <= 0xBE) ||
           scalar == 0x2044;
}

// The characters of the text no phonemizer reads as part of a word: a decimal digit of any
// script, a percent or currency sign, a vulgar fraction or the fraction slash.
std::string unreadableAmountCharacters(std::string_view text) {
    using platform::text::GeneralCategory;
    std::string found;
    for (const char32_t scalar : platform::text::unicodeScalars(text)) {
        const GeneralCategory category = platform::text::generalCategory(scalar);
        if (category == GeneralCategory::decimalNumber ||
            category == GeneralCategory::currencySymbol || scalar == U'%' || scalar == U'\uFF05' ||
            isVulgarFraction(scalar)) {
            found += platform::text::utf8(scalar);
        }
    }
    return found;
}

// The text with every run of white space one blank: the padding some readers set around the
// words is no part of what is heard.
std::string singleBlanks(std::string_view text) {
    std::string blanked;
    for (const char character : text) {
        const bool blank = character == ' ' || character == '\t' || character == '\n';
        if (!blank) {
            blanked += character;
        } else if (!blanked.empty() && blanked.back() != ' ') {
            blanked += ' ';
        }
    }
    return blanked;
}

// Whether the text holds one of the readings " | " separates.
bool holdsOneReading(std::string_view text, std::string_view readings) {
    constexpr std::string_view separator = " | ";
    while (true) {
        const std::size_t cut = readings.find(separator);
        if (text.find(readings.substr(0, cut)) != std::string_view::npos) {
            return true;
        }
        if (cut == std::string_view::npos) {
            return false;
        }
        readings.remove_prefix(cut + separator.size());
    }
}

TEST(EverydayNumberTextTests, CorpusHoldsAtLeastAHundredLinesInEveryLanguage) {
    EXPECT_GE(everydayLines.size(), 100U);
    for (const Tongue tongue :
         {Tongue::english, Tongue::spanish, Tongue::french, Tongue::mandarin, Tongue::japanese}) {
        const auto lines = std::ranges::count(everydayLines, tongue, &EverydayLine::tongue);
        EXPECT_GE(lines, 15) << static_cast<int>(tongue);
    }
    for (const EverydayLine& line : everydayLines) {
        EXPECT_FALSE(unreadableAmountCharacters(line.text).empty()) << line.text;
        EXPECT_FALSE(line.words.empty()) << line.text;
    }
}

TEST(EverydayNumberTextTests, EveryPhonemizerIsHandedTheAmountsAsWords) {
    for (const PhonemizerPath& path : phonemizerPaths()) {
        for (const EverydayLine& line : everydayLines) {
            if (line.tongue != path.tongue) {
                continue;
            }
            const std::string handed = path.handedText(line.text);
            EXPECT_EQ(unreadableAmountCharacters(handed), "")
                << path.name << ": \"" << line.text << "\" gives \"" << handed << "\"";
            const std::string heard = singleBlanks(handed);
            for (const std::string_view words : line.words) {
                EXPECT_TRUE(holdsOneReading(heard, words))
                    << path.name << ": \"" << line.text << "\" gives \"" << handed
                    << "\", without \"" << words << "\"";
            }
        }
    }
}

}  // namespace
