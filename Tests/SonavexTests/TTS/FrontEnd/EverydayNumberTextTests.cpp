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

// Joins the corpus to the front ends: a line is run through the paths that carry the same value. A
// value added here must also go into phonemizerPaths() and into the list of tongues in the corpus
// test, because a line whose tongue has no path is skipped by both reading tests without any
// failure.
enum class Tongue { english, spanish, french, mandarin, japanese };

// One sentence and what must be heard of it. The members are filled by position, so their order is
// part of how the tables below are written. The views point at string literals, which live as long
// as the program; a view of a temporary string put here would dangle before the tests ran.
struct EverydayLine {
    // Chooses the paths this line goes through. An English line is run five times, once for each
    // of the five English paths, so its words must suit all five; a line in another tongue is run
    // once.
    Tongue tongue;
    // Passed to the front end exactly as written, combining marks, full-width digits and line
    // breaks included. In everydayLines it must hold at least one character that
    // unreadableAmountCharacters() reports, which the corpus test checks; everydayAddressLines is
    // not held to that.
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
    {Tongue::english, "Elizabeth II reigned for 70 years.", {"Elizabeth the second", "seventy years"}},
    {Tongue::english, "World War II ended in 1945.", {"World War two", "nineteen forty five | nineteen forty-five"}},
    {Tongue::english, "Henry VIII had 6 wives.", {"Henry the eighth", "six wives"}},
    {Tongue::english, "Was $\u03365\u03360\u0336, now $30.", {"fifty dollars", "thirty dollars"}},
    {Tongue::english, "I read Chapter IV on page 1\u03322\u0332.", {"Chapter four", "page twelve"}},
    {Tongue::english, "Agent 007 is back in cinemas.", {"zero zero seven"}},
    {Tongue::english, "Send it to Cambridge, MA 02139 by Friday.", {"zero two one three nine"}},
    {Tongue::english, "Call 555-1234 to book a table.", {"five five five, one two three four"}},
    {Tongue::english, "In an emergency, dial 911.", {"nine one one"}},
    {Tongue::english, "Phone us on 0161 496 0000 today.", {"zero one six one, four nine six, zero zero zero zero"}},
    {Tongue::english, "Write to Boston, MA 02139-4307.", {"zero two one three nine, four three zero seven"}},
    {Tongue::english, "The zip code is 90210.", {"nine zero two one zero"}},
    {Tongue::english, "The store opens at 9am and closes at 8pm.", {"nine a m", "eight p m | eight pm"}},
    {Tongue::english, "The club sold its striker for £1.5m last summer.", {"one point five million pounds"}},
    {Tongue::english, "Her starting salary is $85k a year.", {"eighty five thousand dollars | eighty-five thousand dollars"}},
    {Tongue::english, "He is 6 ft tall and weighs 80 kg.", {"six feet", "eighty kilograms"}},
    {Tongue::english, "The flat is 120 m² with a 5 m balcony.", {"one hundred twenty square meters", "a five meter balcony"}},
    {Tongue::english, "Drive at 130 km/h on the motorway and 30 mph in town.", {"one hundred thirty kilometers per hour", "thirty miles per hour"}},
    {Tongue::english, "Cook for 20-30 minutes, stirring often.", {"twenty to thirty minutes"}},
    {Tongue::english, "The 1990-2000 decade changed the web.", {"nineteen ninety to two thousand"}},
    {Tongue::english, "The office is open 9:00-17:00 on weekdays.", {"to seventeen hundred"}},
    {Tongue::english, "Music of the 1990s and the '60s filled the hall.", {"nineteen nineties", "sixties"}},
    {Tongue::english, "Seats cost $40-$60 and parking $5-10.", {"forty dollars to sixty dollars", "five to ten dollars"}},
    {Tongue::english, "The score is 1-3 at half time.", {"one-three | one - three"}},
    {Tongue::english, "The school has 1250 pupils.", {"one thousand two hundred fifty pupils | one thousand, two hundred fifty pupils"}},
    {Tongue::english, "We shipped 1008 parcels last week.", {"one thousand eight parcels | one thousand, eight parcels"}},
    {Tongue::english, "More than 1000 volunteers came.", {"one thousand volunteers"}},
    {Tongue::english, "She was born in May 1999.", {"May nineteen ninety nine | May nineteen ninety-nine"}},
    {Tongue::english, "The flight lands at 01:00 am.", {"one a m"}},
    {Tongue::english, "The shop opens at 07:45 AM.", {"seven forty five a m | seven forty-five a m"}},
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
    {Tongue::spanish, "Vivo en el 3.º B desde 2019.", {"tercero B"}},
    {Tongue::spanish, "Subimos al 1.er piso.", {"primer piso"}},
    {Tongue::spanish, "Felipe VI reina desde 2014.", {"Felipe sexto"}},
    {Tongue::spanish, "El siglo XXI empezó en 2001.", {"siglo veintiuno"}},
    {Tongue::spanish, "Antes costaba 1\u03360\u03360\u0336 euros.", {"cien euros"}},
    {Tongue::spanish, "La paciente tuvo 1 crisis leve.", {"una crisis"}},
    {Tongue::spanish, "El agente 007 vuelve al cine.", {"cero cero siete"}},
    {Tongue::spanish, "Llámame al 612 345 678 mañana.", {"seis uno dos, tres cuatro cinco, seis siete ocho"}},
    {Tongue::spanish, "La oficina está en el 91 123 45 67.", {"nueve uno, uno dos tres, cuatro cinco, seis siete"}},
    {Tongue::spanish, "El código postal es 08002.", {"cero ocho cero cero dos"}},
    {Tongue::spanish, "En caso de emergencia, llama al 112.", {"uno uno dos"}},
    {Tongue::spanish, "Mi código postal es 28013.", {"dos ocho cero uno tres"}},
    {Tongue::spanish, "Mi móvil es 654 32 10 98.", {"seis cinco cuatro, tres dos, uno cero, nueve ocho"}},
    {Tongue::spanish, "La reunión es a la 1 de la tarde.", {"a la una de la tarde"}},
    {Tongue::spanish, "Añade 250 g de harina y 500 ml de leche.", {"doscientos cincuenta gramos", "quinientos mililitros"}},
    {Tongue::spanish, "El maratón tiene 42,195 km.", {"cuarenta y dos coma uno nueve cinco kilómetros"}},
    {Tongue::spanish, "El piso de 120 m² se vendió por 3 M€.", {"ciento veinte metros cuadrados", "tres millones de euros"}},
    {Tongue::spanish, "La tienda abre a las 10:00 h y cierra a las 21:30 h.", {"a las diez y cierra", "a las veintiuna y media."}},
    {Tongue::spanish, "Los niños de 10-12 años entran gratis.", {"diez a doce años"}},
    {Tongue::spanish, "La tienda abre de 9:00-18:00.", {"de nueve a dieciocho"}},
    {Tongue::spanish, "Hornear 20-30 minutos.", {"veinte a treinta minutos"}},
    {Tongue::spanish, "El marcador 1-3 no cambió.", {"uno a tres"}},
    {Tongue::french, "Le manteau est à 50% de réduction.", {"cinquante pour cent"}},
    {Tongue::french, "Le billet coûte 12 €.", {"douze euros"}},
    {Tongue::french, "Le prix est de 10 000 euros.", {"dix mille euros"}},
    {Tongue::french, "Il y avait 1 000 personnes.", {"mille"}},
    {Tongue::french, "Pi vaut environ 3,14159.", {"trois virgule un quatre un cinq neuf"}},
    {Tongue::french, "Il fait -5 degrés dehors.", {"moins cinq"}},
    {Tongue::french, "La réunion commence à 9:00.", {"neuf heures"}},
    {Tongue::french, "Le train part à 10:05.", {"dix heures cinq"}},
    {Tongue::french, "Ajoutez 1½ tasse de farine.", {"une et demie"}},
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
    {Tongue::french, "Ajoutez 1 cuillère de sucre et 1 pincée de sel.", {"une cuillère", "une pincée"}},
    {Tongue::french, "Versez 1 tasse de lait.", {"une tasse"}},
    {Tongue::french, "L'équipe compte 21 joueuses.", {"vingt et une joueuses"}},
    {Tongue::french, "Louis XIV est né en 1638.", {"Louis quatorze"}},
    {Tongue::french, "Au XXe siècle, 2 guerres ont éclaté.", {"vingtième siècle", "deux guerres"}},
    {Tongue::french, "Le prix était 1\u03365\u0336 euros.", {"quinze euros"}},
    {Tongue::french, "L'agent 007 revient au cinéma.", {"zéro zéro sept"}},
    {Tongue::french, "En cas d'urgence, appelez le 112.", {"cent douze"}},
    {Tongue::french, "Le code d'accès est 0042.", {"zéro zéro quatre deux"}},
    {Tongue::french, "Tél. : 01 23 45 67 89", {"zéro un, vingt-trois, quarante-cinq, soixante-sept, quatre-vingt-neuf"}},
    {Tongue::french, "Le magasin ouvre à 9 h et ferme à 18 h.", {"neuf heures", "dix-huit heures"}},
    {Tongue::french, "Le train arrive à 17 h 30 et repart à 21h.", {"dix-sept heures trente", "vingt et une heures"}},
    {Tongue::french, "Il est rentré à 1 h du matin.", {"une heure du matin"}},
    {Tongue::french, "Le chantier coûte 3 M€ pour 250 km de voies.", {"trois millions d'euros", "deux cent cinquante kilomètres"}},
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
    {Tongue::mandarin, "今天新增2例确诊病例。", {"两例"}},
    {Tongue::mandarin, "昨晚发生了2起交通事故。", {"两起"}},
    {Tongue::mandarin, "他们完成了2项任务。", {"两项"}},
    {Tongue::mandarin, "她连续参加了2届奥运会。", {"两届"}},
    {Tongue::mandarin, "我买了2盒牛奶。", {"两盒"}},
    {Tongue::mandarin, "我有2 个问题。", {"两 个"}},
    {Tongue::mandarin, "我们进入了工业4.0时代。", {"四点零"}},
    {Tongue::mandarin, "今晚播出3·15晚会。", {"三一五"}},
    {Tongue::mandarin, "9·11事件震惊了世界。", {"九一一"}},
    {Tongue::mandarin, "当地发生了8.0级地震。", {"八点零级"}},
    {Tongue::mandarin, "圆周率约为３．１４。", {"三点一四"}},
    {Tongue::mandarin, "他住在2楼，排在第2位。", {"二楼", "第二位"}},
    {Tongue::mandarin, "他扛回来2袋大米。", {"两袋"}},
    {Tongue::mandarin, "纪念2·28事件。", {"二二八"}},
    {Tongue::mandarin, "原价1\u03360\u03360\u0336元，现价80元。", {"一百元"}},
    {Tongue::mandarin, "比赛在2\u03320\u03322\u03324\u0332年举行。", {"二零二四年"}},
    {Tongue::mandarin, "上海的区号是021-64381234。", {"零二幺 六四三八幺二三四"}},
    {Tongue::mandarin, "我的手机号是139 1234 5678。", {"幺三九 幺二三四 五六七八"}},
    {Tongue::mandarin, "遇到危险请拨打110。", {"幺幺零"}},
    {Tongue::mandarin, "火车票可以在12306网站购买。", {"幺二三零六"}},
    {Tongue::mandarin, "特工007回来了。", {"零零七"}},
    {Tongue::mandarin, "北京大学的邮编是100871。", {"幺零零八七幺"}},
    {Tongue::mandarin, "有问题请打10086客服。", {"幺零零八六"}},
    {Tongue::mandarin, "他每天跑5km，体重70kg。", {"五公里", "七十公斤"}},
    {Tongue::mandarin, "这套120m²的房子卖了$85k。", {"一百二十平方米", "八万五千美元"}},
    {Tongue::mandarin, "展会3月8日-3月10日举行。", {"三月八日到三月十日"}},
    {Tongue::mandarin, "他98年大学毕业。", {"九八年"}},
    {Tongue::mandarin, "90后已经三十多岁了。", {"九零后"}},
    {Tongue::mandarin, "规划期为2021-2025年。", {"二零二一到二零二五年"}},
    {Tongue::mandarin, "营业时间9:00-18:00。", {"九点到十八点"}},
    {Tongue::japanese, "このコートは50%引きです。", {"ごじゅうパーセント"}},
    {Tongue::japanese, "切符は1,200円です。", {"せんにひゃくえん"}},
    {Tongue::japanese, "資産は1,000,000,000円です。", {"じゅうおくえん"}},
    {Tongue::japanese, "外は-5度です。", {"マイナスごど"}},
    {Tongue::japanese, "会議は9:00に始まります。", {"くじ"}},
    {Tongue::japanese, "電車は10:05に出ます。", {"じゅうじごふん"}},
    {Tongue::japanese, "円周率は約3.14です。", {"さんてんいちよん"}},
    {Tongue::japanese, "小麦粉を1½カップ加えます。", {"いちとにぶんのいち"}},
    {Tongue::japanese, "塩を¼さじ入れます。", {"よんぶんのいち"}},
    {Tongue::japanese, "価格は$20です。", {"にじゅうドル"}},
    {Tongue::japanese, "この本は€15です。", {"じゅうごユーロ"}},
    {Tongue::japanese, "ロンドンで£8でした。", {"はちポンド"}},
    {Tongue::japanese, "卵を１２個買いました。", {"じゅうにこ"}},
    {Tongue::japanese, "気温は−3.5度まで下がりました。", {"マイナスさんてんごど"}},
    {Tongue::japanese, "180度で25分焼きます。", {"ひゃくはちじゅうど", "にじゅうごふん"}},
    {Tongue::japanese, "物価は2.5%上がりました。", {"にてんごパーセント"}},
    {Tongue::japanese, "人口は120,000,000人です。", {"いちおくにせんまんにん"}},
    {Tongue::japanese, "ケーキが¾残っています。", {"よんぶんのさん"}},
    {Tongue::japanese, "料金は¥500です。", {"ごひゃくえん"}},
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
    {Tongue::japanese, "りんごを1つください。", {"ひとつ"}},
    {Tongue::japanese, "ケーキを3分の1食べました。", {"さんぶんのいち"}},
    {Tongue::japanese, "3月に引っ越します。", {"さんがつ"}},
    {Tongue::japanese, "6時に起きました。", {"ろくじ"}},
    {Tongue::japanese, "3人で行きました。", {"さんにん"}},
    {Tongue::japanese, "1週間休みます。", {"いっしゅうかん"}},
    {Tongue::japanese, "完成まで1ヶ月かかります。", {"いっかげつ"}},
    {Tongue::japanese, "事務所は1丁目にあります。", {"いっちょうめ"}},
    {Tongue::japanese, "問い合わせが1件ありました。", {"いっけん"}},
    {Tongue::japanese, "2泊3日の旅行です。", {"にはく", "みっか"}},
    {Tongue::japanese, "通りに3軒の店があります。", {"さんげん"}},
    {Tongue::japanese, "牧場に牛が1頭います。", {"いっとう"}},
    {Tongue::japanese, "息子は5歳です。", {"ごさい"}},
    {Tongue::japanese, "靴を1足買いました。", {"いっそく"}},
    {Tongue::japanese, "1歩ずつ進みましょう。", {"いっぽ"}},
    {Tongue::japanese, "次の会議は3/4（火）です。", {"さんがつよっか", "かようび"}},
    {Tongue::japanese, "人口は1億2000万人です。", {"いちおく", "にせんまんにん"}},
    {Tongue::japanese, "創立10周年を祝います。", {"じゅっしゅうねん"}},
    {Tongue::japanese, "材料は2人分です。", {"ふたりぶん"}},
    {Tongue::japanese, "21世紀の課題です。", {"にじゅういっせいき"}},
    {Tongue::japanese, "1番線に電車が来ます。", {"いちばんせん"}},
    {Tongue::japanese, "定価1\u03360\u03360\u03360\u0336円が今は800円です。", {"せん"}},
    {Tongue::japanese, "エージェント007が帰ってきた。", {"ゼロゼロなな"}},
    {Tongue::japanese, "電話番号は03-12345678です。", {"ゼロさんのいちにさんよんごろくななはち"}},
    {Tongue::japanese, "郵便番号は〒100-0001です。", {"いちゼロゼロのゼロゼロゼロいち"}},
    {Tongue::japanese, "携帯は090-1234-5678です。", {"ゼロきゅうゼロのいちにさんよんのごろくななはち"}},
    {Tongue::japanese, "お問い合わせは０３－１２３４－５６７８まで。", {"ゼロさんのいちにさんよんのごろくななはち"}},
    {Tongue::japanese, "毎朝5km走ります。", {"ごキロメートル"}},
    {Tongue::japanese, "契約金は£1.5mでした。", {"ひゃくごじゅうまんポンド"}},
    {Tongue::japanese, "砂糖を250g入れます。", {"にひゃくごじゅうグラム"}},
    {Tongue::japanese, "予算は1000円-2000円です。", {"せん", "から", "にせん"}},
    {Tongue::japanese, "営業時間は9:00-18:00です。", {"くじから", "じゅうはちじ"}},
    {Tongue::japanese, "所要時間は20-30分です。", {"にじゅうからさんじゅっぷん"}},
    // Readings the words around decide: days, scale letters, 两, Roman numerals, ordinals.
    {Tongue::english, "Nearly 1.2m people live there, behind a wall 2m high.", {"one point two million people", "two meters high"}},
    {Tongue::english, "Queen Elizabeth I reigned for 44 years.", {"Elizabeth the first", "forty four years | forty-four years"}},
    {Tongue::english, "Super Bowl LVIII drew 120m viewers.", {"Super Bowl fifty eight | Super Bowl fifty-eight", "one hundred twenty million viewers | one hundred and twenty million viewers"}},
    {Tongue::spanish, "Vivo en el 3.º izquierda desde 2019.", {"tercero izquierda"}},
    {Tongue::spanish, "La II Guerra Mundial terminó en 1945.", {"segunda Guerra Mundial"}},
    {Tongue::spanish, "El perfil ya tiene 10k seguidores.", {"diez mil seguidores"}},
    {Tongue::french, "Il habite le XVIe arrondissement depuis 2010.", {"seizième arrondissement"}},
    {Tongue::french, "La Ve République date de 1958.", {"cinquième République"}},
    {Tongue::mandarin, "这套房子是2室1厅，他只得了2分。", {"两室一厅", "两分"}},
    {Tongue::mandarin, "这部剧一共2集，每次加2勺糖。", {"两集", "两勺"}},
    {Tongue::japanese, "この薬は1日3回食後に飲みます。", {"いちにち", "さんかい"}},
    {Tongue::japanese, "1日中雨が降っていました。", {"いちにちじゅう"}},
    // Telephone and service numbers, postcodes and years that the words around them decide.
    {Tongue::english, "We call on 120 companies each week.", {"one hundred twenty companies | one hundred and twenty companies"}},
    {Tongue::english, "In an emergency, call 911 or 999.", {"nine one one", "nine nine nine"}},
    {Tongue::english, "Scores ranged 10000-9999 this year.", {"ten thousand"}},
    {Tongue::english, "We moved there back in '09.", {"oh nine"}},
    {Tongue::spanish, "El teléfono es 119 euros más caro.", {"ciento diecinueve euros"}},
    {Tongue::spanish, "Llama al 112 o al 061 si es urgente.", {"uno uno dos", "cero seis uno"}},
    {Tongue::french, "C'était en '09, je crois.", {"zéro neuf"}},
    {Tongue::mandarin, "我们卖了电话120台。", {"一百二十台"}},
    {Tongue::mandarin, "请拨打110或96110反映情况。", {"幺幺零", "九六幺幺零"}},
    {Tongue::mandarin, "他60年出生，70年结婚。", {"六零年出生", "七零年结婚"}},
    // Mandarin years, dates and days that the words around them name.
    {Tongue::mandarin, "他17年在上海买了房，已经住了6年。", {"一七年在上海", "六年"}},
    {Tongue::mandarin, "我们17年在北京结婚，在一起已经17年了。", {"一七年在北京", "已经十七年"}},
    {Tongue::mandarin, "这家公司的估值达到100000001000元。", {"一千亿零一千元"}},
    {Tongue::mandarin, "除夕是2019·2·4，春节是2019·2·5。", {"二零一九年二月四日", "二零一九年二月五日"}},
    {Tongue::mandarin, "今年的3·15晚会曝光了多家企业。", {"三一五晚会"}},
    {Tongue::mandarin, "京东618大促期间销量大涨。", {"京东六一八大促"}},
    {Tongue::mandarin, "今年618购物节共有618家商户参加。", {"六一八购物节", "六百一十八家"}},
    {Tongue::mandarin, "很多情侣选择在520表白。", {"五二零表白"}},
    {Tongue::japanese, "電話110件の相談がありました。", {"ひゃくじゅっけん"}},
    {Tongue::japanese, "お問い合わせ電話\n110人が並びました。", {"ひゃくじゅうにん"}},
    // A service number kept after a call and every number of a list of them, servings and a mark
    // written with a slash, and fractions of any denominator.
    {Tongue::english, "If you see smoke, call 911 immediately.", {"nine one one"}},
    {Tongue::english, "Abroad, call 911, 999, 112, 911, 999 or 112 quickly.", {"nine nine nine or one one two"}},
    {Tongue::english, "This stew serves 4/6 people.", {"four to six people"}},
    {Tongue::english, "Critics gave it a 9/10 on release.", {"nine out of ten"}},
    {Tongue::english, "Only 11/30 of voters turned out.", {"eleven thirtieths"}},
    {Tongue::spanish, "Si hay un incendio, llama al 112 rápido.", {"uno uno dos"}},
    {Tongue::spanish, "Esta receta es para 4/6 personas.", {"cuatro a seis personas"}},
    {Tongue::spanish, "Gastó 1/15 del sueldo en libros.", {"un quinceavo"}},
    {Tongue::french, "Pour 4/6 personnes, il faut un poulet.", {"quatre à six personnes"}},
    {Tongue::french, "Le candidat a obtenu 7/30 des voix.", {"sept trentièmes"}},
    {Tongue::mandarin, "请拨打110或119或120或122或12395或96110。", {"幺二三九五", "九六幺幺零"}},
    {Tongue::japanese, "電話110か119か118か110か119か118です。", {"いちいちはちです"}},
    // Digits in groups that name something: a number spelt with letters, an area code before a
    // hyphen, a network address, groups of four digits, a date with its month's name.
    {Tongue::english, "Call 1-800-CALL-NOW for a free quote.", {"one eight hundred, call now"}},
    {Tongue::english, "Our hotline is (617)-555-0134 on weekdays.", {"six one seven, five five five, zero one three four"}},
    {Tongue::english, "The router sits at 10.1.1.254 on the office network.", {"ten dot one dot one dot two five four"}},
    {Tongue::english, "The card number 1234-5678 was charged twice.", {"one two three four, five six seven eight"}},
    {Tongue::english, "The invoice is due Jan-05-2024.", {"January fifth, twenty twenty four | January fifth, twenty twenty-four"}},
    {Tongue::spanish, "Llame al 1234-5678 para reservar.", {"uno dos tres cuatro, cinco seis siete ocho"}},
    {Tongue::spanish, "El servidor responde en 192.168.0.1.", {"uno nueve dos punto uno seis ocho punto cero punto uno"}},
    {Tongue::spanish, "La factura vence el 15-ene-2024.", {"quince de enero de dos mil veinticuatro"}},
    {Tongue::french, "Le serveur est à l'adresse 10.1.1.254.", {"dix point un point un point deux cinq quatre"}},
    {Tongue::french, "La facture est datée du 14-juil-2023.", {"quatorze juillet deux mille vingt-trois"}},
    {Tongue::mandarin, "服务器地址是192.168.0.1。", {"一九二点一六八点零点一"}},
    {Tongue::mandarin, "会员卡号1234-5678。", {"幺二三四 五六七八"}},
    {Tongue::mandarin, "截止日期是Jan-05-2024。", {"二零二四年一月五日"}},
    {Tongue::japanese, "サーバーのアドレスは192.168.0.1です。", {"いちきゅうにてんいちろくはちてんゼロてんいち"}},
    {Tongue::japanese, "締め切りは05-Jan-2024です。", {"にせんにじゅうよねんいちがついつか"}},
    // Underlined separators, read as if unmarked, and numbers right after an East Asian full stop.
    {Tongue::english, "The offer ends 12/\u033231/1999 at midnight.", {"December thirty first | December thirty-first", "nineteen ninety nine | nineteen ninety-nine"}},
    {Tongue::english, "She said 好。110 people came to the launch.", {"one hundred ten people"}},
    {Tongue::english, "Call 555-\u0332123-\u03324567 before 6 p.m.", {"five five five, one two three, four five six seven", "six p m | six p.m."}},
    {Tongue::spanish, "La oferta termina el 31/\u033212/\u03322024 a medianoche.", {"treinta y uno de diciembre de dos mil veinticuatro"}},
    {Tongue::spanish, "El precio baja a 1.\u0332500 € y la cita es a las 9:\u033230.", {"mil quinientos euros", "nueve y media"}},
    {Tongue::french, "Rendez-vous à 14h\u033230 devant la gare, le 6.\u03325.\u03322024.", {"quatorze heures trente", "six mai deux mille vingt-quatre"}},
    {Tongue::mandarin, "会议在2024-\u033205-\u033206举行。", {"二零二四年五月六日"}},
    {Tongue::mandarin, "好。110人参加了活动，3、5号线停运。", {"一百一十人", "三,五号线 | 三、五号线"}},
    {Tongue::japanese, "好．110人が来ました。", {"ひゃくじゅうにん"}},
    {Tongue::japanese, "締め切りは2024-\u033205-\u033206です。", {"にせんにじゅうよねんごがつむいか"}},
    // Pairs read by the words around them: scores beside a word of a result or in a line of sets,
    // a name before a shop noun, wave-dash ranges, a meridiem after a range, «entre» and out-of.
    {Tongue::english, "Spain lost 1-2 to Morocco last night.", {"one-two | one - two"}},
    {Tongue::english, "She won 6-4, 3-6, 7-5 in the final.", {"three-six | three - six"}},
    {Tongue::english, "Breakfast is served 7-10am daily.", {"seven to ten a m"}},
    {Tongue::spanish, "España perdió 1-2 ante Marruecos.", {"uno a dos"}},
    {Tongue::spanish, "Cuesta entre 15-20 € por persona.", {"entre quince y veinte euros"}},
    {Tongue::french, "La France s'est inclinée 1-2 face au Maroc.", {"un à deux"}},
    {Tongue::french, "Le magasin est ouvert 24h/24 et 7j/7.", {"vingt-quatre heures sur vingt-quatre", "sept jours sur sept"}},
    {Tongue::mandarin, "北京国安2-3不敌上海申花。", {"二比三"}},
    {Tongue::mandarin, "步行需要10~20分钟。", {"十到二十分钟"}},
    {Tongue::mandarin, "楼下有一家7-11便利店。", {"七十一便利店"}},
    {Tongue::japanese, "日本は1-2で敗れた。", {"いちたいに"}},
    {Tongue::japanese, "日本代表が2-1で逆転勝ちした。", {"にたいいち"}},
    // Japanese forms the words beside a number decide: a rate, a counter after a blank, a date
    // with a slash, a day counted, つ past ten.
    {Tongue::japanese, "打率3割2分5厘でシーズンを終えた。", {"さんわり", "にぶ", "ごりん"}},
    {Tongue::japanese, "会議の参加者は 5 人でした。", {"ごにん"}},
    {Tongue::japanese, "受付は1/10〜1/15です。", {"いちがつとおかから", "いちがつじゅうごにち"}},
    {Tongue::japanese, "当選の確率は1/10です。", {"じゅうぶんのいち"}},
    {Tongue::japanese, "この本なら1日で読めます。", {"いちにちで"}},
    {Tongue::japanese, "1日も早い回復を祈っています。", {"いちにちも"}},
    {Tongue::japanese, "箱にはりんごが11つ入っていた。", {"じゅういっこ"}},
    // Signs of arithmetic between numbers, and rates written with a slash.
    {Tongue::english, "Check it: 2 + 2 = 4.", {"two plus two equals four"}},
    {Tongue::english, "We know that √16 is 4.", {"the square root of sixteen"}},
    {Tongue::english, "The board is 5 x 10 cm.", {"five by ten centimeters"}},
    {Tongue::english, "The plan is $9.99/mo.", {"nine dollars and ninety nine cents a month | nine dollars, ninety-nine cents a month"}},
    {Tongue::english, "She types 60 words/minute.", {"sixty words per minute"}},
    {Tongue::spanish, "Sabemos que 10 − 3 = 7.", {"diez menos tres es igual a siete"}},
    {Tongue::spanish, "El piso cuesta 1.200 €/mes.", {"mil doscientos euros al mes"}},
    {Tongue::french, "Donc 2 + 2 = 4.", {"deux plus deux égale quatre"}},
    {Tongue::french, "Il gagne 15 €/heure et c'est ouvert 24 h/24.", {"quinze euros de l'heure", "vingt-quatre heures sur vingt-quatre"}},
    {Tongue::mandarin, "我们知道5×6=30。", {"五乘六等于三十"}},
    {Tongue::mandarin, "白菜8元/斤。", {"八元每斤"}},
    {Tongue::japanese, "1+1=2です。", {"いちたすいちはに"}},
    {Tongue::japanese, "√16は4です。", {"ルートじゅうろく"}},
    {Tongue::japanese, "ランチは2000円/人です。", {"ひとりにせんえん"}},
    // A scale after money, the Spanish ordinal endings, numbers grouped past a million millions,
    // a time before an hour's "h" and spans of hours and minutes.
    {Tongue::english, "The startup raised $5 million, its rival ¥30 b.", {"five million dollars", "thirty billion yen"}},
    {Tongue::english, "The climb took 2h 15m in the fog.", {"two hours and fifteen minutes"}},
    {Tongue::spanish, "El club pagó €5 millones por el delantero.", {"cinco millones de euros"}},
    {Tongue::spanish, "Quedó 2do en la etapa y 3ro en la general.", {"segundo", "tercero"}},
    {Tongue::spanish, "Es la 3ra vez que la deuda pasa de 5.000.000.000.000 de pesos.", {"tercera", "cinco billones"}},
    {Tongue::spanish, "El tren sale a las 10.45 h y tarda 12h02m.", {"diez y cuarenta y cinco", "doce horas y dos minutos"}},
    {Tongue::french, "Le projet coûte 5 millions € et dure 1h30m.", {"cinq millions d'euros", "une heure trente minutes"}},
    {Tongue::french, "La dette publique dépasse 5 000 000 000 000 $.", {"cinq mille milliards de dollars"}},
    {Tongue::mandarin, "这家公司去年融资$1.2万。", {"一点二万美元"}},
    {Tongue::mandarin, "他跑完全程用了2h 15m。", {"两小时十五分钟"}},
    {Tongue::japanese, "売上は$1.2万でした。", {"いちてんにまんドル"}},
    {Tongue::japanese, "費用は3千万円です。", {"さんぜんまんえん"}},
    // A four-digit count told by the plural after it or the noun before it, a mark after a verb
    // of marking, a day and a month the words date, a fraction by where it stands, a year and a
    // month with no day, a fraction with blanks around its slash, a price per litre.
    {Tongue::english, "The storm cut power to 1365 homes overnight.", {"one thousand three hundred sixty five homes | one thousand, three hundred sixty-five homes"}},
    {Tongue::english, "Read page 1207 first, then the notes.", {"page one thousand two hundred seven | page one thousand, two hundred seven"}},
    {Tongue::english, "She rated the hotel 8/10 for comfort.", {"eight out of ten"}},
    {Tongue::english, "Please pay on 3/4 or later.", {"March fourth"}},
    {Tongue::english, "Use 22/7 as a rough value of pi.", {"twenty two sevenths | twenty-two sevenths"}},
    {Tongue::english, "The album came out in 2019-07 in Japan.", {"July twenty nineteen"}},
    {Tongue::spanish, "La entrega es el 15/11 por la mañana.", {"el quince de noviembre"}},
    {Tongue::spanish, "Nació el 1 marzo de 1990.", {"el uno de marzo | el primero de marzo"}},
    {Tongue::spanish, "Tomó 2/25.", {"dos veinticincoavos"}},
    {Tongue::spanish, "Calificó el hotel con un 8/10.", {"ocho sobre diez"}},
    {Tongue::french, "Rendez-vous le 12/11 à 9 h devant la gare.", {"le douze novembre à neuf heures"}},
    {Tongue::french, "Le colis arrive le 3/4 à 10 h.", {"le trois avril à dix heures"}},
    {Tongue::french, "J'ai noté le film 8/10.", {"huit sur dix"}},
    {Tongue::mandarin, "新款手机于2021-05发布。", {"二零二一年五月"}},
    {Tongue::mandarin, "大约1 / 3的人支持这个方案。", {"三分之一"}},
    {Tongue::japanese, "新作は2019-07に発売された。", {"にせんじゅうきゅうねんしちがつ"}},
    {Tongue::japanese, "小麦粉に砂糖を1 / 4加える。", {"よんぶんのいち"}},
    {Tongue::japanese, "ガソリンは168円/Lだった。", {"リットルあたりひゃくろくじゅうはちえん"}},
    // E-mail and web addresses, said piece by piece: letters as written or spelt, digits one by
    // one, each mark by its word.
    {Tongue::english, "Write to jo.ng2024@mail.com by Friday.", {"jo dot n g two zero two four at mail dot com"}},
    {Tongue::english, "The sale is at shop24.com/sale this week.", {"shop two four dot com slash sale"}},
    {Tongue::english, "Mail ana.st@mail.co.uk for 2 tickets.", {"ana dot s t at mail dot co dot u k", "two tickets"}},
    {Tongue::spanish, "Escribe a ana_lopez2@correo.es hoy.", {"ana guion bajo lopez dos arroba correo punto e s"}},
    {Tongue::spanish, "Las ofertas están en tienda24.com/ofertas.", {"tienda dos cuatro punto com barra ofertas"}},
    {Tongue::french, "Écrivez à marie.dupont@orange.fr avant le 3 mai.", {"marie point dupont arobase orange point f r", "trois mai"}},
    {Tongue::french, "Réservez sur www.sncf-connect.com dès 8h.", {"w w w point s n c f tiret connect point com"}},
    {Tongue::mandarin, "请发邮件到zhang_san2024@163.com。", {"zhang下划线san二零二四艾特幺六三点com"}},
    {Tongue::mandarin, "官网是www.gov.cn，共有3个栏目。", {"w w w点gov点c n", "三个"}},
    {Tongue::japanese, "お問い合わせはinfo24@example.co.jpまで。", {"info によん アットマーク example ドット co ドット j p"}},
    {Tongue::japanese, "メールはｊｏ．ｎｇ２０２４＠ｍａｉｌ．ｃｏｍへ。", {"jo ドット n g にゼロによん アットマーク mail ドット com"}},
    {Tongue::english, "The printer is at http://localhost:631/admin now.", {"localhost colon six three one slash admin"}},
    {Tongue::mandarin, "他在http://localhost:8080上测试。", {"localhost冒号八零八零"}},
    {Tongue::japanese, "ｈｔｔｐ：／／ｌｏｃａｌｈｏｓｔ：８０８０で確認します。", {"localhost コロン はちゼロはちゼロ"}},
    // The abbreviation of "number" before one, codes named by the words before them, a year
    // written with an era's letter and the days of the week in brackets after a date.
    {Tongue::english, "Exhibit No. 41 was shown to the jury.", {"number forty one | number forty-one"}},
    {Tongue::spanish, "El expediente n.º 41 sigue abierto.", {"número cuarenta y uno"}},
    {Tongue::french, "Le dossier n° 41 est clos depuis mardi.", {"numéro quarante et un"}},
    {Tongue::mandarin, "您的订单号20230915001已发货。", {"二零二三零九一五零零一"}},
    {Tongue::mandarin, "显卡是RTX 3080，银行卡尾号5678。", {"三零八零", "五六七八"}},
    {Tongue::japanese, "この店はH.30に開業しました。", {"へいせいさんじゅうねん"}},
    {Tongue::japanese, "3月4日(月〜金)は休業です。", {"げつようびからきんようび"}},
    // Two numbers around a hyphen or a colon, never heard as one: a score, two numbers said
    // apart, a model's numbers, a range with its unit, a ratio, a shop named by its numbers.
    {Tongue::english, "Final score: Packers 40-3.", {"forty to three"}},
    {Tongue::english, "They thrashed Fulham 30-4 at home.", {"thirty to four"}},
    {Tongue::english, "The Boeing 767-300 landed safely.", {"seven hundred sixty seven, three hundred | seven hundred sixty-seven, three hundred"}},
    {Tongue::english, "Take 250-1250 mg a day.", {"two hundred fifty to one thousand two hundred fifty milligrams | two hundred fifty to one thousand, two hundred fifty milligrams"}},
    {Tongue::spanish, "El A330-300 despegó a tiempo.", {"trescientos treinta, trescientos"}},
    {Tongue::spanish, "Tome 250-1250 mg al día.", {"doscientos cincuenta a mil doscientos cincuenta miligramos"}},
    {Tongue::french, "Le Stade a battu Pau 20-3 dimanche.", {"vingt à trois dimanche"}},
    {Tongue::french, "La A330-300 décolle à midi.", {"trois cent trente, trois cents"}},
    {Tongue::mandarin, "明天气温-5～-1℃。", {"零下五到零下一摄氏度"}},
    {Tongue::mandarin, "我去7-11买水。", {"七十一买水"}},
    {Tongue::mandarin, "618和双十一都打折。", {"六一八和双十一"}},
    {Tongue::japanese, "6-5で劇的な逆転勝ちを収めた。", {"ろくたいご"}},
    {Tongue::japanese, "2-3で惜しくも敗れた。", {"にたいさん"}},
    {Tongue::japanese, "砂糖と塩を3:1で混ぜる。", {"さんたいいち"}},
    {Tongue::japanese, "7-11で買った。", {"セブンイレブン"}},
    // Signs of comparison and multiplication, currency signs and the letters before "$", ordinal
    // marks, a second's "s", time zones, units past 兆, w for 万, and a sign before 百分之 or √.
    {Tongue::english, "If x > 5 then y ≤ 3.", {"x greater than five", "y less than or equal to three"}},
    {Tongue::english, "Ages ≥ 18 only.", {"at least eighteen"}},
    {Tongue::english, "Multiply 6*7 to check.", {"six times seven"}},
    {Tongue::english, "The fare was R$ 50 in Rio.", {"fifty reais"}},
    {Tongue::english, "It sells for MX$ 900 there.", {"nine hundred Mexican pesos"}},
    {Tongue::english, "A taxi costs 30 ₽ in Kazan.", {"thirty rubles"}},
    {Tongue::english, "The call is at 18:30 GMT-5.", {"GMT minus five"}},
    {Tongue::english, "Delhi is on UTC+5:30.", {"UTC plus five thirty"}},
    {Tongue::english, "She finished 1ˢᵗ in the race.", {"finished first"}},
    {Tongue::english, "The page loaded in 4 s flat.", {"four seconds"}},
    {Tongue::spanish, "Si x > 5, el valor se descarta.", {"x mayor que cinco"}},
    {Tongue::spanish, "Calcula 6*7 en voz alta.", {"seis por siete"}},
    {Tongue::spanish, "Ocupó el 1500.º puesto.", {"milésimo quingentésimo | mil quinientos"}},
    {Tongue::spanish, "Quedó 2.ᵒ en la carrera.", {"segundo"}},
    {Tongue::spanish, "Llegó 7.ᵃ a la meta.", {"séptima"}},
    {Tongue::spanish, "Tardó 4 s en llegar.", {"cuatro segundos"}},
    {Tongue::spanish, "La reunión es a las 18:30 GMT-5.", {"GMT menos cinco"}},
    {Tongue::spanish, "Cuesta ₡5000 en San José.", {"cinco mil colones"}},
    {Tongue::spanish, "Pagó R$ 50 por la camiseta.", {"cincuenta reales"}},
    {Tongue::french, "Si x > 5, on arrête.", {"x supérieur à cinq"}},
    {Tongue::french, "Le taxi coûte 30 ₽ à Moscou.", {"trente roubles"}},
    {Tongue::french, "Le kebab coûte 12 ₺ à Istanbul.", {"douze livres turques"}},
    {Tongue::french, "Il faut y ≤ 3 pour gagner.", {"y inférieur ou égal à trois"}},
    {Tongue::french, "Le départ est à 18:30 GMT-5.", {"GMT moins cinq"}},
    {Tongue::mandarin, "若x>5则y≤2。", {"x大于五", "y小于等于二"}},
    {Tongue::mandarin, "好。y = 2x + 1", {"等于二x加一"}},
    {Tongue::mandarin, "粉丝突破300w了。", {"三百万"}},
    {Tongue::mandarin, "利润-百分之5。", {"负百分之五"}},
    {Tongue::mandarin, "北京时间是UTC+8。", {"UTC加八"}},
    {Tongue::mandarin, "年龄≥18岁才能报名。", {"大于等于十八岁"}},
    {Tongue::japanese, "気温が25℃>20℃だった。", {"にじゅうごどはにじゅうどよりおおきい"}},
    {Tongue::japanese, "x≧3のとき成り立つ。", {"さんいじょう"}},
    {Tongue::japanese, "20割る4は5です。", {"にじゅうわるよん"}},
    {Tongue::japanese, "1京2000兆円の予算。", {"いっけい", "にせんちょうえん"}},
    {Tongue::japanese, "-√3は負の数です。", {"マイナスルートさん"}},
    {Tongue::japanese, "日本はUTC+9です。", {"プラスきゅう"}},
};

