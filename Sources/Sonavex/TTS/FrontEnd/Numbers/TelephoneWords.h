#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// The words around a number that make it a telephone number, kept per language as data and
// looked up in every language alike, as the number scanner has one set of rules for all: a word
// that announces one before it ("call", "Llámame al", "appelez le", "电话：", "手机号是",
// "拨打", "電話番号は"), a word that offers another number after one so announced ("或", "or",
// «o al», «ou le»), a word after a short number that names the service it reaches ("12306网站"),
// the words after a number that count it rather than call it ("120台", "119 days"), and the
// codes of the places a postcode follows ("MA 02139-4307"). Pure functions; any thread.
namespace sonavex::Numbers::TelephoneWords {

// What a word before a number announces: nothing, a telephone number ("tel", "mobile",
// "móvil", "marca", "portable", "手机", "携帯"), any number dialled, a short service number too
// ("call", "dial", "Llámame al", "appelez le", "拨打", "电话", "電話"), or a postcode ("zip code",
// "código postal", "C.P.", "code postal", "邮编", "〒", "郵便番号は").
enum class Announcement { none, telephone, telephoneOrService, postcode };

// What the text before a number announces: a word that ends it, in any ASCII letter case, with at
// most three connecting words after it ("at", "me", "al", "le", "是", "は") and blanks, colons,
// points or hyphens between them: "Call 555-1234", "Call us at", "Llámame al", "Mi teléfono es
// el", "Appelez-nous au", "Tel.:", "手机号是", "请拨打", "電話番号は". A word of an alphabet
// counts only whole ("hotel" is no "tel"); Chinese and Japanese words end the text wherever they
// stand ("联系电话"). The announcement ends with its clause: no word is looked for across a line
// break, nor across a point after a word that is not written short with one ("Please call. 110
// people came."; "Tel. 555-1234" and "C.P. 41001" go on). Looks back a few words only.
Announcement announcementBefore(std::string_view textBefore);

// Where the number ends that the number after the text is offered as an alternative to: the
// text ends in a word that offers one ("或", "和", "、", "or", "and", ",", «o», «y», «ou», «et»)
// with at most three connecting words after it («o al», «ou le»), and blanks only between them
// and the number before. The end of the text before that word and the blanks before it, where
// the caller looks for the number; none when the text ends otherwise.
std::optional<std::size_t> alternativeBefore(std::string_view textBefore);

// Whether the text after a number starts with a noun it counts, which makes it a count rather
// than a number called: right after it, a Chinese measure word or a Japanese counter ("120台",
// "110次", "110人", "110件"), or a letter of an alphabet; after one blank, a plural by a
// language's ending ("120 companies", "119 days", "112 euros", «119 enfants»), a noun counted as
// written ("911 people"), or such a plural after one word that describes it ("911 emergency
// rooms"). A word that may follow a number called ("now", "tonight", "or", «ahora», «vite»), an
// adverb ("quickly", «rápidamente»), a word of what the caller does ("asking"), punctuation, the
// text's end or any other word leaves the number called ("Call 911 quickly.", «Llama al 112
// rápido.», "Call 911 ASAP").
bool countsWordAfter(std::string_view textAfter);

// Whether the text after a number starts with a word that names the service it reaches:
// "网站", "官网", "热线", "客服", "专线" (and their traditional forms).
bool namesServiceAfter(std::string_view textAfter);

// Whether ASCII digits are one of a language's service numbers, an "x" in them standing for any
// digit (ServiceNumbers.h).
bool isServiceNumber(std::span<const std::string_view> numbers, std::string_view digits);

// Whether the text ends with the code of a place a postcode follows, and one blank: the two
// capitals of a state of the United States ("MA 02139-4307", "Washington, DC 20500-0003").
bool placeBefore(std::string_view textBefore);

}  // namespace sonavex::Numbers::TelephoneWords
