// E-mail and web addresses, in every language: where the scanner finds one (an "@", a scheme,
// "www." or a known top-level domain, never a point in prose or a file's name), where it starts
// and ends, and how each speller says it piece by piece: letters as written or spelt, digits one
// by one, each mark by the language's word.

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
#include "Sonavex/TTS/FrontEnd/Numbers/WebAddressScanning.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace addresses_tests {

using number_reading_expectations::expectRead;

using namespace sonavex::Numbers;

// The addresses the scanner finds in the text, as written, asked as a reader asks: at each byte
// that may start a form, from where the last form ended.
std::vector<std::string_view> addressesIn(std::string_view text, const NumberWriting& writing) {
    std::vector<std::string_view> found;
    std::size_t readUpTo = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        const auto form = formAt(text, offset, writing, readUpTo);
        if (!form) {
            offset += characterAt(text, offset).length;
            continue;
        }
        if (std::holds_alternative<WebAddress>(form->value)) {
            found.push_back(text.substr(form->start, form->end - form->start));
        }
        offset = readUpTo = form->end;
    }
    return found;
}

struct AddressesCase {
    std::string_view text;
    std::vector<std::string_view> addresses;
};

TEST(AddressesTests, AnAddressRunsFromItsFirstLetterToItsLastLetterDigitOrSlash) {
    const std::vector<AddressesCase> cases = {
        {"write to jo.ng2024@mail.com.", {"jo.ng2024@mail.com"}},
        {"(see https://shop24.com/sale/)", {"https://shop24.com/sale/"}},
        {"Visit shop24.com: it is open.", {"shop24.com"}},
        {"Is it on youtube.com?", {"youtube.com"}},
        {"Mail a@b.co, c@d.org; e.g. f.pdf", {"a@b.co", "c@d.org"}},
        {"\"jo@mail.fr\" and «ana@correo.es»", {"jo@mail.fr", "ana@correo.es"}},
        {"请发邮件到jo@mail.com。", {"jo@mail.com"}},
        {"mailto:jo@mail.es!", {"mailto:jo@mail.es"}},
        {"Go to www.example.net?q=shoes&page=2#top.", {"www.example.net?q=shoes&page=2#top"}},
        {"See http://localhost:631/admin, then", {"http://localhost:631/admin"}},
        // A host name of one label after a scheme is an address with its port only.
        {"Open http://router:8080 or http://router/ now", {"http://router:8080"}},
        // A leading mark is the text's; so is a handle's "@" before a host name.
        {"/www.debian.org and @bbc.co.uk", {"www.debian.org", "bbc.co.uk"}},
        // A letter, "_" or "@" right after the host makes none; digits its top-level domain runs
        // into are a number read after it.
        {"file.com_old, x.coma and x.com2", {"x.com"}},
        {"jo@localhost, jo@mail and user@host.c", {}},
    };
    for (const auto& [text, addresses] : cases) {
        EXPECT_EQ(addressesIn(text, englishNumberSpeller().writing()), addresses) << text;
    }
}

TEST(AddressesTests, AnAddressIsFoundOnlyAtTheFirstByteOfItAReaderAsksAt) {
    const NumberWriting writing = englishNumberSpeller().writing();
    constexpr std::string_view text = "write to jo.ng2024@mail.com";
    // The first point is the first byte a reader asks at: the address starts at its letters.
    const auto address = formAt(text, text.find('.'), writing);
    ASSERT_TRUE(address.has_value());
    EXPECT_TRUE(std::holds_alternative<WebAddress>(address->value));
    EXPECT_EQ(address->start, text.find('j'));
    EXPECT_EQ(address->end, text.size());
    // Asked further in, the scanner finds what stands there alone.
    for (const std::size_t inside : {text.find('2'), text.rfind('.')}) {
        const auto form = formAt(text, inside, writing);
        EXPECT_FALSE(form && std::holds_alternative<WebAddress>(form->value)) << inside;
    }
}

