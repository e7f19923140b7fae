/*
 * Reads small vocabulary files through three loaders: one for JSON, one for the simple text
 * format, and one that looks at the first byte that is not blank and picks between them. The
 * fixture writes the given bytes to a new file and returns the loaded context, so a loader's
 * exception reaches the test unchanged. Both formats clean their terms, but only JSON logs
 * warnings about it. Failures are told apart by stage: the file system's error, the error for text
 * that is not UTF-8, and the JSON error.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Errors/CocoaError.h"
#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyContext.h"
#include "Sonavex/Shared/AppLogger.h"
#include "TestSupport/TemporaryDirectory.h"

using platform::log::ScopedLogCapture;
using sonavex::CustomVocabularyContext;
using sonavex::CustomVocabularyTerm;
using Strings = std::vector<std::string>;

namespace {

class CustomVocabularyFilesTest : public testing::Test {
  protected:
    // Each call gets a new name, so a test can write several files. The name has no extension,
    // which leaves the content as the only hint of the format.
    std::filesystem::path write(const std::string& bytes) {
        return folder_.write("vocabulary" + std::to_string(++count_), bytes);
    }

    CustomVocabularyContext json(const std::string& bytes) {
        return CustomVocabularyContext::load(write(bytes));
    }

    CustomVocabularyContext text(const std::string& bytes) {
        return CustomVocabularyContext::loadFromSimpleFormat(write(bytes));
    }

    CustomVocabularyContext detected(const std::string& bytes) {
        return CustomVocabularyContext::loadVocabularyFile(write(bytes));
    }

    // The thresholds of a context built without arguments; a file that sets none must give the
    // same.
    static void expectDefaultThresholds(const CustomVocabularyContext& context) {
        EXPECT_EQ(context.alpha, 0.5f);
        EXPECT_EQ(context.minCtcScore, -12.0f);
        EXPECT_EQ(context.minSimilarity, 0.52f);
        EXPECT_EQ(context.minCombinedConfidence, 0.54f);
        EXPECT_EQ(context.minTermLength, 3);
    }

    static Strings texts(const CustomVocabularyContext& context) {
        Strings found;
        for (const auto& term : context.terms) {
            found.push_back(term.text());
        }
        return found;
    }

    // Holds the files of one test; GoogleTest makes a new fixture object, and so a new folder, for
    // each test.
    testsupport::TemporaryDirectory folder_;
    int count_ = 0;
};

}  // namespace

// A "#" starts a comment even after leading spaces, and a line holding only a tab counts as blank.
TEST_F(CustomVocabularyFilesTest, TextFileOfCommentsAndBlankLinesHoldsNoTerms) {
    const auto context = text("# my terms\n\n   # indented\n\t\n");
    EXPECT_TRUE(context.terms.empty());
    expectDefaultThresholds(context);
}

TEST_F(CustomVocabularyFilesTest, TextFileTermsWeighTenAndCarryTrimmedAliases) {
    // The colon ends the term and commas separate the aliases; the blank piece after the last
    // comma is dropped. ": orphan alias" has no term, so the whole line goes, and "#comment: x"
    // stays a comment despite its colon.
    const auto context =
        text("   Nvidia : en vidia,  in video , \n: orphan alias\nKubernetes\n#comment: x\n");
    ASSERT_EQ(texts(context), (Strings{"Nvidia", "Kubernetes"}));
    const CustomVocabularyTerm& nvidia = context.terms[0];
    EXPECT_EQ(nvidia.aliases(), (Strings{"en vidia", "in video"}));
    EXPECT_EQ(nvidia.weight(), 10.0f);
    EXPECT_EQ(nvidia.tokenIds(), std::nullopt);
    EXPECT_EQ(nvidia.ctcTokenIds(), std::nullopt);
    EXPECT_EQ(nvidia.minSimilarity(), std::nullopt);
    // A line without a colon has no alias list at all, rather than an empty one.
    EXPECT_EQ(context.terms[1].aliases(), std::nullopt);
    expectDefaultThresholds(context);
}

TEST_F(CustomVocabularyFilesTest, TextFileTermsAreCleanedSilently) {
    // Must exist before the file is loaded, or messages logged during the load would be missed.
    ScopedLogCapture log;
    // The tab inside the alias goes. A zero width space is a format character but no white
    // space, so it stays, even as a whole term.
    const auto context = text("R2-D2 : ar\ttoo, \u200B\nZoë\n\u200B\n");
    EXPECT_EQ(texts(context), (Strings{"R2-D2", "Zoë", "\u200B"}));
    EXPECT_EQ(context.terms[0].aliases(), (Strings{"artoo", "\u200B"}));
    // "R2-D2" and "Zoë" each cause a warning when they come from a JSON file, so the silence
    // belongs to the text format.
    EXPECT_TRUE(log.messages("CustomVocabulary").empty());
}

TEST_F(CustomVocabularyFilesTest, JsonFileReadsTermsAndThresholds) {
    const auto context = json(R"({
        "alpha": 0.8, "minCtcScore": -9, "minSimilarity": 0.7, "minCombinedConfidence": 0.6,
        "minTermLength": 5, "comment": "ignored",
        "terms": [
            {"text": "Kubernetes", "weight": -3, "aliases": ["cube nettys", "\t"],
             "tokenIds": [1, 2], "ctcTokenIds": [3], "minSimilarity": 4},
            {"text": "Anthropic", "aliases": [" ", "\u0085\t"], "minSimilarity": -1},
            {"text": "   "},
            {"text": "Null", "weight": null, "aliases": null}
        ]})");
    EXPECT_EQ(context.alpha, 0.8f);
    EXPECT_EQ(context.minCtcScore, -9.0f);
    EXPECT_EQ(context.minSimilarity, 0.7f);
    EXPECT_EQ(context.minCombinedConfidence, 0.6f);
    EXPECT_EQ(context.minTermLength, 5);
    // A term of plain spaces is kept unchanged.
    ASSERT_EQ(texts(context), (Strings{"Kubernetes", "Anthropic", "   ", "Null"}));
    const CustomVocabularyTerm& kubernetes = context.terms[0];
    // A term's weight is not limited, unlike its minSimilarity, where 4 becomes 1 and -1 becomes
    // 0.
    EXPECT_EQ(kubernetes.weight(), -3.0f);
    // The second alias was a lone tab. It is empty once cleaned, and only that alias is dropped.
    EXPECT_EQ(kubernetes.aliases(), Strings{"cube nettys"});
    EXPECT_EQ(kubernetes.tokenIds(), (std::vector<int>{1, 2}));
    EXPECT_EQ(kubernetes.ctcTokenIds(), std::vector<int>{3});
    EXPECT_EQ(kubernetes.minSimilarity(), 1.0f);
    // " " stays a plain space; the line break and tab clean away.
    EXPECT_EQ(context.terms[1].aliases(), Strings{" "});
    EXPECT_EQ(context.terms[1].minSimilarity(), 0.0f);
    // An explicit null reads the same as a key that is not there.
    EXPECT_EQ(context.terms[3].weight(), std::nullopt);
    EXPECT_EQ(context.terms[3].aliases(), std::nullopt);

    // "terms" is the one key a file needs, and its list may be empty. A null threshold gives the
    // default, just as leaving it out does.
    const auto bare = json(R"({"terms": []})");
    EXPECT_TRUE(bare.terms.empty());
    expectDefaultThresholds(bare);
    expectDefaultThresholds(json(R"({"terms": [], "alpha": null, "minTermLength": null})"));
}

// When cleaning leaves no alias, the list itself goes, so a reader of the term finds no value
// instead of an empty list.
TEST_F(CustomVocabularyFilesTest, JsonAliasesThatAllCleanAwayBecomeAbsent) {
    const auto context = json(R"({"terms": [{"text": "x", "aliases": ["\t", "\n\u2028", ""]}]})");
    ASSERT_EQ(context.terms.size(), 1u);
    EXPECT_EQ(context.terms[0].aliases(), std::nullopt);
}

TEST_F(CustomVocabularyFilesTest, JsonFileLogsCleaningWarningsAndSkippedTerms) {
    ScopedLogCapture log;
    const auto context = json(R"({"terms": [
        {"text": ""}, {"text": "Zoë"}, {"text": "R2-D2"}, {"text": "New\tYork"}, {"text": "\t"},
        {"text": "Plain", "aliases": ["Zoë 2"]}]})");
    // The tab is removed, not turned into a space, so "New\tYork" becomes "NewYork". The terms ""
    // and "\t" have nothing left and are skipped.
    EXPECT_EQ(texts(context), (Strings{"Zoë", "R2-D2", "NewYork", "Plain"}));
    // Messages come in file order and quote the text as it was before cleaning. A lone tab gets
    // two, first for the control character and then for being skipped. The alias "Zoë 2" gets
    // none, although a term with that text would.
    EXPECT_EQ(log.messages("CustomVocabulary"),
              (Strings{"Term '' is empty after sanitization, skipping",
                       "Term 'Zoë': contains diacritics - consider adding ASCII alias",
                       "Term 'R2-D2': contains numbers, contains unusual characters",
                       "Term 'New\tYork': contains control characters",
                       "Term '\t': contains control characters",
                       "Term '\t' is empty after sanitization, skipping"}));
    for (const auto& entry : log.entries()) {
        EXPECT_EQ(entry.type, sonavex::AppLogger::logType(sonavex::AppLogger::Level::warning));
    }
}

TEST_F(CustomVocabularyFilesTest, JsonValuesOfTheWrongKindFailTheWholeRead) {
    // One bad value rejects the file even when the terms before it are fine. 4294967296 is 2 to
    // the 32nd and does not fit a 32-bit int, and 1e40 is beyond the largest float, about 3.4e38.
    // The byte E9 stands outside the raw strings because they do not process escapes.
    for (const char* document : {
             R"({})",
             R"({"terms": null})",
             R"({"terms": {}})",
             R"({"terms": [{"text": 1}]})",
             R"({"terms": [{"text": "a"}, {"weight": 1}]})",
             R"({"terms": [{"text": "a", "aliases": "b"}]})",
             R"({"terms": [{"text": "a", "ctcTokenIds": [0.5]}]})",
             R"({"terms": ["a"]})",
             R"({"terms": [], "alpha": "0.5"})",
             R"({"terms": [], "minCtcScore": true})",
             R"({"terms": [], "minTermLength": 3.5})",
             R"({"terms": [], "minTermLength": 4294967296})",
             R"({"terms": [], "minSimilarity": 1e40})",
             R"([{"text": "a"}])",
             R"("terms")",
             R"({"terms": [])",
             R"({"terms": [{"text": "caf)"
             "\xE9"
             R"("}]})",
         }) {
        EXPECT_THROW(json(document), platform::json::Error) << document;
    }
}

TEST_F(CustomVocabularyFilesTest, UnreadableFilesFailWithTheFileSystemsError) {
    const auto absent = folder_ / "absent.json";
    EXPECT_THROW(CustomVocabularyContext::load(absent), platform::Error);
    EXPECT_THROW(CustomVocabularyContext::loadFromSimpleFormat(absent), platform::Error);
    EXPECT_THROW(CustomVocabularyContext::loadVocabularyFile(absent), platform::Error);
    // The path exists but is a folder, so looking for the file is not enough to catch it; the
    // error comes from reading.
    EXPECT_THROW(CustomVocabularyContext::loadVocabularyFile(folder_.path()), platform::Error);
}

TEST_F(CustomVocabularyFilesTest, TextFilesMustBeUTF8) {
    // E9 announces a three-byte character but a newline follows, C3 lacks its second byte at the
    // end of the file, and FF occurs nowhere in UTF-8.
    for (const char* bytes : {"caf\xE9\n", "ok\n\xC3",
                              "\xFF\xFE"
                              "a\0b\0"}) {
        try {
            text(bytes);
            // Records the failure without leaving the test, so the remaining byte strings are
            // still tried.
            ADD_FAILURE() << "read " << bytes;
        } catch (const platform::Error& error) {
            // The code matters as well as the type: an absent file also throws a platform::Error.
            EXPECT_TRUE(platform::isCocoaError(
                error, platform::CocoaErrorCode::fileReadInapplicableStringEncoding));
        }
    }
}

// The blanks skipped are space, tab, carriage return and newline. The choice is final: once "{" is
// found, broken JSON is an error. A no-break space leads to the text format, which then trims it
// off the term.
TEST_F(CustomVocabularyFilesTest, TheFirstByteAfterBlanksChoosesTheFormat) {
    // A blank line, then "{": JSON.
    EXPECT_EQ(texts(detected("\n \t\r\n{\"terms\": [{\"text\": \"Json\"}]}")), Strings{"Json"});
    // Anything else is text, an empty or blank file included.
    EXPECT_EQ(texts(detected("Plain: alias\n")), Strings{"Plain"});
    EXPECT_TRUE(detected("").terms.empty());
    EXPECT_TRUE(detected(" \n\t").terms.empty());
    // A byte order mark is not blank: the file is text, and the mark is no part of a term.
    const auto marked = detected("\xEF\xBB\xBF{\"terms\": []}");
    // Read as text, the line splits at its colon, which leaves {"terms" as the term and []} as its
    // alias.
    ASSERT_EQ(texts(marked), Strings{"{\"terms\""});
    EXPECT_EQ(marked.terms[0].aliases(), Strings{"[]}"});
    // A JSON file that is not valid JSON is not read as text instead.
    EXPECT_THROW(detected("  {\"terms\": ["), platform::json::Error);
    // A no-break space before "{" is not one of the blanks.
    EXPECT_EQ(texts(detected("\u00A0{x}")), Strings{"{x}"});
}

// Truncations of valid files and random bytes give a vocabulary or a documented error.
TEST_F(CustomVocabularyFilesTest, TruncatedAndRandomFilesNeverEscapeTheDocumentedErrors) {
    // Both samples mix accented letters, aliases and characters that get cleaned away, so that
    // cuts fall in many different states of the readers. The first 3 bytes of the list, for
    // example, end in the middle of "ë".
    const std::string document =
        R"({"alpha": 0.5, "terms": [{"text": "Zoë", "aliases": ["zoe", "zo e"], "weight": 2,
            "ctcTokenIds": [1, 2]}, {"text": "R2-D2\t"}], "minTermLength": 2})";
    const std::string list = "Zoë: zoe, zo e\n# comment\nR2-D2\r\n\u2028Kubernetes: cube\n";
    auto attempt = [&](const std::string& bytes) {
        // The bytes go to all three loaders, whatever format they were meant for, and each gets a
        // file of its own.
        for (const auto read :
             {&CustomVocabularyContext::load, &CustomVocabularyContext::loadFromSimpleFormat,
              &CustomVocabularyContext::loadVocabularyFile}) {
            // Loading successfully is fine too. An exception of another type is not caught here
            // and fails the test.
            try {
                read(write(bytes));
            } catch (const platform::json::Error&) {
            } catch (const platform::Error&) {
            }
        }
    };
    for (const std::string& valid : {document, list}) {
        for (std::size_t length = 0; length <= valid.size(); length += 3) {
            attempt(valid.substr(0, length));
        }
    }
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 100; ++round) {
        // Between 0 and 47 bytes, so the empty input can come up as well.
        std::string bytes(random() % 48, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(random());
        }
        attempt(bytes);
        // Random bytes alone seldom get past the start of a JSON document; inside a term's text
        // they reach the string parsing and the cleaning.
        attempt("{\"terms\": [{\"text\": \"" + bytes + "\"}]}");
    }
}