// Addresses with no digit in them, which every front end reads too: the points of a host name,
// "@", the marks of a path, and the labels of an address that are also abbreviations ("co").
const std::vector<EverydayLine> everydayAddressLines = {
    {Tongue::english, "The manual is at https://www.debian.org/doc/ online.", {"w w w dot debian dot org slash doc online"}},
    {Tongue::english, "News is on bbc.co.uk every hour.", {"b b c dot co dot u k every hour"}},
    {Tongue::english, "Send it to dr.jones@clinic.co.uk today.", {"at clinic dot co dot u k today"}},
    {Tongue::spanish, "Escribe a ana_lopez@correo.es hoy.", {"ana guion bajo lopez arroba correo punto e s"}},
    {Tongue::french, "Écrivez à marie.dupont@orange.fr demain.", {"marie point dupont arobase orange point f r"}},
    {Tongue::mandarin, "官网是www.gov.cn。", {"w w w点gov点c n"}},
    {Tongue::japanese, "お問い合わせはinfo@example.co.jpまで。", {"info アットマーク example ドット co ドット j p"}},
};
// clang-format on

// One synthesizer's way from the caller's text to what its phonemizer reads.
struct PhonemizerPath {
    // Used only in failure messages. It is what tells two entries apart when they share one
    // function, as StyleTTS2 and Tessaro do, so it should stay distinct.
    std::string_view name;
    // Compared with EverydayLine::tongue. Several paths may carry the same tongue, and each of
    // them then reads all the lines of that tongue.
    Tongue tongue;
    // A std::function, so that plain function addresses and the Japanese lambda fit in one table.
    // It takes the caller's text alone, with no synthesizer object, so a function listed here has
    // to be callable without an instance. The result is an owned string, which the tests can keep
    // after the call.
    std::function<std::string(std::string_view)> handedText;
};

