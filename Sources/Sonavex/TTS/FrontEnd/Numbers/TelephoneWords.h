#pragma once

#include <string_view>

// The words around a number that make it a telephone number, kept per language as data and
// looked up in every language alike, as the number scanner has one set of rules for all: a word
// that announces one before it ("call", "Llámame al", "appelez le", "电话：", "手机号是",
// "拨打", "電話番号は"), a word after it that names the service a short number reaches
// ("12306网站"), and the shapes of those short service numbers. Pure functions; any thread.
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
// stand ("联系电话"). Looks back a few words only.
Announcement announcementBefore(std::string_view textBefore);

// Whether the text after a number starts with a word that names the service it reaches:
// "网站", "官网", "热线", "客服", "专线" (and their traditional forms).
bool namesServiceAfter(std::string_view textAfter);

// Whether ASCII digits have the shape of a short number dialled for a service: three digits
// led by 11 or 12 (110 police, 112, 119, 120) or 911 or 999; five digits led by 100 (10086),
// 123 (12306, 12315, 12345) or 95 (95588).
bool isServiceNumber(std::string_view digits);

}  // namespace sonavex::Numbers::TelephoneWords
