// A long run of combining marks through every front end up to the text its phonemizer is handed:
// the number after it is read, and a front end that composes its text (Spanish, Japanese) hands
// the run on broken after each thirty marks, as it composed it in time linear in its length; a
// run before ill-formed bytes is read as the repaired text is.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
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
#include "TestSupport/ExactSizeText.h"
#include "TestSupport/RepeatedText.h"

namespace long_runs_of_marks_tests {
namespace {

struct FrontEnd {
    std::string_view name;
    std::function<std::string(std::string_view)> handedText;
    // The words a price of five dollars reads as.
    std::string_view fiveDollars;
    bool composes = false;
};

const std::vector<FrontEnd>& frontEnds() {
    static const std::vector<FrontEnd> all = {
        {"Kokoro English", &sonavex::RovizeRudEnglishFrontEnd::textForPhonemizer, "five dollars"},
        {"Corvina", &sonavex::CorvinaManager::textForPhonemizer, "five dollars"},
        {"StyleTTS2", &sonavex::StyleTTS2Phonemizer::textForPhonemizer, "five dollars"},
        {"LuxTTS", &sonavex::LuxTtsG2p::textForPhonemizer, "five dollars"},
        {"Spanish", &sonavex::SpanishG2P::textForPhonemizer, "cinco dólares", true},
        {"French", &sonavex::FrenchG2P::textForPhonemizer, "cinq dollars"},
        {"Mandarin", &sonavex::MandarinG2P::textForPhonemizer, "五美元"},
        {"Japanese", &sonavex::JapaneseCutlet::textForPhonemizer, "ごドル", true},
        // Kokoro's Japanese route folds the half-width forms first.
        {"Kokoro Japanese",
         [](std::string_view text) {
             return sonavex::JapaneseCutlet::textForPhonemizer(
                 sonavex::JapaneseCutlet::foldingHalfWidthForms(text));
         },
         "ごドル", true},
    };
    return all;
}

// `count` marks of three combining classes in turn (acute 230, grave below 220, tilde overlay
// 1), which composing must order.
std::string mixedMarks(std::size_t count) {
    const std::string_view marks[] = {"\u0301", "\u0316", "\u0334"};
    std::string run;
    for (std::size_t index = 0; index < count; ++index) {
        run += marks[index % 3];
    }
    return run;
}

// The longest run of the marks mixedMarks draws in the text, and whether a decimal digit is
// left.
struct Handed {
    std::size_t longestRun = 0;
    bool digitLeft = false;
};

Handed inspect(std::string_view text) {
    using platform::text::GeneralCategory;
    Handed handed;
    std::size_t run = 0;
    for (const char32_t scalar : platform::text::unicodeScalars(text)) {
        const bool mark = scalar == 0x301 || scalar == 0x316 || scalar == 0x334;
        run = mark ? run + 1 : 0;
        handed.longestRun = std::max(handed.longestRun, run);
        handed.digitLeft = handed.digitLeft || platform::text::generalCategory(scalar) ==
                                                   GeneralCategory::decimalNumber;
    }
    return handed;
}

// The text with every run of blanks one blank: the padding some readers set around their words
// is no part of what is heard.
std::string singleBlanks(std::string_view text) {
    std::string blanked;
    for (const char character : text) {
        if (character != ' ' || blanked.empty() || blanked.back() != ' ') {
            blanked += character;
        }
    }
    return blanked;
}

TEST(LongRunsOfMarksTests, EveryFrontEndReadsTheNumberAfterALongRunOfMarks) {
    constexpr std::size_t manyMarks = 3 * 3'000;
    const std::vector<std::string> texts = {
        // Marks on a currency sign belong to it: a price.
        "$" + mixedMarks(manyMarks) + "5",
        // Marks after a letter stay on it, and the number after them reads.
        "a" + mixedMarks(manyMarks) + " $5",
        "5-" + mixedMarks(manyMarks) + " $5",
    };
    for (const FrontEnd& frontEnd : frontEnds()) {
        for (const std::string& text : texts) {
            const std::string handed = singleBlanks(frontEnd.handedText(text));
            const Handed found = inspect(handed);
            EXPECT_FALSE(found.digitLeft) << frontEnd.name;
            EXPECT_NE(handed.find(frontEnd.fiveDollars), std::string::npos) << frontEnd.name;
            if (frontEnd.composes) {
                EXPECT_LE(found.longestRun, 30U) << frontEnd.name;
            }
        }
    }
}

// A run of more than thirty marks before ill-formed bytes ("a", 32 combining low lines and a lone
// lead byte was read one byte past its end when composed), with 30 to 33 marks, before a lead
// byte of two, three or four bytes or a lone continuation byte, each text in a buffer that ends
// where it ends: every front end reads it as it reads the repaired text, the English ones
// handing the bytes on as they stand, and one that composes its text hands on well-formed text.
TEST(LongRunsOfMarksTests, EveryFrontEndReadsIllFormedBytesAfterALongRunAsRepaired) {
    using platform::text::repairedUTF8;
    for (const std::size_t count : {30, 31, 32, 33}) {
        for (const std::string_view bad : {"\xCC", "\xE3\x81", "\xF0\x9F\x98", "\x80"}) {
            for (const std::string& text :
                 {"a" + testsupport::repeated("\u0332", count) + std::string(bad),
                  "$5 a" + testsupport::repeated("\u0332", count) + std::string(bad) + " 7"}) {
                const testsupport::ExactSizeText exact(text);
                for (const FrontEnd& frontEnd : frontEnds()) {
                    const std::string handed = frontEnd.handedText(exact.view());
                    EXPECT_EQ(repairedUTF8(handed), frontEnd.handedText(repairedUTF8(text)))
                        << frontEnd.name << " " << count << " marks";
                    if (frontEnd.composes) {
                        EXPECT_TRUE(platform::text::isWellFormedUTF8(handed))
                            << frontEnd.name << " " << count << " marks";
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace long_runs_of_marks_tests
