/*
 * Checks the English test of TextPostProcessor against the recognizer that
 * makeDictationLanguageRecognizer() builds. Both tests feed plain texts through
 * isProbablyEnglish() with one shared recognizer, and each failure prints the text that caused it.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Desktop/SpellChecking/SpellChecker.h"
#include "TalvoroKit/CorrectionLearner.h"
#include "TalvoroKit/DictationLanguageRecognizer.h"
#include "TalvoroKit/TextPostProcessor.h"

namespace talvoro::kit {
namespace {

// Builds the recognizer on first use and keeps it in a function static, so both tests pay for its
// construction once and the returned reference stays valid between them.
const platform::language::LanguageRecognizer& recognizer() {
    static const auto shared = makeDictationLanguageRecognizer();
    return *shared;
}

TEST(RealLanguageToolsTests, ShortEnglishDictationStaysEnglish) {
    for (const char* text : {
             "Send the report to Anna at ten thirty tomorrow.",
             "Open notes.txt at 10:30, then call Bob.",
             "let's push the fix to main.cpp and ship it, ok?",
             "I think we should move the meeting to Friday afternoon.",
             "Please rename the file to report_final.docx before you send it.",
             "Can you check the numbers in the spreadsheet again?",
             "The theater was full and the colors were amazing.",
             "Remind me to buy milk, eggs and bread on the way home.",
             "Hey, are you free for lunch today?",
             "So the deploy failed again... no idea why.",
             "Call me back when you get this message.",
             "This is a test of the dictation system.",
             "The color of the Labor Party logo is red.",
             // Scots to the recognizer of every language it knows.
             "I think the color looks better in gray.",
         }) {
        // Short texts, file names, clock times and American spellings leave little evidence for a
        // language. EXPECT, unlike ASSERT, lets the loop go on, so one run shows every text that
        // is misjudged.
        EXPECT_TRUE(TextPostProcessor::isProbablyEnglish(text, recognizer())) << text;
    }
}

// Guards the other direction: a check that answered true for everything would pass the test above.
TEST(RealLanguageToolsTests, FrenchAndGermanParagraphsAreNotEnglish) {
    for (const char* text : {
             "Le chat est assis sur le tapis et regarde les oiseaux dans le jardin pendant que "
             "la pluie tombe doucement sur la ville.",
             "Der Hund läuft schnell über die Straße, weil er seinen Ball im Garten gesehen hat "
             "und unbedingt spielen möchte.",
         }) {
        EXPECT_FALSE(TextPostProcessor::isProbablyEnglish(text, recognizer())) << text;
    }
}

}  // namespace
}  // namespace talvoro::kit