// The scanner keeps the run of an address's bytes it looked through last; at every offset of texts
// whose runs hold marks early, late or none, what it finds with it must be what it finds alone.
TEST(AddressesTests, WhatTheScannerRemembersOfARunChangesNoAnswer) {
    const std::vector<std::pair<std::string_view, const NumberSpeller*>> texts = {
        {"Copie gonville-11.otf y jo.ng@mail.com, 1.1-1~bpo70+1 v2.0 xvi.txt vvv.es",
         &spanishNumberSpeller()},
        {"see http://x.org/a.b; XIV.X.org, a-b-c.com and v1.2.3-rc1+git, then mail@x",
         &englishNumberSpeller()},
    };
    for (const auto& [text, speller] : texts) {
        const NumberWriting writing = speller->writing();
        ScanMemory memory;
        WebAddressRunSeen seen;
        for (std::size_t offset = 0; offset < text.size(); ++offset) {
            WebAddressRunSeen alone;
            EXPECT_EQ(mayStartWebAddressAt(text, offset, seen),
                      mayStartWebAddressAt(text, offset, alone))
                << text << " at " << offset;
            const auto remembered = formAt(text, offset, writing, memory);
            const auto found = formAt(text, offset, writing);
            ASSERT_EQ(remembered.has_value(), found.has_value()) << text << " at " << offset;
            if (remembered) {
                EXPECT_EQ(remembered->start, found->start) << text << " at " << offset;
                EXPECT_EQ(remembered->end, found->end) << text << " at " << offset;
                EXPECT_EQ(remembered->value.index(), found->value.index())
                    << text << " at " << offset;
            }
        }
    }
}

// A text that holds only points before letters that are no top-level domain is asked for no
// address; every text in which the scanner finds one may hold one.
TEST(AddressesTests, OnlyATextThatMayHoldAnAddressIsAskedForOne) {
    const std::vector<std::pair<std::string_view, bool>> cases = {
        {"Copie gonville-11.otf en fonts/otf", false},
        {"consulte ld.so(8) y vdso(7), p.ej. 21", false},
        {"shop24.com", true},
        {"x.com2 and 4 more", true},
        {"see WWW.Example.Test/a", true},
        {"ftp://router:21/pub", true},
        {"jo@localhost", true},
        {"X.ORG 11 and x.Com", false},
        {"e.g. U.S. 5.5.3.tar.gz", false},
    };
    for (const auto& [text, mayHold] : cases) {
        EXPECT_EQ(mayHoldFindableWebAddress(text), mayHold) << text;
        if (!mayHold) {
            EXPECT_TRUE(addressesIn(text, englishNumberSpeller().writing()).empty()) << text;
        }
    }
    const std::vector<std::string_view> found = {
        "write to jo.ng2024@mail.com.",   "(see https://shop24.com/sale/)",
        "Is it on youtube.com?",          "Go to www.example.net?q=shoes&page=2#top.",
        "/www.debian.org and @bbc.co.uk", "x.com2",
        "Open http://router:8080 now",    "mailto:jo@mail.es!"};
    for (const std::string_view text : found) {
        ASSERT_FALSE(addressesIn(text, englishNumberSpeller().writing()).empty()) << text;
        EXPECT_TRUE(mayHoldFindableWebAddress(text)) << text;
    }
}

TEST(AddressesTests, NoAddressStartsBeforeWhatTheReaderHasRead) {
    const NumberWriting writing = englishNumberSpeller().writing();
    constexpr std::string_view text = "see shop.com now";
    const std::size_t point = text.find('.');
    const auto whole = formAt(text, point, writing, text.find('s', 1));
    ASSERT_TRUE(whole && std::holds_alternative<WebAddress>(whole->value));
    EXPECT_EQ(whole->start, text.find("shop"));
    // A reading that took the first letters leaves no address to start before its end.
    const auto form = formAt(text, point, writing, text.find('o'));
    EXPECT_FALSE(form && std::holds_alternative<WebAddress>(form->value));
}

TEST(AddressesTests, AnAddressIsFoundWhereverItsMarkFallsInALongText) {
    // Prose with no digit is passed in blocks: each mark alone is found at and across a block's
    // edge, the point and the letter after it on either side.
    for (std::size_t blanks = 90; blanks <= 270; ++blanks) {
        const std::string padding(blanks, ' ');
        EXPECT_EQ(readNumbers(padding + "visit shop.com today", englishNumberSpeller()),
                  padding + "visit shop dot com today")
            << blanks;
        EXPECT_EQ(readNumbers(padding + "mail jo@mail.org", englishNumberSpeller()),
                  padding + "mail jo at mail dot org")
            << blanks;
    }
}