// Hands both reading tests the same table, so an engine added here is at once checked against the
// amounts and the addresses of its tongue. The entries run in table order, which is also the order
// in which failures are reported.
const std::vector<PhonemizerPath>& phonemizerPaths() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for every caller. Being local, it also does not depend on the order in which globals
    // of different source files are initialized. The table has nine entries: five English ones and
    // one for each other tongue.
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
             // The folding has to run first, inside the call, so that the cutlet front end
             // prepares the folded text as it would on Kokoro's route. Without it the Japanese
             // lines would be judged on input that route does not produce. Keep the two calls in
             // one expression: a result returned by value lives until the outer call is done,
             // while a view of it kept for a later statement would dangle.
             return sonavex::JapaneseCutlet::textForPhonemizer(
                 sonavex::JapaneseCutlet::foldingHalfWidthForms(text));
         }},
    };
    // Returned by reference, so the callers loop over the one table and copy no std::function
    // objects.
    return paths;
}

// Needed beside the category test in unreadableAmountCharacters(), because Unicode files signs
// such as ½ under "other number" and not under "decimal number". The line "Use ¼ teaspoon of
// salt." has no digit and no percent or currency sign, so without this test it would seem to hold
// no amount and the corpus test would fail on it.
bool isVulgarFraction(char32_t scalar) {
    // Both ranges include their ends. U+00BC to U+00BE are ¼, ½ and ¾, and U+2150 to U+215E run
    // from ⅐ to ⅞, with ⅓ at U+2153. U+2044 is the slash that compatibility decomposition puts
    // into such a sign, ½ becoming 1, U+2044, 2, so a slash left behind by that step is caught as
    // well. The ordinary "/" gives false: in "3/4" it is the digits that are reported.
    return (scalar >= 0x2150 && scalar <= 0x215E) || (scalar >= 0xBC && scalar <= 0xBE) ||
           scalar == 0x2044;
}

