// The polyphone catalog: its lines (ends, comments, separators), the label list that numbers the
// model's classes, each character's candidates, its line errors and the tone-digit form.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinPolyphoneCatalog.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using sonavex::MandarinPolyphoneCatalog;
using ::testing::ElementsAre;

std::string catalogErrorText(const std::string& text) {
    try {
        MandarinPolyphoneCatalog catalog(text);
    } catch (const MandarinPolyphoneCatalog::LoadError& error) {
        return error.what();
    }
    return "(parsed)";
}

TEST(MandarinPolyphoneCatalogTests, LabelsSortedByCodePointNumberTheCandidatesInFileOrder) {
    // ㄏ U+310F < ㄒ U+3112 < ㄓ U+3113 < ㄔ U+3114.
    const std::string lines =
        "# polyphones\n"
        "行\tㄒㄧㄥˊ\n"
        "\n"
        "  行 ㄏㄤˊ  \n"
        "长 ㄔㄤˊ\n"
        "行 ㄒㄧㄥˊ\n"
        "长 ㄓㄤˇ\u3000\n"  // an ideographic space trims
        "长 ㄓㄤˇ\n";
    for (const std::string& text : {lines, std::string(lines).insert(0, "\r\n")}) {
        std::string crlf;
        for (const char byte : text) {
            crlf += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
        }
        for (const std::string& form : {text, crlf}) {
            SCOPED_TRACE(form);
            const MandarinPolyphoneCatalog catalog(form);
            EXPECT_THAT(catalog.chars(), ElementsAre("行", "长"));
            EXPECT_THAT(catalog.labels(), ElementsAre("ㄏㄤˊ", "ㄒㄧㄥˊ", "ㄓㄤˇ", "ㄔㄤˊ"));
            EXPECT_THAT(*catalog.candidates("行"), ElementsAre(1u, 0u));
            EXPECT_THAT(*catalog.candidates("长"), ElementsAre(3u, 2u));
            EXPECT_EQ(catalog.candidates("好"), nullptr);
            EXPECT_EQ(catalog.charIndex().at("长"), 1u);
        }
    }
}

TEST(MandarinPolyphoneCatalogTests, ALabelKeepsItsInnerSpacesAndLosesTheSeparatorsBeforeIt) {
    const MandarinPolyphoneCatalog catalog("行 \t ㄏ ㄤˊ\r");
    EXPECT_THAT(catalog.labels(), ElementsAre("ㄏ ㄤˊ"));
    EXPECT_THAT(catalog.chars(), ElementsAre("行"));
}

TEST(MandarinPolyphoneCatalogTests, BadLinesFailWithTheirOwnMessage) {
    const std::string prefix = "POLYPHONIC_CHARS.txt parse error: ";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"行 ㄏㄤˊ\n行ㄏㄤˊ\n", "expected '<hanzi><sep><bopomofo>', got '行ㄏㄤˊ'"},
        {"行\u3000ㄏㄤˊ", "expected '<hanzi><sep><bopomofo>', got '行\u3000ㄏㄤˊ'"},
        {"银行 ㄏㄤˊ", "expected single hanzi in column 1, got '银行'"},
        {"e\u0301\u0301ab ㄏ", "expected single hanzi in column 1, got 'e\u0301\u0301ab'"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(catalogErrorText(testCase.text), prefix + testCase.message) << testCase.text;
    }
    // A letter with a combining mark is one character.
    EXPECT_EQ(catalogErrorText("e\u0301 ㄏ"), "(parsed)");
    EXPECT_EQ(catalogErrorText(""), "(parsed)");
}

TEST(MandarinPolyphoneCatalogTests, AMegabyteLineIsOneLabelOrOneError) {
    const std::string longLabel(1 << 20, 'a');
    const MandarinPolyphoneCatalog catalog("行 " + longLabel + "\n长 ㄓㄤˇ");
    EXPECT_EQ(catalog.labels().size(), 2u);
    EXPECT_EQ(catalog.bopomofo(0), longLabel);
    EXPECT_EQ(catalogErrorText(longLabel).size(),
              std::string("POLYPHONIC_CHARS.txt parse error: expected '<hanzi><sep><bopomofo>', "
                          "got ''")
                      .size() +
                  longLabel.size());
}

TEST(MandarinPolyphoneCatalogTests, ToneDigitFormLooksAtTheLastCharacterOnly) {
    const struct {
        std::string label;
        std::string digitForm;
    } cases[] = {
        {"ㄏㄤˋ", "ㄏㄤ4"}, {"ㄏㄤˊ", "ㄏㄤ2"}, {"ㄓㄤˇ", "ㄓㄤ3"},
        {"ㄇㄚ˙", "ㄇㄚ5"}, {"ㄇㄚ", "ㄇㄚ1"},  {"˙ㄇㄚ", "˙ㄇㄚ1"},
        {"", ""},           {"ˋˊ", "ˋ2"},       {"ㄏˋ ", "ㄏˋ 1"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(MandarinPolyphoneCatalog::toneDigitForm(testCase.label), testCase.digitForm)
            << testCase.label;
    }
}

TEST(MandarinPolyphoneCatalogTests, LabelsByIndexInsideTheListOnly) {
    const MandarinPolyphoneCatalog catalog("行 ㄒㄧㄥˊ\n行 ㄏㄤˊ");
    EXPECT_EQ(catalog.bopomofo(1), "ㄒㄧㄥˊ");
    EXPECT_EQ(catalog.bopomofoDigitForm(0), "ㄏㄤ2");
    EXPECT_EQ(catalog.bopomofo(2), std::nullopt);
    EXPECT_EQ(catalog.bopomofoDigitForm(2), std::nullopt);
}

TEST(MandarinPolyphoneCatalogTests, LoadsAFileAndPassesReadErrorsOn) {
    const testsupport::TemporaryDirectory folder;
    const auto catalog =
        MandarinPolyphoneCatalog::load(folder.write("POLYPHONIC_CHARS.txt", "行 ㄏㄤˊ\r\n"));
    EXPECT_THAT(catalog.labels(), ElementsAre("ㄏㄤˊ"));
    const auto isLoadError = [](auto&& read) {
        try {
            read();
        } catch (const MandarinPolyphoneCatalog::LoadError&) {
            return true;
        } catch (const std::exception&) {
            return false;
        }
        ADD_FAILURE() << "nothing thrown";
        return true;
    };
    EXPECT_FALSE(isLoadError([&] { MandarinPolyphoneCatalog::load(folder / "missing.txt"); }));
    EXPECT_FALSE(isLoadError(
        [&] { MandarinPolyphoneCatalog::load(folder.write("bad.txt", "行 \xFF\xFE")); }));
}

}  // namespace
