// The LuxTTS errors and the phoneme tokenizer: the "tokens.txt" forms it reads and those it
// refuses with their messages, and the mapping of phoneme text and token lists with the one
// warning naming the symbols it skipped.

#include "Sonavex/TTS/LuxTts/Tokenizer/LuxTtsTokenizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/TTS/LuxTts/LuxTtsConstants.h"
#include "Sonavex/TTS/LuxTts/LuxTtsError.h"
#include "TestSupport/Failures.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testsupport::failureOf;

// Gives each test its own folder and log capture, so files and warnings do not carry over between
// tests. Vocabulary text goes through a real file, which puts reading and decoding under test
// along with parsing.
class LuxTtsTokenizerTest : public ::testing::Test {
  protected:
    // Writing replaces the file of an earlier call, so one test may load several vocabularies in
    // turn.
    LuxTtsTokenizer load(const std::string& text) {
        platform::files::writeAtomically(file(), text);
        return LuxTtsTokenizer(file());
    }
    // This is just a path: nothing exists there until `load` has written it, which the
    // missing-file test relies on.
    std::filesystem::path file() const { return folder.path() / "tokens.txt"; }
    // Warnings add up over the whole test, so a second call's warning comes after the first one's.
    std::vector<std::string> warnings() const { return capture.messages("LuxTtsTokenizer"); }

    testsupport::TemporaryDirectory folder;
    platform::log::ScopedLogCapture capture;
};

TEST(LuxTtsErrorTest, DescriptionsCarryTheirDetails) {
    const std::pair<LuxTtsError, const char*> cases[] = {
        {LuxTtsError::downloadFailed("offline"), "LuxTTS model download failed: offline"},
        {LuxTtsError::modelFileNotFound("gpu/FmDecoder.mlmodelc"),
         "LuxTTS model file not found: gpu/FmDecoder.mlmodelc"},
        {LuxTtsError::corruptedModel("tokens", "bad"), "LuxTTS model tokens failed to load: bad"},
        {LuxTtsError::tokenizerFailed("x"), "LuxTTS tokenizer failure: x"},
        {LuxTtsError::invalidPromptAudio("no samples"), "LuxTTS prompt audio invalid: no samples"},
        {LuxTtsError::inputTooLong("y"), "LuxTTS input exceeds the fixed CoreML shape bucket: y"},
        {LuxTtsError::degenerateDuration(100, 120),
         "LuxTTS duration estimate is degenerate: features length 100 < token count 120 yields "
         "< 1 frame per token, which would collapse every frame onto the pad slot (prompt too "
         "short or too many tokens)"},
        {LuxTtsError::inferenceFailed("Vocoder282", "no audio output"),
         "LuxTTS inference failed at Vocoder282: no audio output"},
        {LuxTtsError::notInitialized(), "LuxTTS is not initialized. Call initialize() first."},
    };
    for (const auto& [error, description] : cases) {
        // `what()` is a C string; EXPECT_STREQ compares the text where EXPECT_EQ would compare
        // pointers.
        EXPECT_STREQ(error.what(), description);
    }
}

TEST(LuxTtsConstantsTest, TheCrossfadeIs1440SamplesAtTheOutputRate) {
    // The cast truncates, so a product even slightly under 1440 would give 1439 and fail. At 48000
    // samples a second 1440 samples are 30 ms.
    EXPECT_EQ(static_cast<int>(LuxTtsConstants::continuationCrossfadeSeconds *
                               LuxTtsConstants::outputSampleRate),
              1440);
    EXPECT_EQ(LuxTtsConstants::maxPromptSamples,
              static_cast<int>(LuxTtsConstants::maxPromptSeconds * LuxTtsConstants::melSampleRate));
}

TEST_F(LuxTtsTokenizerTest, ReadsTokensAndMapsEachScalar) {
    const auto tokenizer = load("_\t0\n \t1\na\t2\n");
    EXPECT_EQ(tokenizer.padId(), 0);
    EXPECT_EQ(tokenizer.vocabSize(), 3u);
    // The space is a token like any other here, with id 1 from its own line, so it is mapped and
    // not treated as a separator.
    EXPECT_THAT(tokenizer.tokenIds(std::string_view("a a")), ElementsAre(2, 1, 2));
    EXPECT_THAT(warnings(), IsEmpty());
}

TEST_F(LuxTtsTokenizerTest, AcceptsEveryWrittenFormOfTokenAndId) {
    // Blank lines are skipped, but a line starting with a tab defines the empty token. A leading
    // plus is accepted, and ids span the full signed 64-bit range. Six lines remain, hence a size
    // of 6.
    const auto tokenizer = load(
        "\n\n_\t+7\n\t-3\n\xc9\x99\t9223372036854775807\nq\t-9223372036854775808\nx\t5\n"
        "y\t5\n\n\n");
    EXPECT_EQ(tokenizer.padId(), 7);
    EXPECT_EQ(tokenizer.vocabSize(), 6u);
    EXPECT_EQ(tokenizer.tokenToId().at(""), -3);
    EXPECT_EQ(tokenizer.tokenToId().at("\xc9\x99"), 9223372036854775807);
    EXPECT_EQ(tokenizer.tokenToId().at("q"), INT64_MIN);
    // Two tokens may carry one id.
    EXPECT_EQ(tokenizer.tokenToId().at("x"), tokenizer.tokenToId().at("y"));
    // The token is everything before the first tab; a tab in the id is no integer.
    EXPECT_EQ(failureOf<LuxTtsError>([&] { load("_\t0\na\tb\t1\n"); }),
              LuxTtsError::tokenizerFailed("malformed tokens.txt line: a\tb\t1"));
}