// The characters of the text no phonemizer reads as part of a word: a decimal digit of any
// script, a percent or currency sign, a vulgar fraction or the fraction slash.
std::string unreadableAmountCharacters(std::string_view text) {
    using platform::text::GeneralCategory;
    // Gathers the characters in text order and keeps repeats, so a failure shows what was left
    // over as it stood. "Was $50, now $30." gives "$50$30", and it gives the same with
    // strike-through marks over the first price, since a combining mark is none of the kinds
    // looked for. "fifty percent" gives an empty string.
    std::string found;
    // Goes by code points and not by bytes, because the categories belong to code points. The euro
    // sign alone is three bytes in UTF-8, and none of them says anything about currency when taken
    // by itself.
    for (const char32_t scalar : platform::text::unicodeScalars(text)) {
        // The category covers every script at once: the Arabic-Indic digits of "١٢" and the
        // full-width ones of "１２" are decimal numbers just like "12", and €, £, ¥, ₽ and ₡ are all
        // currency symbols. No list of digits or currencies has to be kept here when a line with a
        // new one is added.
        const GeneralCategory category = platform::text::generalCategory(scalar);
        // The percent sign is punctuation in Unicode, so no category picks it out and it is
        // compared by value, in its ASCII and its full-width form. Superscripts, circled numbers
        // and Roman numeral characters belong to other categories and are not reported: of "Step ①
        // of 3" only the 3 is, and the reading of ① is checked through the line's words alone.
        if (category == GeneralCategory::decimalNumber ||
            category == GeneralCategory::currencySymbol || scalar == U'%' || scalar == U'\uFF05' ||
            isVulgarFraction(scalar)) {
            // The code point is encoded back to UTF-8, so the result can be printed in a failure
            // message and compared with a plain literal.
            found += platform::text::utf8(scalar);
        }
    }
    // The two callers want opposite things of this result. The corpus test needs it non-empty for
    // the written sentence, which proves there is an amount to read; the amounts test needs it
    // empty for the handed text, which proves that no such sign is left.
    return found;
}

