/*
 * Runs the fingerprint-based recognizer on whole paragraphs, on text close to two languages, on
 * text without letters and on broken bytes, and checks what its constructor throws when language
 * data is missing. The tests that need a working recognizer share one const instance, while the
 * error tests build their own on a temporary folder. The first hypothesis is held against the
 * dominant language, so the two queries must agree. The simulated recognizer is checked for
 * returning the answers set on it and remembering the texts it was asked about.
 */
#include <gtest/gtest.h>

#include "Platform/Desktop/LanguageRecognition/SimulatedLanguageRecognizer.h"
#include "Platform/Desktop/LanguageRecognition/TextCatLanguageRecognizer.h"
#include "TestSupport/TemporaryDirectory.h"

using platform::language::LanguageHypothesis;
using platform::language::LanguageRecognizerError;
using platform::language::SimulatedLanguageRecognizer;
using platform::language::TextCatLanguageRecognizer;

namespace {

const TextCatLanguageRecognizer& recognizer() {
    // Built on the first call, so the language data is loaded once for all callers, and a
    // constructor that throws fails the calling test instead of the program's start.
    static const TextCatLanguageRecognizer shared;
    return shared;
}

constexpr const char* kFrench =
    "Le chat est assis sur le tapis et regarde les oiseaux dans le jardin pendant que la pluie "
    "tombe doucement sur la ville. Nous irons au marché demain matin.";
constexpr const char* kGerman =
    "Der Hund läuft schnell über die Straße, weil er seinen Ball im Garten gesehen hat und "
    "unbedingt spielen möchte. Morgen fahren wir mit dem Zug nach Berlin.";

}  // namespace

TEST(TextCatLanguageRecognizerTest, RecognisesParagraphsAsTheirLanguageCode) {
    const struct {
        const char* text;
        const char* language;
    } cases[] = {
        {kFrench, "fr"},
        {kGerman, "de"},
        {"The committee will publish its findings in a detailed report next month, after "
         "reviewing every submission that members of the public have sent in.",
         "en"},
        // The fingerprint file is "zh-Hans.lm" while the library reports "zh-CN-utf8".
        {"我们明天早上十点在办公室开会，讨论这个项目的进展情况和下一步的计划。", "zh-Hans"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(recognizer().dominantLanguage(each.text), each.language) << each.text;
        const auto hypotheses = recognizer().languageHypotheses(each.text, 1);
        ASSERT_EQ(hypotheses.size(), 1U) << each.text;
        EXPECT_EQ(hypotheses.front().language, each.language);
    }
}

TEST(TextCatLanguageRecognizerTest, ShareTheLikelihoodEquallyAmongTheRankedCandidates) {
    // Close to English and to Scots alike: the library ranks both.
    const char* text = "Send the report to Anna at ten thirty tomorrow.";
    const auto all = recognizer().languageHypotheses(text, 10);
    ASSERT_GE(all.size(), 2U);
    EXPECT_EQ(all.front().language, recognizer().dominantLanguage(text));
    for (const LanguageHypothesis& each : all) {
        EXPECT_DOUBLE_EQ(each.probability, 1.0 / static_cast<double>(all.size()));
    }
    // The shorter list must equal the start of the longer one, so the limit cuts after the shares
    // are worked out: with two candidates the one that is left still has 0.5, not 1.0.
    EXPECT_EQ(recognizer().languageHypotheses(text, 1),
              std::vector<LanguageHypothesis>{all.front()});
    EXPECT_TRUE(recognizer().languageHypotheses(text, 0).empty());
    const auto single = recognizer().languageHypotheses(kFrench, 5);
    ASSERT_EQ(single.size(), 1U);
    EXPECT_DOUBLE_EQ(single.front().probability, 1.0);
}

TEST(TextCatLanguageRecognizerTest, TextWithoutLettersHasNoLanguage) {
    for (const char* text : {"", "   ", "12 34 56", "\xff\xfe"}) {
        EXPECT_EQ(recognizer().dominantLanguage(text), std::nullopt) << text;
        EXPECT_TRUE(recognizer().languageHypotheses(text, 3).empty()) << text;
    }
}

TEST(TextCatLanguageRecognizerTest, IllFormedBytesAreReadAsReplacementCharacters) {
    std::string text = kGerman;
    // Offset 10 falls just after "Der Hund l", between whole characters, so the two bytes of the
    // "ä" stay together. The inserted 0xC3 announces a second byte that 0x28, a plain "(", cannot
    // be, and 0xFF occurs nowhere in UTF-8.
    text.insert(10, "\xc3\x28\xff");
    EXPECT_EQ(recognizer().dominantLanguage(text), "de");
}

TEST(TextCatLanguageRecognizerTest, MissingLanguageDataIsAClearErrorWhenTheRecognizerIsMade) {
    const testsupport::TemporaryDirectory folder;
    try {
        TextCatLanguageRecognizer missing(folder.path());
        FAIL() << "a recognizer without language data was made";
    } catch (const LanguageRecognizerError& error) {
        EXPECT_NE(std::string(error.what()).find(folder.path().string()), std::string::npos)
            << error.what();
    }
    // A list naming a fingerprint that is not there.
    folder.write("fpdb.conf", "# languages\nen.lm en--utf8\n");
    // The list can now be read, so the failure moves on to the fingerprint it names, and the
    // message must give that file's path, not just the folder's.
    try {
        TextCatLanguageRecognizer missing(folder.path());
        FAIL() << "a recognizer without its fingerprint was made";
    } catch (const LanguageRecognizerError& error) {
        EXPECT_NE(std::string(error.what()).find((folder.path() / "en.lm").string()),
                  std::string::npos)
            << error.what();
    }
}

TEST(SimulatedLanguageRecognizerTest, AnswersWhatItIsToldAndRemembersWhatItWasAsked) {
    SimulatedLanguageRecognizer simulated;
    EXPECT_EQ(simulated.dominantLanguage("one"), std::nullopt);
    EXPECT_TRUE(simulated.languageHypotheses("two", 1).empty());

    simulated.setDominantLanguage("fr");
    simulated.setHypotheses({{"fr", 0.8}, {"en", 0.2}});
    EXPECT_EQ(simulated.dominantLanguage("three"), "fr");
    EXPECT_EQ(simulated.languageHypotheses("four", 1),
              (std::vector<LanguageHypothesis>{{"fr", 0.8}}));
    EXPECT_EQ(simulated.languageHypotheses("five", 5).size(), 2U);
    // Both queries write to one list in the order of the calls, including those made before an
    // answer was set.
    EXPECT_EQ(simulated.askedTexts(),
              (std::vector<std::string>{"one", "two", "three", "four", "five"}));
}
