#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/BracketedWeekdays.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RomanNumeralWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TelephoneScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WebAddressScanning.h"

// Finds what a number is in running text, with one set of rules for every language; only the
// language's decimal mark, date order and tables differ (NumberWriting): Roman numeral words, scale
// nouns, service numbers, range marks, the words around two numbers that make them a score, a part
// out of a whole or a name, the words around a number led by a zero that make it no code, the
// look-ups of the words that make two digits a year or a one a day counted, and the numbers days
// are named by with the words that make them the name. Every rule that decides a form, or what a
// form is, stands in the list below: a speller only words what the scanner found. Works on
// well-formed UTF-8, forward from an offset, looking back at most two characters (and four before a
// dollar sign or the sign of a time zone, a month's name before a day, a word before two groups of
// four digits, a blank, a letter or a sign and a blank before a term of arithmetic, two words
// before a Roman numeral, a few words for one that announces a telephone number, the linking words
// on the line before a mark out of a whole and the verb and the few words of its object or the
// pronoun before them, or the colon and the word of marking and the word that describes it, the
// noun that heads a place in a series and the blanks to the start of its line or sentence, the list
// of numbers a service number is offered in as an alternative, which a reader that keeps a
// ScanMemory looks back through once however long it is, the words right before a number that rank
// it, make it a year or a count, name a day, count a day or a rate's hundredths, the month and day
// and the word that dates them before a month and a day, the few words and the earlier day and
// month that date a day and a month written with a slash, and the word that names its day, the
// blanks to the start of a line or a sentence before a fraction, and the words from the number
// before two numbers joined by a hyphen, a dash or a colon to the number after them, the word that
// may name a model's maker or a place one goes to before them, the name of a festival joined before
// a number a day is named by, the letters and marks of a web address before the first byte of it a
// reader asks at, the name of a day before a hyphen, an era's capital and point or an abbreviation
// of "number" before a number, the noun or the capitals before a number that name it a code, the
// word before an angle bracket that bounds the number after it, the word that names a version
// before two numbers parted by a point, the bracket and the character of a name before a stock
// code, and the blanks and the term before a heart's sign);
// every form is read once, so a text is scanned in time linear in its length, however long its
// numbers. The combining marks a digit, a sign or a separator carries (struck-through or underlined
// text, a stray accent: U+0300 to U+036F, U+20D0 to U+20FF, U+FE20 to U+FE2F) belong to it, and the
// number reads as if unmarked ("1̶0̶0̶", "$̶5̶0̶"); a mark on a letter stays where it is. Pure; any
// thread.
//
// At an offset, the first of these that fits is the form found there; rules 9 to 11 read on from
// an amount that rule 8 finds (a fraction in its quantity, a rate after it, an expression it is a
// term of):
// 0. An e-mail or web address (WebAddress, WebAddressScanning.h), written in ASCII, from the start
// of
//    the run of its characters in which the offset is the first byte that may start a form (so
//    that the run is looked through once): a local part of letters, digits, ".", "_", "-" and
//    "+", then "@" and a host name of two labels or more whose last is of two letters or more
//    ("write to jo.ng2024@mail.com", "mailto:jo@mail.es"); or a host name after a scheme and
//    "://", with a point in it or a port after it, and with a name and a password and "@" before
//    it or not ("https://shop24.com", "http://localhost:631", "ftp://jo:pw@ftp.example.org"; not
//    "http://localhost/"), after "www." ("www.example.net"), or
//    ending in a top-level domain written in lower case that WebAddressNames.h lists
//    ("shop24.com/sale", "bbc.co.uk"; not "e.g.", "U.S.", "Mr.Smith", "done.Next", "report.pdf",
//    "3.5"); then a port, a path, a query and a fragment, which may hold the scheme of another
//    address ("https://a.org/b/http://c.fr/d", an archived link, said whole). What stands after
//    its last letter, digit or slash is the text's ("Visit shop24.com."), and a letter, digit,
//    "_" or "@" right after it makes none, save digits that the letters of a top-level domain
//    run into, a number of their own read after it ("Visita a.com2 hoy", "a@b.co2"), as they
//    are once the address is read and a blank parts them from its words: reading the reading
//    again changes nothing. It is said piece by piece: its letters as written where they hold a
//    vowel ("mail", "shop"), else letter by letter ("ng", "www"), and so is a top-level domain of
//    two letters, a country's, or one WebAddressNames.h spells ("uk", "edu"); its digits one by one
//    ("two zero two four"), and each mark by its name. A scheme the listener's browser or mail
//    program adds ("https://", "mailto:") and a slash that ends the address are left unsaid, as
//    a newsreader leaves them; any other is said ("ftp://" f t p colon slash slash).
// 1. At a digit, before any other form there, a code one keys in (rule 2), which a noun right
//    before it names whatever its digits would be without it ("取件码为5-1-2038" is no date).
//    A date: a four-digit year, then month and day, parted by "-", "/" or "." ("2024-05-06"),
//    or by one of the writing's middle dots that name a day (PairWords.h: "2019·2·10", not
//    "3·15", a day's name); or two numbers and a four-digit year ("05/06/2024", "6.5.2024"), the
//    day and the month in the writing's order unless only the other order is a date. So is a
//    month's name of the writing's (MonthWords.h: "Jan", "January", «ene», «janv», in any letter
//    case) with a day of one or two digits that the month has and a four-digit year, parted by one
//    of those separators, the same on both sides, with no letter or digit joined on either side:
//    the day, the name and the year ("05-Jan-2024"), the year, the name and the day
//    ("2024-Jan-05"), or the name, the day and the year ("Jan-05-2024"), a form that starts at the
//    name, before the digits it is found at. A word that names no month makes none
//    ("05-Janet-2024"), nor does a name with no year ("Jan-05").
//    Before those, in a writing that counts years in eras (EraScanning.h), an era's capital that
//    no letter or digit stands before, a point after it or none, a year of the era (one or two
//    digits no zero leads, up to its last), then a month from 1 to 12 and a day from 1 to 31,
//    each after a point or each after a slash, with nothing that goes on after the day, are a
//    date of that era, the capital part of the form (Date::era). Fires: "R5.10.1", "H.30.4.1",
//    "S60/4/1"; does not: "R5.13.1", "VR5.10.1", "R5.10.1.2", "H45.1.1".
//    A year from 1000 to 2099, a hyphen or a slash and a month's two digits from 01 to 12, with no
//    letter, digit or joining mark before the year and nothing that goes on with digits after
//    the month, are a year and a month (DateParts::yearAndMonth: "2019-07" July twenty nineteen,
//    "2021-05发布", "2020/08"), save the two digits that end a span of years from it ("2010-11",
//    a season). Fires: "2019-07", "2020/08"; does not: "2019-07-15" (a whole date), "2009-10",
//    "2019-2020", "A2019-07", "2019-13".
//    A day and a month written with a slash in the writing's order (in a writing that puts the
//    month first, day first where only that order is a day a month has: "on 27/3" the
//    twenty-seventh of March), a day the month has, with no
//    letter, digit or joining mark before them and nothing that goes on with digits after them,
//    are a date where the writing's words (PairWords.h, SlashDateScanning.h) make them one
//    (DateParts::monthAndDay): a day's preposition right before them ("on 3/4" March fourth), its
//    article where the pair is no fraction or musical metre as it stands («el 15/11», «le
//    12/11», «el 21/3»; not «el 3/4», «el 6/8», «le 10/8»), the frame of a span of days («del
//    1/3 al 15/3», «du 12/11 au 15/11»), a word of a deadline or a delivery before them past the
//    words that link it to a day and a colon ("due 3/4", "Deadline: 11/15", «Entrega: 15/11»),
//    or a clock time after them past the words that link it ("3/4 at 10am", «le 3/4 à 10 h»),
//    or, after a word that names a day, its article or a preposition of a day («el», «del»,
//    «hasta», «le», «au»), whatever the pair, a clock time's hours after the article of hours past
//    the words that link it («el 5/3 a las 9», «el 30/4 a las 8») or a part of the day past at
//    most three words that link it and an article elided into it («el 3/2 por la tarde», «le
//    3/2 dans l'après-midi», «le 29/2 avant midi»); never where the words after them make them a
//    part of a whole (FractionInContext.h: "on 3/4 of the days", «le 3/4 des voix»). Fires: «el
//    15/11», "on 3/4", «el 5/3 a las 9»; does not: «1/12 del total», «rempli au 3/4», "the 11/30
//    meeting", «Tome 1/2 a las 9» (no day's word).
// 2. A telephone number: "+" and a country code with its groups ("+33 1 23 45 67 89",
//    "+8613812345678"); an area code in parentheses, then a blank, a hyphen or nothing ("(555)
//    123-4567", "(617)-555-0134"); a number spelt with letters on the dial
//    (LetteredTelephoneScanning.h): groups of digits and words of letters parted by hyphens,
//    first digits, with no letter, digit or joining mark with either on either side, whose digits
//    are a North American number's: a toll-free code after a lone 1, the words in capitals or
//    with a capital first ("1-800-FLOWERS", "1-800-Flowers"), or, in three groups or more and the
//    words in capitals, a toll-free code first ("800-GO-FEDEX") or an area code and an exchange
//    of three digits each before four characters or more ("617-555-HELP"; not "2-IN-1",
//    "100-M-DASH", "800-Year-Old" nor "1-800-FLOWERS.com", a web address); two to four groups of
//    exactly four digits parted by hyphens, alone, with no letter, ideograph or kana glued after
//    them and no sign or symbol of a unit or currency (DigitGroupScanning.h: "1234-5678",
//    "1234-5678-9012-3456", "5678-1234"), where two are no years, codes or range's ends: both
//    years of 1000 to 2099 are two numbers in either order ("1990-2000", "1939-1945",
//    "1990-1951"), both led by a zero codes, each as it reads alone ("0241-0376"), and two
//    that count up are a range's ends where one of them is round to ten ("1500-1750",
//    "2000-3000 euros", "1024-5000", "5900-5999", "0900-1700") or a word right before them
//    (DigitGroupWords.h) numbers pages or lines or opens a range ("pp. 2345-2367", "between
//    3456-3470"); three or more groups of digits parted by one kind of separator, a blank, "-"
//    or ".", that no thousands grouping
//    explains, 7 to 15 digits in all: with hyphens or points groups of 2 to 4 digits after the
//    first ("090-1234-5678"; with points only 3, 3 and 4 digits, "555.123.4567"), with blanks
//    when the first group starts with 0 ("01 23 45 67 89") or the groups are a country's
//    customary grouping ("555 123 4567"; Spain "91 123 45 67", "612 34 56 78"; Chinese mobiles
//    "139 1234 5678"); an area code of 2 to 5 digits led by 0 and a group of 5 to 8 after one
//    hyphen or blank ("021-64381234"); a lone run of 10 to 15 digits that starts with 0, or of
//    11 that starts with 1 and a digit from 3 ("13812345678"). A hyphen between two numbers
//    alone ("555-1234", "1990-2000", "3-1") makes none, nor any range, save two groups of four
//    digits (above). A full-width hyphen
//    ("０３－１２３４－５６７８") parts groups as "-" does. Other numbers are one only on
//    evidence tied to them, with no unit or currency sign after them (TelephoneWords.h):
//    - announced: a word that announces a telephone number in the number's clause (no line
//      break and no sentence's end between them), at most three connecting words after it
//      ("Call", "Llámame al", "appelez le", "手机号是", "電話番号は"), before a run of 7 to 15
//      digits, or groups of one separator, 7 to 15 digits in all, that no thousands grouping
//      explains save three groups of three. Fires: "Call 555-1234", "Llámame al 612 345 678";
//      does not: "Please call. 5551234 people came.", "call 1 000 000";
//    - a service number: a short number one of the language's services has
//      (NumberWriting::serviceNumbers: "911" in English, "110" and "12306" in Chinese) after a
//      word that may announce a call to a service ("call", "dial", "拨打", "电话"), or before one
//      that names its service ("12306网站"), where no noun the number counts follows it: a
//      measure word or counter right after it ("120台", "110次"), or after one blank a plural by
//      the language's ending, a noun counted as written ("people", «mil»), or such a plural
//      after one word that describes it ("911 local hospitals"). An adverb, a time word, a word
//      that joins, a word of what the caller does, punctuation or any other word leaves it
//      called. Fires: "Call 911 quickly.", «Llama al 112 rápido.»; does not: "Call 911
//      people", "电话120台", «es 112 euros»;
//    - an alternative: a service number after a word that offers another ("或", "、", "か",
//      "or", ",", «o al», «ou le») right after a number called, takes what announced that one,
//      however long the list (the scanner remembers the last such number, ScanMemory). Fires:
//      every number of "请拨打110或119或120或122或12395或96110", "call 911, 999, 112, 911, 999 or
//      112"; does not: "110或120" (nothing announced the first), the 120 of "拨打110或120人";
//    - a postcode: after a word that announces one ("zip code", "código postal", "邮编", "〒"), a
//      run of 5 to 7 digits or a code and its extension ("〒100-0001"), read as a telephone
//      number's groups are; so is a five-digit ZIP code and its four-digit extension after a
//      hyphen where the code of a state stands before it. Fires: "MA 02139-4307", "邮编200030";
//      does not: "Scores ranged 10000-9999" (two numbers);
//    - a code one keys in or shows (KeyedCodeScanning.h): after a noun that names one, by its
//      last characters as the writing's table gives them (CodeWords.h: 码 of "验证码", "取件码",
//      "邀请码", but not "页码", "起码", "代码" or "号码"; the nouns of a PIN, a password, an ID
//      or a code that proves who one is in Japanese, "暗証番号", "認証コード", "パスワード", "ID",
//      where 番号 or コード alone names a number, "ポート番号 811"), past a linking word ("是",
//      "为", "は", a colon) and blanks, a run of three digits or more, or groups of digits parted
//      by hyphens, with no letter, digit or joining mark and digit glued after them and no
//      counter or measure word that counts them (in Japanese, which puts a particle after a
//      code, no ideograph: "パスワード100文字"), said as a telephone number's groups are. Fires:
//      "验证码是825301", "取件码为5-1-2038", "暗証番号4821を"; does not: "页码123", "验证码12",
//      "ポート番号 811", "PAID 500".
// 3. The opening of a range whose ends are more than amounts (RangeOpening, RangeScanning.h): a
//    hyphen, an en dash or one of the writing's range marks (PairWords.h: "～", "〜"), with one
//    blank on both sides or none, between two clock times ("9:00-18:00"); between an hour from 1
//    to 12, a leading zero or not, alone or with a point and two-digit minutes, and a clock time
//    with a meridiem, which makes the first a time too ("7-10am", "07-10am", "9-5pm",
//    "6.30-9.30pm"); or after a first end of at most twelve characters whose numbers carry words
//    the second end carries too, all of them or the last from one of its numbers on
//    ("1000円-2000円", "9h-18h", "3月8日-3月10日", "3月8日-10日"). Not after a letter. The form
//    spans the first end and the dash; the second end is the next form.
// 4. A clock time: hours to 24 and two-digit minutes to 59 after ":" (or "："), with two-digit
//    seconds after a second colon, then "am", "a.m.", "pm" or "p.m." in any case after at most
//    one blank when the hours run from 0 to 12, a leading zero or not, as a 12-hour clock writes
//    them ("01:00 am", "09:05 p.m.", "00:30 am", twelve thirty; not "13:00 pm", whose "pm" is
//    left as written), else an hour's "h" or "hs" standing whole after at most one blank, which
//    the time says already ("21:00 h", "10:45 hs"); hours from 1 to 12, a leading zero or not,
//    alone with such a meridiem ("9am", "10 pm", "7 a.m.", "09am"; not "00am"), or with a point
//    and two-digit minutes to 59 before it ("9.30am", "10.15 pm"; without a meridiem they are
//    decimals); in a writing whose decimal mark is the comma, hours to 24, a point and two-digit
//    minutes to 59 before an hour's "h" or "hs" standing whole after at most one blank, which
//    the form takes («a las 10.45 h»; "10.45 h" in English is a decimal of hours); hours, "h",
//    one blank or none, minutes of one or two digits to 59 and "m", "min" or "mn" standing
//    whole, and seconds so with "s" or "sec" if written, a span of hours and minutes whatever
//    the hours («12h02m», "1h30min", "2h 15m", «02h 00m 00s»; ClockTime::span); or hours, "h" and
//    two-digit minutes, with no blank or with a blank on both sides of the "h" ("14h30", "17 h 30";
//    not before "min", "2 h 30 min" is a span read as its two measures). Not after a colon and a
//    digit, and not before a digit or a colon and a digit; nor two numbers a word beside them
//    names a ratio, which rule 7 finds before a time ("a ratio of 1:20"; "at 2:30" is a time).
//    An offset of a time zone (ZoneOffset, CalendarScanning.h), looked for at a sign before any
//    other form there: right after "UTC" or "GMT" or one blank after them, with no letter
//    or digit before those, "+", a minus sign or a hyphen-minus, hours from 0 to 14 and a colon
//    and two-digit minutes or none, with nothing that goes on as a number after them. Fires:
//    "18:30 GMT-5", "UTC+5:30"; does not: "GMT-5-3", "xGMT-5", "UTC+15".
// 5. A part out of a whole (OutOf, OutOfScanning.h) or a range of servings: two whole numbers
//    parted by a slash, no zero leading either, the first no more than the second and the second
//    above one, with no letter before them and no digits joined on either side, on evidence tied
//    to the pair (OutOfWords.h); a word right after them that makes them a fraction of one thing
//    ("of", «de», «des»: "3/4 of the votes") makes none of these:
//    - a rate: a unit of time written right after the first number, or after it and one blank.
//      Fires: "24h/24", "7j/7", "24 h/24"; does not: "24/24";
//    - a range of servings (a Range): a word of serving right before the pair, or a word that
//      serves for right before it and a noun of servings right after it. Fires: "Serves 4/6
//      people", "feeds 4/6", «Pour 4/6 personnes»; does not: «pour 9/10 médecins» (a share);
//    - a share: a noun of people right after the pair, the group it is a share of. Fires: "9/10
//      dentists agree", «1/2 personas»; does not: "9/10 of dentists" (a fraction);
//    - a mark: a word of marking right before the pair, or before the linking words there, each
//      parted from the next by blanks on the line, or before a colon right before the pair with
//      at most one word between that describes the mark; or, where the whole is one marks are
//      given out of (5, 10, 20 in French, 100), a verb of giving with a linking word after it or
//      right before it, any verb that one of the pronouns standing only before a verb opens with
//      a linking word after it, a verb of getting a mark right before the pair, or a verb of
//      giving, marking or getting with the words of its object between it and the pair on the
//      line, whatever the object (four words at most, «l'» elided into the next). Fires: "Il a
//      obtenu 10/20", "a rating of 8/10", «Mi puntuación final: 9/10», "She gave it a 9/10",
//      «Le pusieron un 8/10», «sacó un 8/10», "Rated the hotel 8/10", "gave the film an 8/10",
//      "She got 9/10"; does not: "Give it a 1/4 turn", "He gave 1/10 to charity", "He got 1/4",
//      «La hora final: 9/10»;
//    - a place in a series: a noun that heads it right before the pair, opening its line or
//      sentence, written with its capital and the rest in lower case, in the singular and none of
//      the writing's words before a noun, a whole of at most three digits, and a colon or the
//      line's end after the pair. Fires: "Question 7/20: name the capital", «Pregunta 4/20»;
//      does not: "Windows 10/11", «Ley 15/2022», «Tomó 2/25.», "See question 7/20:".
// 6. A sequence: "v" and two or more numbers parted by points ("v1.2.3"); four numbers from 0
//    to 255 parted by points, none of more than one digit led by a zero and one at least of three
//    digits, with no letter, digit or point right before them, no letter, digit, point and digit
//    or unit's sign right after them, are a network address (NetworkAddressScanning.h:
//    "10.1.1.254", "192.168.0.1", "192.168.0.1:8080"; not "1.2.3", "1.2.3.4.5", "10.1.1.256",
//    "v1.2.3.4", nor a version or a part of a text numbered below a hundred, "2.0.0.1",
//    "11.1.3.7", which "10.0.0.1" reads as too), even where the point would group
//    thousands in a writing whose decimal mark is the point ("192.168.100.200"), but not where it
//    groups them in one whose decimal mark is the comma and the numbers after the first have
//    three digits each («192.168.100.200» is an amount in Spanish); three or more numbers
//    parted by points that make no grouped number ("1.2.3"), and two right after a word of the
//    writing's that names a version and one blank (PairWords.h: «versión 4.2»
//    cuatro punto dos, «la version 4.2», "version 4.20" four point twenty; not «versión 2.000»,
//    thousands, «versión 4.0-1», whose revision reads the numbers apart, nor «Python 3.11», a
//    decimal); two or more
//    numbers parted by slashes that make no date or fraction ("24/7", "9/11"), said apart: with
//    the slash's word between two whose words would be heard as one number ("7070/7074" seven
//    thousand seventy slash seven thousand seventy-four, "80/132"; NumbersSaidApart.h), or two
//    that name a reference, the first of two digits more than the second or longer ("512/3"
//    five hundred twelve slash three, NumberSequence::reference), else side by side
//    ("twenty-four seven"). It takes the
//    sign of a unit after it as an amount does ("1.5.5%"). Two numbers joined by a hyphen right
//    before a noun of the writing's that names a shop (PairWords.h: "7-11便利店", "a 7-11
//    store"), with no letter before them and no digits joined on either side, are a name, and so
//    are they where the words make the shop a place one buys at: a verb of buying right after
//    them, past the particle of a place where the writing puts one, and a word of going or of
//    being somewhere right before them where the writing lists any ("去7-11买水", "在7-11买的",
//    "7-11で買った"; not "7-11点营业", "在7-11点之间", "7-11時"). So are
//    numbers parted by the writing's middle dots after a whole number written plainly, with no
//    sign, currency, unit, scale or letters (PairWords.h: "3·15晚会", "9·11事件", "7・21暴雨"):
//    they name a day or an event (rule 8 finds the first number, and the name takes it). So does
//    such a number alone that the writing names a day or a festival by (DayNameWords.h), after
//    no letter, with one of the words the table gives it right after it or right before it, past
//    the blanks on its line, or a day of its kind joined to it by a word that joins two names
//    ("618购物节", "京东618", "年中618", "618和双十一", "双十一、618", "315晚会", "520表白";
//    "618人", "520元" and "618" alone are counts).
// 7. A score (Score, ScoreScanning.h): two whole numbers, no zero leading either, with a hyphen,
//    an en dash or a colon between them, or their full-width forms (one blank on both sides of
//    it or none), no letter or digit before them and no digits joined on either side, that the
//    pair's own frame calls a score, whichever side is larger: the writing's words
//    (ScoreWords.h) tied to the pair as ScoreEvidence.h finds them, never a word elsewhere in its
//    clause. Each kind of evidence, with a pair it makes a score and one it does not:
//    - a line of two or more tennis sets parted by commas or the enumeration comma "、", each six
//      games to four or fewer or seven to five or six ("She won 6-4, 3-6, 7-5", "以7-5、6-2拿下";
//      not "children aged 5-6, 6-7");
//    - in a writing that marks them so, a particle right after the pair past the blanks on its
//      line, whatever follows the particle: after a colon, which joins no range's ends, one that
//      only a score or a ratio takes there ("3:1で韓国が制した", "1:1で炊く", "2:1と折り返した"),
//      save a copula's form after it ("0:0となる", "1:2である"), and after either mark one that
//      keeps the count as it stood ("1-1のまま"), where no word that places the pair in an
//      address stands right before it ("2丁目1-1のまま"; "1-2で東京に行った" and "5-10と予想"
//      keep a hyphen's range);
//    - a frame's two words right around the pair ("比赛以2-1结束"; not "以10-20人为单位");
//    - a word of a result right after the pair or after a linking word, and in Japanese after a
//      name and its particle too, or after at most two words of how the game went (an adjective
//      and its な, an adverb and its に, く or くも) and at the end of the word of the kind of win
//      ("a 3-1 win", "a 2-1 home win", "2-3不敌", "以3-2险胜", "1-2でスペインに敗れた",
//      "6-5で劇的な逆転勝ち", "2-3で惜しくも敗れた", "5-4でサヨナラ勝ち"; not "The snack costs
//      500-1000 won", the currency, nor "1-2で東京に行った"); a naming word
//      after a linking word ("以3-1的比分"); a word of a draw only after two equal counts
//      ("1-1平", "a 1-1 draw"; not "房子面积80-100平", square metres);
//    - a word of a result right before the pair, or with at most a name (one to three words a
//      capital opens, an article before them), a preposition and a name, or a comma between
//      ("lost 1-2 to Morocco", "beat Lens 2-1", "won at Wembley 2-1", «battu l'Espagne 3-1»;
//      not "Beat in the eggs 2-3 at a time", nor "the LED 2-4", an acronym);
//    - a word that names a score and governs the pair: right before it, before a colon (and the
//      name of a side after it), or before words of being with the words of its clause between,
//      no number, conjunction or mark of belonging among them ("比分2:2", "final score: 2-4",
//      "Final score: Packers 40-3", "The score after extra time was 1-3", "比分最终定格在2:2",
//      "スコアは1-3"; not "a score of 1-10", "The score range is 0-100", "平均得点は60-70",
//      "試合の観客は3000-5000").
//    Two such numbers parted by a colon (":", "：" or the ratio sign "∶") are a ratio instead
//    (Score::ratio), tried before a clock time, where a word that names a ratio stands right
//    before them, before a word that links it to them or a colon, or right after them or a
//    linking word, or where a particle and a verb of mixing, dividing or splitting follow them
//    ("a ratio of 2:3", «relación 2:1», "比例为2:3", "3:1の比率", "1:3の比で", "3:1で混ぜる",
//    "1:10で薄める"; not "at 2:30", "14:00で割る", whose minutes a zero leads).
//    Words before the pair make a score only where what stands right after it may follow one:
//    the end of its words (punctuation but a percent sign, the line's or the text's end), a
//    result word or one the writing lists as following a score ("to", «ante», "で", a day of
//    the week: «a battu Pau 20-3 dimanche»); a noun, a
//    counter or a unit the pair counts there leaves it as it reads without them ("lost 20-30
//    pounds", "Test scores were 20-30 points higher", "試合は10-20分遅れた"). A word of an
//    alphabet counts whole and as a word is written: in lower case, with a capital first ("Led
//    2-1 at the break"), or in capitals beside another word in capitals ("SPAIN WON 2-1"); alone
//    in capitals it is an acronym. A word written without blanks counts where it stands save
//    inside a longer word the writing names ("对比分析" and "百分比分别" hold no 比分). A colon
//    between hours and minutes makes a clock time first (rule 4).
//    Two whole numbers joined by a hyphen, alone as a name of rule 6 stands, that no score's words
//    claim are a name too where the writing's words around them make them a noun (PairWords.h):
//    的 right after them where they open their clause or follow a word of place ("7-11的饭团",
//    "楼下7-11的门口"), or の right before them and a case particle right after them
//    ("駅前の7-11に着いた"); a pair that counts what follows it is a range ("7-11点",
//    "の5-6ページ"), as is one with other words around it ("在1-12的范围里", "年龄7-11岁").
// 8. An amount:
//    - a currency sign: one of the common ones, the baht's ("฿") or any other of the currency
//      block a country uses (NumberCharacters.h: "₽", "₺", "₡", "₦", "₪", "₱"...); and
//      where the dollar sign stands first, the letters glued before it that name a country's
//      dollar, peso or real, with no letter, digit or dollar sign before them, at which the form
//      then starts (CurrencyLetters.h: "US$5", "R$ 50", "MX$900"; not "$C$5", a cell of a sheet,
//      nor "BUS$5");
//    - a sign: "+", "±", a minus sign (U+2212) or a hyphen-minus where it opens a number (see
//      opensNumberAfter), save a hyphen between an ideograph and a whole number that the same
//      ideograph follows, which joins a name to its number, the name's kind said again after it
//      ("轰-6轰炸机", "运-20运输机"; "气温-3度" and "停在-1楼" are minus); then a currency sign
//      and at most one blank ("$5", "€ 5", "-$5"), or
//      a comma that is not the decimal mark, a slip read past ("£,5"), or 百分之, which writes
//      the percentage the sign belongs to before its plain number ("-百分之5"; "百分之5" with no
//      sign is a number after words);
//    - the quantity: a number drawn as a look-alike ("²", "①", "Ⅻ", one character, or a run
//      of raised or lowered digits, the raised ones after a raised minus or plus sign or none,
//      which is their sign: "⁻¹⁹"); a vulgar fraction ("¾"); digits with or without thousands
//      separators and a decimal part; a bare decimal mark and digits where it opens a number or
//      after a sign or currency sign (".5", "-.5", "$.5"; ",5" too where the comma is the
//      decimal mark); digits around the fraction slash ("3⁄4"); digits around a slash that
//      make a fraction: neither led by 0, no slash and digit after them, a denominator of 2 to
//      10, 12, 16, 32, 64 or 100 or one grouped in thousands by points or commas, and a
//      numerator other than the denominator with no more digits than it, and no day of the week
//      in brackets after them ("3/4", "3/2", "1/2,000"; "24/7", "9/11", "12/05", "10/10" and
//      the month and day of "3/4（火）" are numbers apart, see BracketedWeekdays.h), nor a month
//      and a day that a word of the writing's right after them dates (PairWords.h: "1/10から",
//      "1/4まで"), where no word before them measures an amount ("約1/3まで") and no earlier
//      month and day follows that word ("1/3から1/2"), or that end a span of dates from an
//      earlier one ("1/5から1/10"; "1/10の確率" is a fraction; see SlashDateScanning.h); digits
//      around a slash of any other shape where the words around them or where they stand make
//      them a fraction (rule 9). The slash may have one blank on
//      each side where an ideograph or a kana stands after the denominator or before the
//      numerator, right beside it or past one blank, whatever follows ("1 / 4を加える", "1 /
//      3的人", "全体の 3 / 4 が賛成", "全体的 3 / 4 同意"; "page 1 / 4" is two numbers), save
//      before a word that counts them past one blank (NumberWriting::countedBy: "16 / 32 位"
//      are two sizes); digits,
//      分の or 分之 and digits, the denominator first ("3分の1", "3分之1"; "3分の遅れ" has no
//      fraction); a whole number with a
//      vulgar fraction right after it or after one blank ("1½", "1 ½"), or with a written
//      fraction after one blank ("1 1/2"), of any denominator where it is proper ("3 4/13"; "3
//      13/4" is two numbers). A single digit takes the keycap marks after it ("1️⃣").
//    - Thousands separators: a comma (ASCII or full-width), a point, or a blank, each followed
//      by exactly three digits and no fourth, after one to three leading digits. A separator
//      written twice or more, or once and followed by the other mark, groups thousands in every
//      language; a point or comma written once before three digits groups thousands unless it is
//      the language's decimal mark. Blank groups are not taken after a digit and a blank, nor
//      before a blank and a digit: "1 000 2" and "3 5 100 200" are lists, while "5 100 200"
//      alone is one number, five million one hundred thousand two hundred. Two amounts that only
//      blanks part are two numbers, never one: the reading loop says the language's pause
//      between them where their words would be heard as one number or run on into each other
//      (NumberReading.h, NumbersSaidApart.h: "2.1 4" two point one, four; «10 1903» dix, mille
//      neuf cent trois; "1 2" one two).
//    - The decimal part: the language's decimal mark and digits; in a language whose decimal
//      mark is the comma a point that groups nothing is one too ("3.14159"); after a grouped
//      whole the other mark than the one that grouped it. The full-width full stop is a point
//      ("３．１４", "4．0").
//    - After the quantity, right after it or after one blank, and with no digit after it: a
//      percent sign, a currency sign, the letters of a country's dollar and the dollar sign
//      ("500 US$") or the letters the złoty is written with, with no letter or digit after them
//      (CurrencyLetters.h: "50 zł", not "50 złotych"), when none stood before, or a degree sign
//      with or without "C" or "F" ("°", "°C", "℃", "℉").
//    - Else the word or the letters of a scale (ScaleLetters.h): a word of the writing's scale
//      words (ScaleWords.h), after the blanks on the line or none, or after a hyphen that joins it
//      as a compound is written, after an amount whose currency sign came first ("$5 million",
//      "$26.5-billion", «€5 millones», «€3 mil millones», "$1.2万", "¥30億") or
//      before a currency sign («5 millions €»), never elsewhere ("5 millones de euros" needs
//      none); letters after an amount whose currency sign came first, right after it or after
//      one blank ("$85k", "£1.5m", "€3.2 bn", "¥30 b"), between a number and the currency sign
//      after it ("3 M€", "500 k€"), or after a bare number "bn" ("2bn") and the letters before
//      a noun they count on their line (ScaleNouns.h: "1.2m people", "10k users", «2,5 M de
//      personas»; "1.8m tall" and "a 10k race" keep their letters); and first of all, glued
//      right after any number, the letters a writing writes for a scale (ScaleWords.h: Chinese
//      "w" for 万, "粉丝300w", "月薪1.5w"), with no letter, digit, ideograph or kana after them
//      but a particle of the table's that ends the phrase, counts past it or bounds it ("300w了",
//      "8w多", "80w左右"; "300w电源" may be watts).
//    - Else the letters right after the digits are its suffix (see Amount::suffix), drawn raised
//      too ("2ⁿᵈ", «1ᵉʳ»), or a point and an ordinal indicator, the degree sign, "er" or raised
//      letters with no letter after them («1500.º», «3.°», «1.er», «2.ᵒ», «7.ᵃ»).
//    - A whole year of one or two digits that no zero leads, in a writing that counts years in
//      eras (JapaneseEras.h, EraScanning.h), after an era's capital that no letter or digit
//      stands before, and with no point, slash or hyphen and digit after it, is a year of that
//      era up to its last, the capital and a point after it part of the form (Amount::era):
//      with 年 right after it, the capital right before it or a point between ("H27年度",
//      "S60年生まれ", "S.39年"), or with no 年, a point between and no word of an alphabet or
//      katakana after it, right after it, past a blank or past の, which makes the letters a
//      slot's or a standard's name. Fires: "H.30に開業", "S.64", "R.2", "H27年"; does not:
//      "H.45", "VH.30", "H.30.4.1" (a date, rule 1), "M.2のSSD", "M.2スロット", "R18", "H2O".
//    - An abbreviation of the word "number" of the writing's (NumberAbbreviations.h: "No.",
//      «n.º», «nº», «n°»), right before the digits of an amount or one blank before them, after
//      no letter or digit and not after a question's or an exclamation's mark, is part of the
//      form, said as the word (Amount::numberAbbreviation). Fires: "Exhibit No. 41", «el n.º 5»,
//      «le n° 3»; does not: "Really? No. 5 people came", "piano. 5" (lower case).
//    - Four digits alone (no sign, grouping, decimals, fraction, currency or unit) right before
//      年 are the year of a date written with marks: the month's one or two digits and 月 may
//      follow, and after them the day's and 日 or 号 ("2024年5月1号"; see Amount::markedDate), or
//      a month's two digits with no 月: 01 to 09 where no digit, 日 or 号 follows, 10 to 12
//      where only a blank, punctuation or the text's end does ("2020年08", "2020年12"; not
//      "2021年12个月").
//    - An apostrophe before exactly two digits and an "s" elides a century ("'80s"), and so does
//      one before exactly two digits a zero leads and nothing that goes on with them, a year of a
//      century's first decade ("back in '09"; not "'09'", quoted).
//    Then a range: the amount, an en dash with at most one blank on either side, and a second
//    amount ("5–10", "5 – 10"), or an amount without a sign, one blank and a hyphen-minus
//    right before the second amount ("pages 5 -10"), makes one Range. After an amount that
//    carries its own sign the hyphen is the next amount's sign: "-5 -3" is two amounts. A
//    hyphen right between two amounts, or with a blank on both sides, makes a Range where the
//    two carry the same currency or unit ("$5-$10", "5% - 10%"); right between them also where
//    they are bare numbers, or carry one sign for both ("$5-10", "10-20%"), that count up
//    ("20-30", "1990-2000") or are a year and the last two digits of a later one ("1990-95"),
//    stand alone (no letter before them, no digits joined on either side, no "=" after them)
//    and are not written as a local telephone number is, an exchange of three digits no 0 or 1
//    leads and a line of four ("555-1234", "867-5309"): a line is numbered by any four digits,
//    where a range's end is most often round, so four digits ending in a round hundred after
//    three make a range ("500-1000"), as do three digits a 1 leads ("150-1750"), and a line
//    measures nothing, so a unit after the second makes a range whatever its digits ("250-1250
//    mg"); nor as a model is after its maker's name, one word a capital opens, in lower case
//    after it and with no plural's "s", then three digits with no zero at their end and a round
//    count of hundreds ("Boeing 737-800"; not "Rooms 101-200", "the 737-800"). One of the
//    writing's range marks makes a range as an en dash does ("10~20分钟", "2023～2025年"), and
//    a minus right after it or an en dash is the second amount's own sign ("-5～-1℃").
//    Two bare numbers right around a hyphen that make no range, with no sign, currency, unit or
//    scale on the first and no currency before the second, no digits joined on either side, no
//    sign of arithmetic or caret of a power before them and no "=" after them, are two numbers
//    said apart (Range::apart), after a letter too: they count down, no score's words stand
//    around them, or they name a model ("Packers 40-3", "A330-300", "Boeing 767-300"; not
//    "1-2-3", "5-3=2", "1 + 2-1", "2^16-1"; "40 - 3", with blanks around its dash, stays two
//    numbers that dash parts). They are never read as one number: each is read alone, and the
//    hyphen is kept between their words only where each is one word and the two are not heard
//    as one (NumbersSaidApart.h: "six-three"; "forty, three"). Those of a model after its
//    maker's name, as above, are its designation (Range::model), whose first number a language
//    that says a model's number digit by digit says so («el Boeing 737-800» siete tres siete,
//    ochocientos; not «el A330-300», «el boeing 737-800»).
//    The second amount of a range, four digits alone before 年, opens a date as a year alone
//    does ("2021-2025年").
//    The second amount of a range takes a scale's letters or word as one after a currency sign
//    when the first has its sign first ("$5–10m", "$5-10 million").
//    Then, after an amount, or after a range whose first amount has no currency, that stands
//    after no letter: the symbol of a unit of measure, right after the digits or after one
//    blank (UnitSymbols.h: "5 km", "250g", "120 m²", "130 km/h"; "6 in a row" and "101 W Main
//    Street" are no units), a second's lone "s" only after a blank or glued to decimals («Tardó
//    4 s en llegar», "1.5s"; "4s" and "1990s" are a plural and a decade, «p. 45 s.» the pages
//    after it, and the words around may make it a decade's or a letter, below). It is no part of
//    the form (Amount::unitSymbol).
//    Then, after a whole number with nothing around it, or a Roman numeral (rule 12), one blank
//    and an abbreviation of the writing's that names the era a year is counted in
//    (EraAbbreviations.h), with no letter or digit joined after it, are that era
//    (Amount::eraAfter: «Nació en el 63 a. C.» antes de Cristo, «siglo III a. C.», «en 14 apr.
//    J.-C.»; not «5 a. Cb»); its last point is the text's where a sentence ends after it. It is
//    no part of the form.
//    Last, what the words around an amount make of it (AmountInContext.h):
//    - a whole number of two or more digits a zero leads, with no grouping, decimals, fraction,
//      currency or unit, neither raised as a power nor after an apostrophe, is a code, said digit
//      by digit ("007", "0042", "02139"; Amount::code), save where the writing's words
//      (CodeWords.h) make it something else: a rank after 第 ("第01集"), a part of a date or a
//      clock time before its mark ("05月", "08点", "10点02分"), a count before a counter ("04時"),
//      or a day before its month's name («05 de mayo», «05 mai»). The ends of a range are codes
//      by their shape alone. So is a whole number of three digits or more, with no unit, scale
//      or letters after it, that the writing's words before it name a code (CodeWords.h): a noun
//      that names an order's, an account's, a card's or a model's number, ending in 号 or 号码
//      after no digit, and a linking word (是, 为, a colon) and blanks between or none
//      ("订单号20230915001", "银行卡尾号5678", "账号是123456"; not "5月1号12点", a date's 号, nor
//      "第3号"), or capital letters run into it or one blank before it ("RTX 3080", "A380"),
//      where no measure word or large unit after it counts it ("GDP 1200亿", "VIP 3000个" count;
//      "iPhone 15" and "G20" are no codes); so is, in a writing that names stock codes so, a whole
//      number of five or six digits alone in brackets right after a name of ideographs or kana
//      ("贵州茅台（600519）"; not "（2023）年", "他（12345678）");
//    - two digits after an apostrophe with nothing after them (above: "back in '09") name a year
//      whose century is left unsaid (Amount::twoDigitYear), and so, in a writing that names
//      years so (MandarinYears.h), do two digits written plainly after no letter before 年
//      where what follows 年 is dated by it, right after it or past the words of when and where
//      it came where the digits open their clause or follow a person or a word of time ("他17年
//      在上海买了房"), or, after 是, a deed's verb alone before 的 that closes the frame telling
//      when it was done ("我们是12年结的婚"; "这是12年的酒" counts), or the decade is one that
//      more often names a year than counts years ("他60年出生", "98年", "08年"; "30年的经验",
//      "过了50年", "工作17年买了房" and "60年代" count years), two digits before 后, a
//      generation ("90后"), and the two digits that end a span of years from a four-digit year
//      right before 年 ("1990-95年");
//    - a whole number of four digits no zero leads, with no sign, grouping, decimals, fraction,
//      currency or unit and after no letter, counts rather than names a year (Amount::countsNoun)
//      where the writing's words (YearWords.h, the language's closed classes and endings, no list
//      of its nouns) say so, weighed in this order: a word right before it that sets it in time
//      keeps it a year ("in 1990 dollars", "May 1999 sales", "since 1950 members", "fiscal 1986",
//      "born 1950"), save a word that places as often as it dates, in lower case, before digits
//      that may name no year of the last century or this one (1901 to 2099, no round hundred: four
//      digits written plainly most often name one, a count of so many being written grouped) and a
//      noun of the counted shape, no unit, that ends the clause ("runs in 1460 schools."; "In 1819
//      grasshoppers came", "in 1990 schools"); and so does one that makes it qualify the noun after
//      it or names it as a label, a determiner, a possessive, a word of a multiple, the last word
//      of a compound joined by hyphens or an acronym in capitals ("the 1960 elections", "Kennedy's
//      1960 campaign", "ten times 1960 earnings", "center-fire 1961 rifles", "IEEE 1394 ports";
//      "some" only before digits that may name a recent year, "some 1955 references": before others
//      it says a count is about so many, "Some 1850 workers"), save before a unit it counts ("a
//      1000 watt bulb"); then the words after it on its line: a unit, a currency or a plural by the
//      language's ending or one it forms otherwise, glued or after the blanks, with at most one
//      word that says more of the count between, or a word that compares a count where the clause
//      ends after it, make a count ("restored power to 1365 homes", "2475 staff", "1000 more
//      volunteers", "1365 remaining homes", "1500euro", "then 1850 more."), save a plural-shaped
//      word with an object after it, a verb whose subject the number is ("1999 marks the end",
//      "2070 selects transitions"), one with its capital amid words in lower case, or a noun of the
//      counted shape, no unit, after digits that may name a recent year and a word right before
//      them that compares with a level, the level of that year ("fell below 1970 levels"; "below
//      1460 levels", "drew 1950 runners" count); "'s", any other word with its capital, and a noun
//      in the singular make a year ("1999's", "2010 Toyota", "the 1999 season", "1979 tax law"),
//      and so does "hours" between "at" and four digits that make a time of day ("at 2130 hours");
//      where the words after it say nothing, an adverb of time among them ("tonight"), a noun in
//      the singular and in lower case right before it, after no pronoun or helping verb, numbers
//      it, a count ("Read page 1207 first", "Read chapter 1480 tonight"; "we enter 1961", "has said
//      1960"), and else it is a year ("He has 1250.", "(1987)", "below 1959"). The ends of a range
//      whose first is of four digits count only by the words after the range, where no word before
//      it sets them in time or makes them qualify a noun, and not where both may name recent years,
//      a span of them ("1200-1500 pupils"; "the 1938-39 rules", "lived there 1990-2000", "affects
//      2019–2021 models"). Only a writing that says a year otherwise than a count (English) has the
//      words. Fires: "to 1365 homes", "page 1207 first", "Some 1640 families"; does not: "the 1960
//      elections", "1999 marks the end", "below 1970 levels";
//    - a second's lone "s" after a plain whole number and one space, after no letter, is the
//      plural of a decade of four digits after the article a decade is named with ("the 1950 s"
//      the nineteen fifties; Amount::suffix), or the letter counted after a verb of having where
//      the clause ends after it ("has 2 s." two esses; Amount::countedLetter), as the writing's
//      words say (SecondsSymbolWords.h). Fires: "The 1950 s were calm", "has 2 s."; does not:
//      "after 1800 s the job stops", "has 10 s of silence", "10 s.";
//    - a day of one or two digits from 1 to 31 right before its month's name on its line, with no
//      word between, in a writing whose words name months (CodeWords.h), is that day
//      (Amount::dayBeforeMonthName: «el 1 marzo» uno de marzo, «le 1 mars» premier mars, «05
//      mayo» no code). Fires: «1 marzo»; does not: «1 de marzo», «los 3 meses», «1 martien»;
//    - a one right before 日 counts one day rather than naming a month's first
//      (Amount::countsOneDay), in a writing that counts days so, where its words say so
//      (JapaneseDayCounts.h): a word before it that measures a span or adds one ("約1日",
//      "あと1日"), a word after 日 that says what the span is ("1日中", "1日あたり", "1日だけ"), a
//      particle and a word that make it a span ("1日でできる", "1日も早く"), or a count of what
//      the day holds after it ("1日3回", "1日に1万歩"); never after a month ("3月1日"), and a
//      date where the words say nothing ("1日から15日まで", "1日で締め切ります"), save that a one
//      a blank parts from 日 counts unless the date goes on after it ("1 日 (1440 分)"; "1 日
//      (月)", "1 日 10:00"), as text that sets its digits apart writes a date with its month;
//    - a whole number before 分 counts hundredths of a rate rather than minutes
//      (Amount::countsRateHundredths), in a writing that writes rates so, where its words say so
//      (JapaneseRates.h): the tenths right before it ("3割2分"), the thousandths right after 分
//      ("5分5厘"), or the name of a rate right before it ("打率2分"); "3分" counts minutes.
// 9. A fraction of any denominator (FractionInContext.h): digits around a slash that their shape
//    alone makes no fraction in rule 8's quantity are one where the words right around them or
//    where they stand say so, and are then that quantity:
//    - a denominator other than rule 8's, a numerator below it, where the words right around the
//      pair make it a part of a whole (the writing's OutOfWords): a word of a part after it and a
//      word after that naming the whole, not a year or a time of the calendar itself or after one
//      word, a noun of parts after it, or a word of a part before it, past the linking words; a
//      month and day of the writing's date order after a word that names a day makes none;
//    - where no word names a fraction, a pair whose denominator could also be a day, a month or
//      a round hundred (up to 31, or hundreds to a thousand), or whose numerator is the larger,
//      by where it stands: no date in the writing's order, hours over the days of a week ("24/7"),
//      a split of a hundred ("80/20") nor a reference, a numerator of two digits more than the
//      denominator or longer ("Invoice 340/2"), after a word that opens its sentence or is written
//      in lower case and is none of the writing's words before a noun (OutOfWords::beforeANoun), a
//      verb's object, or alone on its line where its numerator is the smaller.
//    Fires: "Only 11/30 of voters", «1/15 del sueldo», «3/40 partes», «7/30 des voix», "a
//    fraction of 1/30", "Use 22/7 for pi", «Tomó 2/25.», «4/27» and «7/300» alone; does not:
//    "11/30 of 2023", "1/15 of next year", "the 9/11 of our generation", "the 11/30 meeting",
//    "the 22/7 ratio", "a 60/40 split", "4/27" in English (April 27th), "250/3" alone, «Ley
//    15/2022», "Reference 512/3 was filed".
// 10. A rate (Amount::rate, RateScanning.h): after an amount of rule 8 that counts (no code,
//    year of two digits, date, power, Roman numeral or look-alike), or after the second amount of
//    a range, standing after no letter: a slash, ASCII or full-width, and a unit of the writing's
//    (RateWords.h) whole after it, with no second slash after that ("/person/night" stays as
//    written), where the slash stands right after the amount or its unit's symbol ("$9.99/mo",
//    "€2/kg", «1.200 €/mes», «15 €/heure», "5 km/day", "10 mg/kg"), or after a noun the amount
//    counts: a word of an alphabet after one blank ("60 words/minute") or up to four ideographs
//    or kana right after the digits ("8元/斤", "2000円/人", "168円/L"). It is no part of the form.
//    A slash between two words alone ("and/or") and one before digits ("3/4", "24/7") make no rate.
//    Fires: "$9.99/mo", "8元/斤"; does not: "and/or", "$5/person/night".
// 11. An expression of arithmetic (Expression, ArithmeticScanning.h): an amount of rule 8 with no
//    rate (rule 10), after no letter, a sign of arithmetic with at most one blank on each side, and
//    a second term, and so on while signs and terms follow ("2 + 2 = 4", "10 − 3 = 7", "5×6=30").
//    The signs: "+", "−" (U+2212), "×", "⋅", "÷", "=", "±", the full-width "＋" and "＝", and 割る,
//    the verb Japanese divides with ("20割る4は5"); "x" between two numbers, neither of them zero
//    ("5 x 10", "1920x1080"; "0x1F" is a hexadecimal number, "680x0" a name, "3 xylophones" holds
//    no sign); "*" ("6*7"; "5*" alone is a footnote); the signs of comparison ">", "<", "≥", "≤",
//    "≧", "≦", "⩾", "⩽", "≠" and the full-width "＞" and "＜", each of which makes an equation as
//    "=" does, an inequality ("x > 5", "25℃>20℃"); and the hyphen-minus and its full-width form
//    only in an equation, an expression with "=" or a sign of comparison ("5-3=2"; "2-1" stays a
//    range, a score or a name). "x", "*", the ASCII angle brackets and a sign that may open a
//    number ("+", "−", "-", "±") join two terms only with a blank on both sides of them or on
//    neither: after a blank and right before a number such a sign is that number's own ("5 +3", "-5
//    -3"), and "I <3 you" compares nothing. An ASCII angle bracket, which also writes markup and
//    quotes, joins two terms only where one of them at least is a number ("<b>" joins none), and
//    after anything but a digit, a letter alone or a closing bracket it is no sign before the term
//    after it ("> 5 + 3 = 8" at a line's start quotes, "-> 2 + 2 = 4" points).
//    A term is an amount as rule 8 finds it, with its own sign, currency, unit or unit's
//    symbol, or the power raised right after it, its raised sign or none, and no digit after
//    that (Operand::exponent: "6.02 × 10²³", "1.6 × 10⁻¹⁹", "2² + 3² = 13"), and the root sign
//    before it or not ("√16"), itself after a sign that may open a number or not ("−√2"),
//    standing whole: no code led by a zero, no other form that goes on
//    after it (a date, a clock time, points or a blank and digits: "x = 2024-05-06", "1 +
//    9:30"); in an equation also a letter alone or glued after the number it multiplies ("x",
//    "2x"; not the "e" of an exponent, "12.34e-56"). Without "=" or a sign of comparison, the
//    expression ends before the first term that only an equation allows. It holds a number and
//    two terms at least: "+5" and "±5" alone stay signed amounts ("It was −5 °C at dawn and +5
//    by noon", "±5 microns"), "A = B" is no expression; but letters alone compared only by signs
//    no other text writes ("≥" or "≤" in any of their forms) are an inequality, from the first
//    sign after the letter it opens on ("x≦y", "a ≥ b"; said as the language says a chain of
//    comparisons, ArithmeticWords::inChain). Products alone with no "=", written with
//    the letter "x" or with a unit on a side, no asterisk among them and no side raised to a
//    power, are the sides of what is measured ("5 x 10", "5 × 10 cm": Operation::by; "10×1024",
//    "2 * 10 mm", "1.79 x 10^12" and "6.02 x 10²³" are times). An expression also starts at the
//    root sign before a number ("√16"), or at a sign that may open a number right before it, where
//    a number may open ("-√3": the root's sign); and in an equation at a sign of arithmetic or
//    comparison after a closing bracket or after a letter alone that white space, an opening
//    bracket, an ideograph, a kana, East Asian punctuation or nothing stands before, past one
//    blank ("x + 2 = 5", "(2 + 3) × 4 = 20", "y = 2x + 1", "若x>5则y≤2", "好。y = 2x + 1";
//    "a +5 bonus" has no "=", "?t=240636" and "$x=1" are no letters alone), save at a sign of
//    comparison after a letter that stands right after a number, past one blank, a word between
//    two terms (the "or" of «sea >128 o < 128»). A sign of comparison no other text writes, "≥"
//    or "≤" in any of their forms, after anything but a digit (a letter alone or a bracket makes
//    an inequality) and before a number, past one blank, is a bound alone with that one term,
//    the letters of a unit no symbol names glued after it left as written (Expression::bound:
//    "Ages ≥ 18", "Loads ≤ 3 kg", "血压≥140mmHg"), and so is an ASCII angle bracket with a
//    blank on each side after a word of two letters or more of an alphabet in lower case, in
//    running prose ("The error stayed < 2%" less than two percent, «fue > 3 %» más de tres; "x >
//    5" compares a letter alone, «o < 128» follows a word of one letter, "Ages > 18" and "File >
//    2 Recent" a capital, which may open a label or a menu's path, and "I <3 you" has no blank
//    after it). A "+" that opens a telephone number opens none ("+33 1 23 45 67 89"). A term
//    right after a sign of arithmetic, past one blank, opens no expression of its own: it goes
//    on with the terms before it, looked through once from the first ("5-3 + 2" is no
//    expression, "1-1-1…" is looked through once); a root there is read alone ("2 - √4").
//    Fires: "2 + 2 = 4", "5-3=2", "x > 5", "6*7", "Ages ≥ 18", "-√3", "x≦y", "stayed < 2%";
//    does not: "2-1", "+5 by noon", "I <3 you", "<b>5</b>", "5*", "x > y", "A = B".
// 12. A Roman numeral: a word of the capitals "I", "V" and "X" written as a numeral from 1 to
//    39, or with "L" from 40 to 89 where the words below allow it, at the start of a word, read
//    only where the language's words (RomanNumeralWords.h) around it tell what it stands for:
//    - after one of the names monarchs and popes reign under and one blank, their number
//      ("Elizabeth II", «Felipe VI», «Louis XIV», «Isabel II» a woman's);
//    - after a word for a century and one blank, a century («siglo XXI»), or, with an ordinal
//      ending, before a century word («XXe siècle», «Ier siècle»);
//    - with an ordinal ending or without, before a noun it ranks, its ordinal, "L" allowed («la
//      II Guerra Mundial», «la XV edición», «la Ve République», «le XVIe arrondissement»);
//    - after the last word of a title numbered past thirty-nine, written with a capital, and
//      one blank, its number, "L" allowed ("Super Bowl LVIII", "WrestleMania XL");
//    - after a word that numbers a part, a war or a chapter, in any letter case, and one blank,
//      its number, "L" allowed in a numeral of two letters or more ("World War II", «capítulo
//      IV», «diabetes tipo II», "Chapter XL"; "Part L" keeps the letter);
//    - of two letters or more and beside none of the words above, after a definite article of
//      the writing's, or one a preposition is joined to, and one blank, the number a side is
//      named by, its cardinal («le XV de France», «du XV de France», «el XV inicial»; none in
//      English, whose "the IV" is a drip), or after a word
//      written as a name is, a capital and then letters not all capitals, and one blank, the
//      name's number: a person's, as a monarch's, where a first name written so stands before
//      the name, no determiner, or a deed told in the past follows the numeral ("Edwin Meese
//      III", "Ramses II ruled"), a thing's, a model's or a title's, its cardinal, anywhere else
//      ("Apple II", "System III", "The Godfather III"; not "NASA II", an acronym, nor "Henry
//      L").
//    An ordinal ending after it («XXe», «François Ier») is its suffix; any other letter after it,
//    or a letter or anything else that opens no number before it, makes it no numeral, and one
//    capital with a point after it is a name's initial ("John V. Smith"). A digit right after it
//    is a number of its own, read after it ("Louis XIV9"), as once the numeral is read; and a
//    number right before it (what a number ends with: a digit, a look-alike number, a vulgar
//    fraction, a percent, currency or degree sign) is one read before it, the numeral decided by
//    the words after it as once the number's words stand a blank before it, which tell nothing
//    («1Ier siècle» un premier siècle, «5II Guerra Mundial»): reading a reading again changes
//    nothing. A lone "I" where it is also a word (the English pronoun, which may follow any name)
//    is a numeral only after a numbering word written with a capital ("World War I"), or in lower
//    case where what follows rules the pronoun out ("type I diabetes", "phase I and II"; "the
//    part I played" keeps it), or after a monarch's name where an office before the name or what
//    follows rules the pronoun out ("Queen Elizabeth I never married"; "Henry I", "Henry I.",
//    "Henry I's", "Henry I of England"), a deed told in the past among them ("Peter I founded the
//    city", "Victor Emmanuel I was crowned") and the office held ("Francis I was king of France",
//    "Louis I was the king"): "Elizabeth I never married" is left as written, as
//    are "Mary, I will", "Thanks Mary I will" and the verbs a speaker says of himself ("Mary I
//    said", "John I thought").
//    Any other word of capitals is left as written ("MIX", "CV", "DC", "CIA", "Malcolm X",
//    "Vitamin C", "XL shirts"), and so is a numeral with an ordinal ending that spells a word of
//    the language (RomanNumeralWords.h: «Le», the article wherever it stands, never L and «e»:
//    «Le plan de relance», «Le festival commence»).
//    In a writing that writes centuries in lower case too (RomanNumeralWords.h), a word of "i",
//    "v" and "x" that starts with "v" or "x" is a century where the words beside it make it one
//    and nothing else («siglo xvi», «xvie siècle»; «lo vi», «siglos xv y xvi», "mix" and «siglo
//    iv», whose "i" starts too many words to be looked at, are left), and so is one of two
//    letters or more after a numbering word («chapitre xiv», «capítulo xx»; «la parte x» keeps
//    the letter).
// 13. A span of days (DayRange, DayRangeScanning.h), tried at a hyphen or an en dash before any
//    other form there (it holds no digit, which every other form there needs): the name of a day
//    of the week of the writing's (WeekdayWords.h), whole or cut short, in any letter case, with
//    a point after it or none, then the dash, with one blank on either side or none, and the name
//    of another day (a digit glued to either is a number read on its own, as once the span is
//    read); a point after the last name is the form's where the sentence goes on after it (a
//    closing bracket, a comma, a word in lower case or a digit after a blank), the text's where
//    it may end the sentence. Fires: "(Mon-Fri)", «Ouvert (lun.-ven.)», «(lun.-vie.)», "Monday –
//    Friday"; does not: "sun-dried", «mar.-jun.» (months), "Mon-Mon".
// 14. Days of the week in brackets (BracketedWeekday, BracketedWeekdays.h), in a writing that
//    reads them wherever they stand (NumberWriting::readsBracketedWeekdays: Japanese), tried at an
//    opening bracket, ASCII or full-width, before any other form there (it holds no digit, which
//    every other form there needs): brackets that hold only days' letters, the holiday's 祝 or
//    祝日 and the marks between them, a range of two days or days listed, after a date, a time, a
//    word or nothing, where they are two days or more or one written out with 曜 or 曜日, or the
//    holiday's 日. A day's letter alone is also a word (the month, the sun, gold, water) and names
//    a day only right after a date, where the speller reads it with the date ("3/4（火）", "1 日
//    (月)"). Fires: "定休日は(日・月)", "10:00～19:00(土日祝)", "(月〜金)", "(日曜)"; does not:
//    "4時（日）", "家賃(月)", "(日本)", "(月〜水〜金)".
// 15. A heart (Heart, HeartScanning.h), tried at "<" where no expression starts there (rule 11):
//    "<" right before the digit 3, in every writing alike, where
//    - the 3 stands alone: no letter, digit or ">" right after it, nor a mark with a digit after
//      it, save another heart ("<3<3" is two);
//    - it counts and measures nothing: no percent, currency or unit's sign, scale or large unit
//      that its amount takes; no ideograph right after it but a personal pronoun, the heart's
//      object (HeartWords.h: "我<3你"; "<3人", "<3年", "<3楼" count), as in writing without
//      blanks an ideograph after a number counts or names it; no counter or measure word of any
//      language right after it or after one blank, a kana one too ("<3つ"), and no noun it
//      counts after one blank (TelephoneWords::countsWordAfter: "<3 years"); and no number past
//      the blanks after it on its line;
//    - the sign compares no term before it: past the blanks on its line no digit or other end of
//      a number, no closing bracket and no letter alone in lower case, as a variable is written
//      (a capital alone is a word or a name's initial: "I", "J <3 K"), and right before it no
//      mark that writes a longer sign with it ("<<", "=<", "-<").
//    It holds no number, and every speller reads it as nothing, so that no digit of it reaches a
//    phonemizer. Fires: "I <3 you", "Love you <3", "Je t'aime <3", "我<3你", "ありがとう<3",
//    "(<3)", "<3<3"; does not: "x <3", "5 <3", "(n) <3", "x <<3", "<33", "<3rd", "<3.5", "<3>",
//    "<3%", "<3 kg", "<3 years", "<3人", "我<3北京", "<3 5".
// Any digit, look-alike number or vulgar fraction starts a form: no digit is left unread. A
// raised sign starts one only with a raised digit after it; a sign, a currency sign, a point or
// comma, an apostrophe, "(" or "v" starts one only with a number after it, "(" and its full-width
// form also with days of the week in brackets after it (rule 14); "=", "<", ">", the other signs
// of comparison and the root sign only as an expression, and "<" as a heart too (rule 15); "I",
// "V", "X" and "L" (and "v" and "x" of a century in lower case) only as a Roman numeral. A web
// address starts at the letters before the first of these bytes in it, a span of days at the name
// before its dash, a year of an era and a date of one at its capital and an amount at the
// abbreviation of "number" before it.
namespace sonavex::Numbers {

// Whether the byte may start a form: a cheap first test for skipping plain text (every byte
// beyond ASCII may). Inline, as the reading loop asks it of every byte.
constexpr bool mayStartForm(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    if (value >= 0x80 || (byte >= '0' && byte <= '9')) {
        return true;
    }
    switch (byte) {
        case '-':
        case '+':
        case '.':
        case ',':
        case '$':
        case '(':
        case '=':
        case '<':
        case '>':
        case '\'':
        case 'v':
        case 'V':
        case 'I':
        case 'X':
        case 'L':
            return true;
        default:
            return false;
    }
}

// Whether the writing reads centuries written in lower case («siglo xvi»).
inline bool readsLowerCaseCenturies(const NumberWriting& writing) {
    return writing.romanNumerals != nullptr && writing.romanNumerals->readsLowerCaseCenturies;
}

// Whether each byte may start a form (mayStartForm), looked up rather than worked out: the
// reading loop asks it of every byte of prose, and the scanner of every byte it is asked at.
inline constexpr std::array<bool, 256> formStartingBytes = [] {
    std::array<bool, 256> starts{};
    for (std::size_t byte = 0; byte < starts.size(); ++byte) {
        starts[byte] = mayStartForm(static_cast<char>(byte));
    }
    return starts;
}();

// The same with the letters "v" and "x", which start a century written in lower case.
inline constexpr std::array<bool, 256> formOrLowerCaseCenturyStartingBytes = [] {
    std::array<bool, 256> starts = formStartingBytes;
    for (const char letter : {'v', 'x'}) {
        starts[static_cast<unsigned char>(letter)] = true;
    }
    return starts;
}();

// The bytes at which a reader asks the scanner for a form in the writing: each that may start a
// form, and in a writing that reads centuries in lower case the letters "v" and "x" too. One of
// "i" to "iv" or "ix" is left in lower case: "i" starts too many words for prose to be looked at
// for it at no cost.
inline const std::array<bool, 256>& formStartingBytesOf(const NumberWriting& writing) {
    return readsLowerCaseCenturies(writing) ? formOrLowerCaseCenturyStartingBytes
                                            : formStartingBytes;
}

// Whether a comma, a point, an opening bracket or an apostrophe stands at the offset with no
// digit after it, nor, after a bracket, a day's letter in a writing that reads days of the week
// in brackets wherever they stand ("(日・月)"). Outside a web address such a mark starts no form,
// as only a decimal written without its whole starts at a comma or a point (",5", ".5"), only a
// telephone number's area code or those days at a bracket ("(617) 555-0134") and only a year
// with its century left out at an apostrophe ("'90"): the commas, points, brackets and
// apostrophes of prose, most of the places a line is asked at, are passed at this look. Inlined
// into the reading loop whichever instances of it a build makes: a call would cost as much as
// the look.
[[gnu::always_inline]] inline bool isMarkWithNoDigitAfter(const ScannedText& text,
                                                          std::size_t offset) {
    const char byte = text.view()[offset];
    return (byte == ',' || byte == '.' || byte == '(' || byte == '\'') &&
           !text.hasDigitAt(text.after(offset)) &&
           !(byte == '(' && text.writing().readsBracketedWeekdays &&
             mayOpenBracketedWeekdayAt(text.view(), offset));
}

// What the scanner keeps while one text is read from its start to its end: the last number it
// looked at as one a word may make a telephone number of (TelephoneScanning.h), so that a list of
// service numbers is looked back through once however long it is, and whether the text holds
// any mark a web address must hold (WebAddressScanning.h), looked for once, so that a text without
// one is asked for no web address at each number, and the run of an address's bytes looked through
// last for such a mark. The form found with it is the form found without it. One per text read, on
// one thread.
struct ScanMemory {
    std::optional<CalledNumber> lastTelephoneCandidate;
    bool mayHoldWebAddress = true;
    WebAddressRunSeen webAddressRun;
};

// The form found at the offset (the start of a character), none when none is: it starts there,
// save a date whose month's name stands before its digits ("Jan-05-2024"), which starts at the
// name, an amount whose dollar sign a country's letters stand before ("US$5"), which starts at the
// letters, and a web address, which starts at the letters before the first byte of it a reader asks
// at.
std::optional<NumberForm> formAt(std::string_view text, std::size_t offset,
                                 const NumberWriting& writing);

// The same, for a reader that has read the text up to `readUpTo`, at most the offset: no form
// found starts before it, and a web address whose first letters that reading took ("5 km/x.com") is
// none.
std::optional<NumberForm> formAt(std::string_view text, std::size_t offset,
                                 const NumberWriting& writing, std::size_t readUpTo);

// The same, for a reader that asks for the forms of one text in its order and keeps what the
// scanner remembers between them.
std::optional<NumberForm> formAt(std::string_view text, std::size_t offset,
                                 const NumberWriting& writing, ScanMemory& memory);

// Both: the reading loop's call.
std::optional<NumberForm> formAt(std::string_view text, std::size_t offset,
                                 const NumberWriting& writing, ScanMemory& memory,
                                 std::size_t readUpTo);

}  // namespace sonavex::Numbers