// The text with every run of white space one blank: the padding some readers set around the
// words is no part of what is heard.
std::string singleBlanks(std::string_view text) {
    // Also serves as the memory of the loop: its last character tells whether a run of white space
    // has already been written, so no separate flag is kept.
    std::string blanked;
    // Going byte by byte is sound for UTF-8 here. Every byte of a multi-byte character is 0x80 or
    // above, so none can be taken for one of the three ASCII blanks, and the bytes are copied in
    // order, which keeps Chinese, Japanese and accented characters whole.
    for (const char character : text) {
        // Only the space, the tab and the line feed count. A no-break space or an ideographic
        // space is copied as it is, so a reading written with a plain blank does not match across
        // one of those: "one thousand" is not found where U+00A0 stands between the words.
        const bool blank = character == ' ' || character == '\t' || character == '\n';
        // Anything but a blank is kept, punctuation included. A comma in the handed text therefore
        // still counts in the comparison, which is why some lines list both "one thousand dollars
        // and fifty cents" and "one thousand dollars, fifty cents".
        if (!blank) {
            blanked += character;
        } else if (!blanked.empty() && blanked.back() != ' ') {
            // Writes one plain space for the first blank of a run, whichever of the three it was,
            // and nothing for the rest: "a", tab, space, line feed, "b" becomes "a b". The test
            // for an empty result drops blanks at the start of the text, and asking it first also
            // keeps back() from being called on an empty string.
            blanked += ' ';
        }
    }
    // A run of blanks at the end leaves one space behind: "  one  two \n" comes out as "one two ".
    // This does not disturb the callers, which look for the readings inside the text and do not
    // compare the whole of it.
    return blanked;
}