TEST(AddressesTests, EnglishSaysAnAddressPieceByPiece) {
    const std::vector<number_reading_expectations::ReadingCase> cases = {
        {"write to jo.ng2024@mail.com", "write to jo dot n g two zero two four at mail dot com"},
        {"shop24.com/sale", "shop two four dot com slash sale"},
        {"Visit https://www.debian.org/doc/ today.",
         "Visit w w w dot debian dot org slash doc today."},
        {"Mail support@example.org.", "Mail support at example dot org."},
        {"See bbc.co.uk/news for more.", "See b b c dot co dot u k slash news for more."},
        {"Write to jo_smith+news@uni.edu",
         "Write to jo underscore smith plus news at uni dot e d u"},
        {"Open http://localhost:8080/status",
         "Open localhost colon eight zero eight zero slash status"},
        {"Try my-site.io or www.example.net?q=shoes&page=2#top",
         "Try my dash site dot i o or w w w dot example dot net question mark q equals shoes "
         "ampersand page equals two hash top"},
        {"Get it from ftp://ftp.debian.org/debian/",
         "Get it from f t p colon slash slash f t p dot debian dot org slash debian"},
        {"Click mailto:jo@mail.es", "Click jo at mail dot e s"},
        {"(Amazon.com)", "(Amazon dot com)"},
        {"CNN.com", "C N N dot com"},
        {"user123@gmail.com", "user one two three at gmail dot com"},
        {"x.com/~jo/a%20b", "x dot com slash tilde jo slash a percent two zero b"},
        {"HTTPS://WWW.EXAMPLE.COM/", "W W W dot EXAMPLE dot COM"},
        {"Go to www.3com.com.", "Go to w w w dot three com dot com."},
        {"Log in at http://fred:pw2@example.com:8080/",
         "Log in at fred colon p w two at example dot com colon eight zero eight zero"},
        {"the ip6.arpa zone", "the ip six dot arpa zone"},
        // A capital that may start a Roman numeral starts an address too.
        {"Visit Linux.org and Instagram.com", "Visit Linux dot org and Instagram dot com"},
        {"Use the X.org server.", "Use the X dot org server."},
        {"Mail Lisa@mail.com and I will reply.", "Mail Lisa at mail dot com and I will reply."},
    };
    expectRead(englishNumberSpeller(), cases);
    expectRead(luxTtsNumberSpeller(), cases);
}

TEST(AddressesTests, EnglishLeavesPointsInProseAndFileNamesAsWritten) {
    const std::vector<number_reading_expectations::ReadingCase> cases = {
        {"Bring food, e.g. bread, i.e. something.", "Bring food, e.g. bread, i.e. something."},
        {"The U.S. and the U.K. agreed.", "The U.S. and the U.K. agreed."},
        {"Pi is 3.5 here.", "Pi is three point five here."},
        {"Mr.Smith came in.", "Mr.Smith came in."},
        {"It was done.Next time, wait.", "It was done.Next time, wait."},
        {"It ended.it was late.", "It ended.it was late."},
        {"Open report.pdf or sources.list or config.sh.",
         "Open report.pdf or sources.list or config.sh."},
        {"Read Makefile.am and index.html.", "Read Makefile.am and index.html."},
        {"Use Node.js with ASP.NET.", "Use Node.js with ASP.NET."},
        {"Do this and/or that at 5 km/h.", "Do this and/or that at five kilometers per hour."},
        {"Ask @jo or jo@localhost.", "Ask @jo or jo@localhost."},
        {"Visit www.example today.", "Visit www.example today."},
        {"Open http://localhost/ now.", "Open http://localhost/ now."},
        {"See https://intranet/wiki/Home and ftp://files/pub.",
         "See https://intranet/wiki/Home and ftp://files/pub."},
        {"See No.5 and Fig.3a.", "See number five and Fig.three a."},
    };
    expectRead(englishNumberSpeller(), cases);
}