TEST_F(LuxTtsTokenizerTest, RefusesFilesItCannotReadWithTheirMessage) {
    // Ids are taken strictly: no space around them, no second sign, and 9223372036854775808 is one
    // past the 64-bit maximum. A carriage return before the newline keeps the lines from being
    // split, so the message holds the whole text. A repeated token is refused even with the same
    // id. The explicit length 4 keeps the leading NUL in the string.
    const std::pair<std::string, std::string> cases[] = {
        {"", "tokens.txt has no pad token '_'"},
        {"\n\n", "tokens.txt has no pad token '_'"},
        {"a\t1\n", "tokens.txt has no pad token '_'"},
        {std::string("\0\x01\x02\x7f", 4),
         "malformed tokens.txt line: " + std::string("\0\x01\x02\x7f", 4)},
        {"_\t0\r\na\t1\r\n", "malformed tokens.txt line: _\t0\r\na\t1\r\n"},
        {"_\t0\na\t\n", "malformed tokens.txt line: a\t"},
        {"_\t0\na\t1 \n", "malformed tokens.txt line: a\t1 "},
        {"_\t0\na\t 1\n", "malformed tokens.txt line: a\t 1"},
        {"_\t0\na\t9223372036854775808\n", "malformed tokens.txt line: a\t9223372036854775808"},
        {"_\t0\na\t+-1\n", "malformed tokens.txt line: a\t+-1"},
        {"_\t0\na\t1.0\n", "malformed tokens.txt line: a\t1.0"},
        {"_\t0\nab\n", "malformed tokens.txt line: ab"},
        {"_\t0\n_\t0\n", "duplicate token: _"},
        {"_\t0\n \t1\n \t2\n", "duplicate token:  "},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(failureOf<LuxTtsError>([&] { load(text); }),
                  LuxTtsError::tokenizerFailed(message));
    }
}

TEST_F(LuxTtsTokenizerTest, AnUnreadableFileNamesItsPath) {
    // The braces matter: `LuxTtsTokenizer(file());` as a statement would declare a function named
    // `file` and construct nothing, so no error would be thrown.
    const auto missing = failureOf<LuxTtsError>([&] { LuxTtsTokenizer{file()}; });
    EXPECT_EQ(missing.errorCase(), LuxTtsError::Case::tokenizerFailed);
    // Only the start is compared, since what follows the path is the reason given by the failed
    // read.
    EXPECT_THAT(missing.values().front(), StartsWith("cannot read " + file().string() + ": "));

    // The byte 0xFF cannot occur in UTF-8. Such a file counts as one that cannot be read, not as
    // one with a malformed line.
    const auto illFormed = failureOf<LuxTtsError>([&] { load("_\t0\n\xff\t1\n"); });
    EXPECT_THAT(illFormed.values().front(), StartsWith("cannot read " + file().string() + ": "));
}

TEST_F(LuxTtsTokenizerTest, SkippedSymbolsAreNamedOncePerCallInAscendingOrder) {
    const auto tokenizer = load("_\t0\n \t1\na\t2\nb\t3\n");
    // The three x are left out without a gap, and the ids around them close up. The warning names
    // x once for the whole call.
    EXPECT_THAT(tokenizer.tokenIds(std::string_view("axaxax")), ElementsAre(2, 2, 2));
    EXPECT_THAT(warnings(), ElementsAre("Skipped OOV phoneme tokens: x"));

    // A combining mark is a symbol of its own; distinct symbols sorted, each once.
    EXPECT_THAT(tokenizer.tokenIds(std::string_view("za\xcc\x83y b z")), ElementsAre(2, 1, 3, 1));
    // The order is by code point: y (U+0079), z (U+007A), then the combining tilde U+0303. The a
    // before the tilde keeps its id 2, because the two are not treated as one character.
    EXPECT_EQ(warnings().back(), "Skipped OOV phoneme tokens: y z \xcc\x83");

    // Text made up entirely of unknown symbols gives an empty list and no error; it is up to the
    // caller to handle that.
    EXPECT_THAT(tokenizer.tokenIds(std::string_view("qq")), IsEmpty());
    // One warning for each of the three calls so far, however many symbols each one skipped.
    EXPECT_EQ(warnings().size(), 3u);
}

TEST_F(LuxTtsTokenizerTest, TokenListsMapWholeStringsSilently) {
    const auto tokenizer = load("_\t0\nab\t5\na\t2\n");
    // A list element is looked up as a whole, so "ab" is the single id 5. The unknown "zz" is
    // dropped, and unlike in phoneme text no warning tells the caller.
    EXPECT_THAT(tokenizer.tokenIds(std::vector<std::string>{"ab", "zz", "ab", "a"}),
                ElementsAre(5, 5, 2));
    EXPECT_THAT(warnings(), IsEmpty());
}

}  // namespace
}  // namespace sonavex::tests