// Whether the text holds one of the readings " | " separates.
bool holdsOneReading(std::string_view text, std::string_view readings) {
    // The blanks around the bar belong to the separator, so the readings on either side come out
    // without stray blanks. A bar written without them is not seen as a separator, and both
    // readings would then be looked for as one string.
    constexpr std::string_view separator = " | ";
    // Takes one reading off the front in each round and ends in one of two ways: a reading is
    // found, or the last one has been tried. Every round that goes on shortens the list by at
    // least the separator, so the loop cannot run for ever.
    while (true) {
        // Gives the length of the first reading, or npos when only one is left, which is the usual
        // case for a line with a single right answer. The next lines rely on both meanings.
        const std::size_t cut = readings.find(separator);
        // With npos as its length substr() takes everything that remains, so the last reading
        // needs no branch of its own. The search is a plain one, byte for byte and case-sensitive,
        // and does not stop at word ends: "six" would be found inside "sixteen". That is why the
        // corpus mostly writes the neighbouring word as well, as in "six wives".
        if (text.find(readings.substr(0, cut)) != std::string_view::npos) {
            // The first reading found settles it, so the order of the alternatives does not matter
            // to the result. An empty reading would be found in any text: a list that ends in the
            // separator leaves one behind and would accept whatever it is compared with.
            return true;
        }
        // Must stand before the prefix is removed. npos is the largest value of its type, so npos
        // plus the three bytes of the separator wraps round to 2, and the loop would go on with
        // two bytes cut off the last reading, or step past its end.
        if (cut == std::string_view::npos) {
            // Reached only when every alternative has been looked for and none was found.
            return false;
        }
        // Steps past the reading just tried and its separator. For "six p m | six p.m." the cut is
        // at 7, so 10 bytes go and "six p.m." is left for the next round. Only this function's own
        // copy of the view moves; the line in the corpus stays as it was.
        readings.remove_prefix(cut + separator.size());
    }
}