TEST(AddressesTests, SpanishSaysAnAddressWithArrobaAndPunto) {
    expectRead(
        spanishNumberSpeller(),
        {
            {"Escribe a jo.ng2024@mail.com",
             "Escribe a jo punto n g dos cero dos cuatro arroba mail punto com"},
            {"shop24.com/sale", "shop dos cuatro punto com barra sale"},
            {"Visita https://www.boe.es/diario/ hoy.",
             "Visita w w w punto boe punto e s barra diario hoy."},
            {"Mi correo es ana_lopez@correo.gob.es.",
             "Mi correo es ana guion bajo lopez arroba correo punto gob punto e s."},
            {"La web es tienda-online.es/ofertas?id=7",
             "La web es tienda guion online punto e s barra ofertas signo de interrogación id "
             "igual siete"},
            {"Entra en http://localhost:8080/panel",
             "Entra en localhost dos puntos ocho cero ocho cero barra panel"},
            {"Escribe a info+citas@clinica.com.mx",
             "Escribe a info más citas arroba clinica punto com punto m x"},
            // Points in prose and in a file's name, and a slash between words, stay.
            {"Trae algo, p.ej. pan, etc.", "Trae algo, p.ej. pan, etc."},
            {"Los EE.UU. y el Sr.García.", "Los EE.UU. y el Sr.García."},
            {"Vale 3,5 euros y 3.5 también.",
             "Vale tres coma cinco euros y tres coma cinco también."},
            {"Abre informe.pdf y/o lee a 5 km/h.",
             "Abre informe.pdf y/o lee a cinco kilómetros por hora."},
            {"Terminó.Entonces se fue.", "Terminó.Entonces se fue."},
            {"Abre ‘score.ly’ y ‘vn1.ly’.", "Abre ‘score.ly’ y ‘vn uno.ly’."},
            // No address starts inside a word: «contraseña@» holds no «a@».
            {"<http://fred:contraseña@example.com/> y", "<http://fred:contraseña@example.com/> y"},
        });
}

TEST(AddressesTests, FrenchSaysAnAddressWithArobaseAndPoint) {
    expectRead(
        frenchNumberSpeller(),
        {
            {"Écrivez à jo.ng2024@mail.com",
             "Écrivez à jo point n g deux zéro deux quatre arobase mail point com"},
            {"shop24.com/sale", "shop deux quatre point com slash sale"},
            {"Consultez https://www.service-public.fr/particuliers/ dès maintenant.",
             "Consultez w w w point service tiret public point f r slash particuliers dès "
             "maintenant."},
            {"Mon adresse est marie_dupont@orange.fr.",
             "Mon adresse est marie tiret bas dupont arobase orange point f r."},
            {"Le site est www.sncf-connect.com/billets?ref=42",
             "Le site est w w w point s n c f tiret connect point com slash billets point "
             "d'interrogation ref égal quatre deux"},
            {"Ouvrez http://localhost:3000", "Ouvrez localhost deux-points trois zéro zéro zéro"},
            {"Contact : paul+info@univ-lyon2.fr",
             "Contact : paul plus info arobase univ tiret lyon deux point f r"},
            // Points in prose and in a file's name, and a slash between words, stay.
            {"C.-à-d. le M.Dupont.", "C.-à-d. le M.Dupont."},
            {"Il vaut 3,5 euros.", "Il vaut trois virgule cinq euros."},
            {"Ouvrez rapport.pdf et/ou roulez à 5 km/h.",
             "Ouvrez rapport.pdf et/ou roulez à cinq kilomètres par heure."},
            {"Il partit.Ensuite il revint.", "Il partit.Ensuite il revint."},
        });
}