// Keeps the amounts test from passing for want of anything to check. That test is made of loops
// and filters, so an empty table, a tongue without lines, a line without an amount or a line
// without readings would all let it succeed while proving less than it seems to.
TEST(EverydayNumberTextTests, CorpusHoldsAtLeastAHundredLinesInEveryLanguage) {
    // The floor of 100 is for the table as a whole, all tongues together; each single tongue has
    // its own, lower floor below. The unsigned literal matches the type size() returns.
    EXPECT_GE(everydayLines.size(), 100U);
    // The tongues are listed by hand, as C++ offers no plain way to walk an enum. One that is
    // added to Tongue but not here is not counted, so a corpus with no line for it would go
    // unnoticed.
    for (const Tongue tongue :
         {Tongue::english, Tongue::spanish, Tongue::french, Tongue::mandarin, Tongue::japanese}) {
        // The member pointer is a projection: each line is reduced to its tongue before it is
        // compared, so no lambda is needed. The count is a signed number, which is why the limit
        // it is compared with below is a signed literal.
        const auto lines = std::ranges::count(everydayLines, tongue, &EverydayLine::tongue);
        // An expectation and not an assertion, so one short tongue does not hide another. A scoped
        // enum has no stream output of its own, hence the cast: the message shows the position in
        // Tongue, 0 for English up to 4 for Japanese.
        EXPECT_GE(lines, 15) << static_cast<int>(tongue);
    }
    // Looks at the sentences as they are written, before any front end has touched them, so a
    // failure here points at the table and not at a synthesizer.
    for (const EverydayLine& line : everydayLines) {
        // Without such a character the amounts test would find nothing left over even if the front
        // end returned the sentence unchanged. "Tickets cost $12 each." gives "$12" and passes. An
        // address such as "bbc.co.uk" gives nothing and would fail, which is why addresses without
        // digits are kept in a table of their own.
        EXPECT_FALSE(unreadableAmountCharacters(line.text).empty()) << line.text;
        // With no readings the inner loop of the amounts test would not run once, and a front end
        // that simply deleted the amount would pass.
        EXPECT_FALSE(line.words.empty()) << line.text;
    }
}

// Checks only that the expected words are there. The search for leftover signs is not repeated,
// because these sentences hold no digit, percent sign, currency sign or fraction to begin with and
// it would have nothing to tell.
TEST(EverydayNumberTextTests, EveryPhonemizerIsHandedAddressesWithoutDigitsAsWords) {
    // Each path reads all the address lines of its tongue. The three English lines go through five
    // paths and the four others through one each, which makes 19 calls of a front end.
    for (const PhonemizerPath& path : phonemizerPaths()) {
        for (const EverydayLine& line : everydayAddressLines) {
            // The tables are not sorted by tongue, so every path walks the whole of the list and
            // drops what is not its own. Without this filter a Spanish sentence would be handed to
            // an English front end and its Spanish words looked for in the result.
            if (line.tongue != path.tongue) {
                continue;
            }
            // The blanks are evened out before the text is kept, so the failure message below
            // shows the evened text and not the front end's own spacing. That is enough here,
            // since nothing but the words is checked.
            const std::string handed = singleBlanks(path.handedText(line.text));
            // Every entry has to be found; only the readings within one entry are alternatives.
            // Most address lines have a single entry that spans the whole address, so the order of
            // its parts is checked too: "w w w dot debian dot org slash doc online" must stand
            // there in one piece.
            for (const std::string_view words : line.words) {
                // Does not stop at the first failure, so one run lists every path and sentence
                // that goes wrong. The message names the path, the sentence, the result and the
                // reading, because the loops give the test framework nothing else to tell the
                // cases apart by.
                EXPECT_TRUE(holdsOneReading(handed, words))
                    << path.name << ": \"" << line.text << "\" gives \"" << handed
                    << "\", without \"" << words << "\"";
            }
        }
    }
}

// Each sentence has to pass two checks that cover for each other. A front end that drops "50%"
// leaves no sign behind but does not say "fifty percent"; one that says the words and leaves the
// "%" standing as well holds the reading but still hands over a sign. Only both together show that
// the amount is spoken and that nothing is left of its written form.
TEST(EverydayNumberTextTests, EveryPhonemizerIsHandedTheAmountsAsWords) {
    // The paths are the outer loop, so the failures of one synthesizer come out together. Where
    // two entries share a function, a fault in it is reported once under each name.
    for (const PhonemizerPath& path : phonemizerPaths()) {
        // The whole corpus is walked for each path, including the groups further down the table
        // that mix the tongues. A sentence may be added anywhere in the table and is picked up
        // here by its tongue alone.
        for (const EverydayLine& line : everydayLines) {
            // Drops the sentences of other tongues before the front end is called. The skip is
            // silent: nothing in this test notices a tongue that no path reads.
            if (line.tongue != path.tongue) {
                continue;
            }
            // Kept as the front end returned it, since both messages below quote it with its own
            // spacing. The front end is called once for each pair of path and sentence, and both
            // checks look at that one result.
            const std::string handed = path.handedText(line.text);
            // Compares with an empty string and does not merely ask whether the result is empty,
            // so a failure prints the characters that survived. If "Tickets cost $12 each." came
            // back unread, the report would show "$12". As an expectation it also lets the words
            // below be checked after it fails, so both faults show in one run.
            EXPECT_EQ(unreadableAmountCharacters(handed), "")
                << path.name << ": \"" << line.text << "\" gives \"" << handed << "\"";
            // Made only after the leftover check and used only for the search. It makes "fifty
            // percent" with two blanks match the reading "fifty percent", since the spacing has no
            // bearing on what is heard. No digit or sign is lost in this step, so the check above
            // would give the same answer on either string.
            const std::string heard = singleBlanks(handed);
            // All entries of a line must be present, but each is looked for from the start of the
            // text, so their order and the distance between them are not checked. For "The train
            // leaves at 10:05 from platform 2." both "ten oh five" and "platform two" must be
            // there. Words whose order matters belong in one entry.
            for (const std::string_view words : line.words) {
                // Searches the evened text but quotes the original one in the message, so whoever
                // reads a failure sees what the phonemizer would really have been handed. For an
                // entry with alternatives the message prints the whole list, bars included,
                // because none of them was found.
                EXPECT_TRUE(holdsOneReading(heard, words))
                    << path.name << ": \"" << line.text << "\" gives \"" << handed
                    << "\", without \"" << words << "\"";
            }
        }
    }
}

}  // namespace