// An archived link holds a second address in its path, scheme and all, said with the rest; digits
// that a top-level domain's letters run into are a number read after the address. Either way one
// reading reads what a second would: the reading of the reading is the reading.
TEST(AddressesTests, AnArchivedLinkAndDigitsGluedToAnAddressReadOnceAsTwice) {
    expectRead(spanishNumberSpeller(),
               {
                   {"Mira https://a.org/b/http://c.fr/d ahora",
                    "Mira a punto org barra b barra h t t p dos puntos barra barra c punto f r "
                    "barra d ahora"},
                   {"Visita a.com2 hoy", "Visita a punto com dos hoy"},
                   {"Escribe a a@b.co2 ya", "Escribe a a arroba b punto c o dos ya"},
               });
    expectRead(frenchNumberSpeller(),
               {
                   {"Voir https://a.org/b/http://c.fr/d",
                    "Voir a point org slash b slash h t t p "
                    "deux-points slash slash c point f r "
                    "slash d"},
                   {"Visitez a.com2 demain", "Visitez a point com deux demain"},
               });
    expectRead(englishNumberSpeller(),
               {
                   {"See https://a.org/b/http://c.fr/d now",
                    "See a dot org slash b slash h t t p colon slash slash c dot f r slash d now"},
                   {"Visit a.com2 today", "Visit a dot com two today"},
                   // A colon in a path before anything but "//" still ends the address.
                   {"See a.org/b: it works", "See a dot org slash b: it works"},
               });
    const std::vector<std::string_view> texts = {
        "https://a.org/b/http://c.fr/d",
        "https://web.archive.org/web/2020/https://www.boe.es/diario/",
        "Visita a.com2 hoy",
        "a@b.co2",
        "mail jo@ex.org3 or shop.es24",
        "http://x.org/a:b",
        "ftp://a.b/c/ftp://d.e",
    };
    for (const NumberSpeller* speller :
         {static_cast<const NumberSpeller*>(&englishNumberSpeller()),
          static_cast<const NumberSpeller*>(&luxTtsNumberSpeller()),
          static_cast<const NumberSpeller*>(&spanishNumberSpeller()),
          static_cast<const NumberSpeller*>(&frenchNumberSpeller()),
          static_cast<const NumberSpeller*>(&mandarinNumberSpeller()),
          static_cast<const NumberSpeller*>(&japaneseNumberSpeller())}) {
        for (const std::string_view text : texts) {
            const std::string once = readNumbers(text, *speller);
            EXPECT_EQ(readNumbers(once, *speller), once) << text;
        }
    }
}

TEST(AddressesTests, MandarinSaysAnAddressWithDianAndAite) {
    expectRead(mandarinNumberSpeller(),
               {
                   {"请发邮件到jo.ng2024@mail.com。", "请发邮件到jo点n g二零二四艾特mail点com。"},
                   {"打开shop24.com/sale看看。", "打开shop二四点com斜杠sale看看。"},
                   {"访问https://www.baidu.com/s?wd=test查一下。",
                    "访问w w w点baidu点com斜杠s问号w d等号test查一下。"},
                   // Digits said one by one as a telephone number's are, one as 幺.
                   {"我的邮箱是zhang_san@163.com，", "我的邮箱是zhang下划线san艾特幺六三点com，"},
                   {"官网是www.gov.cn。", "官网是w w w点gov点c n。"},
                   {"他在http://localhost:8080上测试。", "他在localhost冒号八零八零上测试。"},
                   {"联系my-shop.com.cn客服。", "联系my横杠shop点com点c n客服。"},
                   // Points in prose and in a file's name stay.
                   {"价格是3.5元，文件叫report.pdf，e.g.也不变。",
                    "价格是三点五元，文件叫report.pdf，e.g.也不变。"},
               });
}

TEST(AddressesTests, JapaneseSaysAnAddressWithDottoAndAttomaku) {
    expectRead(
        japaneseNumberSpeller(),
        {
            {"メールはjo.ng2024@mail.comまで。",
             "メールは jo ドット n g にゼロによん アットマーク mail ドット comまで。"},
            {"shop24.com/saleをご覧ください。",
             " shop によん ドット com スラッシュ saleをご覧ください。"},
            {"詳しくはhttps://www.nhk.or.jp/news/をご覧ください。",
             "詳しくは w w w ドット n h k ドット or ドット j p スラッシュ newsをご覧ください。"},
            {"お問い合わせはinfo_desk@example.co.jpへ。",
             "お問い合わせは info アンダーバー desk アットマーク example ドット co ドット j pへ。"},
            {"サイトはwww.rakuten.co.jp?id=5です。",
             "サイトは w w w ドット rakuten ドット co ドット j p クエスチョン id イコール "
             "ごです。"},
            {"http://localhost:8080で確認します。",
             " localhost コロン はちゼロはちゼロで確認します。"},
            {"予約はmy-hotel.jpから。", "予約は my ハイフン hotel ドット j pから。"},
            // Points in prose and in a file's name stay.
            {"価格は3.5ドルで、ファイルはreport.pdfです。e.g.もそのまま。",
             "価格は さんてんごドルで、ファイルはreport.pdfです。e.g.もそのまま。"},
        });
}

}  // namespace addresses_tests
