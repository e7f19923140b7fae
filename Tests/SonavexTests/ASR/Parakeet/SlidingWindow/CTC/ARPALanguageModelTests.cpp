// ARPA language models: reading the sections and fields of a file written by the test, the
// lines that are skipped or logged, text that is not UTF-8, and scoring with back-off.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/ARPAError.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/ARPALanguageModel.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::ARPAError;
using sonavex::ARPALanguageModel;
using Entry = ARPALanguageModel::Entry;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr float ln10 = 2.3025851f;

class ARPALanguageModelTest : public ::testing::Test {
  protected:
    ARPALanguageModel load(const std::string& contents) {
        return ARPALanguageModel::load(directory.write("model.arpa", contents));
    }

    std::vector<std::string> warnings() const {
        std::vector<std::string> lines;
        for (const auto& entry : capture.entries()) {
            if (entry.category == "ARPALanguageModel" &&
                entry.type == platform::log::LogType::error) {
                lines.push_back(entry.message);
            }
        }
        return lines;
    }

    testsupport::TemporaryDirectory directory;
    platform::log::ScopedLogCapture capture;
};

const std::string small =
    "\\data\\\n"
    "ngram 1=3\n"
    "ngram 2=2\n"
    "\n"
    "\\1-grams:\n"
    "-1.0\thello\t-0.5\n"
    "-2.0\tworld\n"
    "-1.5\t</s>\t0\n"
    "\n"
    "\\2-grams:\n"
    "-0.3\thello\tworld\n"
    "-0.7\tworld\t</s>\t-0.25\n"
    "\n"
    "\\end\\\n";

}  // namespace

TEST_F(ARPALanguageModelTest, UnigramsAndBigramsAreReadInNaturalLogarithms) {
    const auto model = load(small);

    ASSERT_EQ(model.unigrams.size(), 3u);
    EXPECT_FLOAT_EQ(model.unigrams.at("hello").logProb, -2.3025851f);
    EXPECT_FLOAT_EQ(model.unigrams.at("hello").backoff, -1.1512926f);
    EXPECT_FLOAT_EQ(model.unigrams.at("world").logProb, -2.0f * ln10);
    EXPECT_EQ(model.unigrams.at("world").backoff, 0.0f);
    EXPECT_EQ(model.unigrams.at("</s>").backoff, 0.0f);
    ASSERT_EQ(model.bigrams.size(), 2u);
    EXPECT_FLOAT_EQ(model.bigrams.find("hello", "world")->logProb, -0.3f * ln10);
    EXPECT_EQ(model.bigrams.find("hello", "world")->backoff, 0.0f);
    EXPECT_FLOAT_EQ(model.bigrams.find("world", "</s>")->backoff, -0.25f * ln10);
    EXPECT_THAT(warnings(), IsEmpty());
}

TEST_F(ARPALanguageModelTest, ScoresBackOffToUnigramsAndUnknownWords) {
    const auto model = load(small);
    const float hello = -1.0f * ln10;
    const float helloBackoff = -0.5f * ln10;
    const float world = -2.0f * ln10;

    // A bigram the model has: its log-probability alone.
    EXPECT_FLOAT_EQ(model.score("world", "hello"), -0.3f * ln10);
    // A pair it lacks: the previous word's back-off plus the unigram.
    EXPECT_FLOAT_EQ(model.score("hello", "hello"), helloBackoff + hello);
    EXPECT_FLOAT_EQ(model.score("hello", "world"), hello);
    // A word it does not know: -23.026 plus the back-off.
    EXPECT_FLOAT_EQ(model.score("zebra", "hello"), helloBackoff + ARPALanguageModel::unkLogProb);
    EXPECT_FLOAT_EQ(model.score("zebra"), -23.026f);
    // No previous word, or one it does not know: no back-off.
    EXPECT_FLOAT_EQ(model.score("world"), world);
    EXPECT_FLOAT_EQ(model.score("world", "zebra"), world);
    EXPECT_FLOAT_EQ(ARPALanguageModel().score("anything", "else"), -23.026f);
}

TEST_F(ARPALanguageModelTest, FieldsAreSeparatedByTabsOnly) {
    const auto model = load(
        "\\1-grams:\n-1\tnew york\t-0.5\n-2 \tspaced\n\\2-grams:\n-1\tnew york\tcity\n\\end\\\n");
    // A word may hold spaces; a number followed by a space is no number.
    EXPECT_TRUE(model.unigrams.contains("new york"));
    EXPECT_NE(model.bigrams.find("new york", "city"), nullptr);
    EXPECT_FALSE(model.unigrams.contains("spaced"));
    EXPECT_THAT(warnings(), ElementsAre("Skipping malformed ARPA line: -2 \tspaced"));
}

TEST_F(ARPALanguageModelTest, NumbersAreReadAsTheCLibraryReadsThem) {
    const auto model = load(
        "\\1-grams:\n+1.5\tplus\n0x1p-1\thex\t-inf\n1e-50\ttiny\n-INF\tnever\nnan\tnot\n"
        "-1\tbackoff\tnonsense\n-1\tempty backoff\t\t\n\\end\\\n");
    EXPECT_FLOAT_EQ(model.unigrams.at("plus").logProb, 1.5f * ln10);
    EXPECT_FLOAT_EQ(model.unigrams.at("hex").logProb, 0.5f * ln10);
    EXPECT_EQ(model.unigrams.at("hex").backoff, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(model.unigrams.at("tiny").logProb, 0.0f);
    EXPECT_EQ(model.unigrams.at("never").logProb, -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(model.unigrams.at("not").logProb));
    // A back-off that is no number counts as 0.
    EXPECT_EQ(model.unigrams.at("backoff").backoff, 0.0f);
    // The tabs at the end of a line are trimmed with it.
    EXPECT_EQ(model.unigrams.at("empty backoff").backoff, 0.0f);
    EXPECT_THAT(warnings(), IsEmpty());
}

TEST_F(ARPALanguageModelTest, MalformedLinesAreLoggedAndOtherSectionsIgnored) {
    const auto model = load(
        "\\data\\\nngram 1=2\nngram 3=1\n"
        "\\1-grams:\n"
        "abc\t-1.0\n"
        "-1.0\tgood\n"
        "-1.0\n"
        "\\2-grams:\n"
        "-1.0\tlonely\n"
        "-0.5\tgood\tpair\n"
        "\\3-grams:\n"
        "-0.1\tgood\tpair\tthree\n"
        "\\unknown:\n"
        "-0.2\tstranger\n"
        "\\1-grams:\n"
        "-3.0\tgood\n"
        "\\end\\\n");

    // The later entry for a word replaces the earlier; a section may come back.
    EXPECT_EQ(model.unigrams.size(), 1u);
    EXPECT_FLOAT_EQ(model.unigrams.at("good").logProb, -3.0f * ln10);
    EXPECT_EQ(model.bigrams.size(), 1u);
    EXPECT_NE(model.bigrams.find("good", "pair"), nullptr);
    EXPECT_THAT(warnings(), ElementsAre("Skipping malformed ARPA line: abc\t-1.0"));
}

TEST_F(ARPALanguageModelTest, NothingAfterTheEndIsRead) {
    const auto model = load(
        "\\1-grams:\n-1\tbefore\n\\end\\\n\\1-grams:\n-1\tafter\nnot a number\n\\2-grams:\n"
        "-1\tbefore\tafter\n");
    EXPECT_THAT(model.unigrams, ::testing::SizeIs(1));
    EXPECT_TRUE(model.unigrams.contains("before"));
    EXPECT_TRUE(model.bigrams.empty());
    EXPECT_THAT(warnings(), IsEmpty());
}

TEST_F(ARPALanguageModelTest, ALastLineWithoutALineFeedAndCRLFEndingsAreRead) {
    const auto model = load("\\data\\\r\n\\1-grams:\r\n-1\tone\r\n-2\ttwo");
    EXPECT_TRUE(model.unigrams.contains("one"));
    EXPECT_FLOAT_EQ(model.unigrams.at("two").logProb, -2.0f * ln10);
}

TEST_F(ARPALanguageModelTest, AFileThatCannotBeOpenedIsReportedWithItsPath) {
    for (const auto& path : {directory / "missing.arpa", directory.path()}) {
        try {
            ARPALanguageModel::load(path);
            ADD_FAILURE() << "loaded " << path;
        } catch (const ARPAError& error) {
            EXPECT_EQ(error.errorCase(), ARPAError::Case::cannotOpen);
            EXPECT_EQ(error.path(), path.string());
            EXPECT_EQ(std::string(error.what()), "Cannot open ARPA file: " + path.string());
        }
    }
}

// A load stopped by text that is not UTF-8 once passed for a clean one. What came before the
// line is still kept, and a warning now names the line.
TEST_F(ARPALanguageModelTest, TextThatIsNotUTF8EndsTheLoadWithAWarningNamingTheLine) {
    const auto file = directory.write(
        "model.arpa", "\\1-grams:\n-1\tone\n-1\ttwo\n-1\tbad \xFF\xFE word\n-1\tthree\n\\end\\\n");

    const auto model = ARPALanguageModel::load(file);

    EXPECT_TRUE(model.unigrams.contains("one"));
    EXPECT_TRUE(model.unigrams.contains("two"));
    EXPECT_FALSE(model.unigrams.contains("three"));
    EXPECT_THAT(warnings(),
                ElementsAre("ARPA file is not UTF-8 at line 4; keeping only what was read "
                            "before it: " +
                            file.string()));
}

TEST_F(ARPALanguageModelTest, HugeLinesAndRandomBytesNeverBreakTheLoad) {
    // A word of a megabyte, and a malformed line of 200 KB logged whole.
    const std::string hugeWord(1 << 20, 'w');
    const std::string hugeMalformed(200000, 'm');
    const auto model =
        load("\\1-grams:\n-1\t" + hugeWord + "\n" + hugeMalformed + "\n-1\tafter\n\\end\\\n");
    EXPECT_TRUE(model.unigrams.contains(hugeWord));
    EXPECT_TRUE(model.unigrams.contains("after"));
    EXPECT_THAT(warnings(), ElementsAre("Skipping malformed ARPA line: " + hugeMalformed));

    // Random bytes, and random ASCII made of the characters that matter to the format.
    std::uint32_t state = 12345;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 24;
    };
    const std::string alphabet = "\\\t\n\r -.0123456789eEabc12:gramsend";
    for (int round = 0; round < 20; ++round) {
        std::string bytes;
        std::string ascii = "\\1-grams:\n";
        for (int i = 0; i < 20000; ++i) {
            bytes.push_back(static_cast<char>(next()));
            ascii.push_back(alphabet[next() % alphabet.size()]);
        }
        EXPECT_NO_THROW(load(bytes));
        EXPECT_NO_THROW(load(ascii));
    }
}

TEST_F(ARPALanguageModelTest, CountsInTheHeaderAreOnlyHints) {
    // Counts far beyond what the file holds size the tables no larger than the file could
    // fill; counts that are wrong or no numbers change nothing that is read.
    const auto model = load(
        "\\data\\\nngram 1=999999999999999\nngram 2=18446744073709551615\nngram 3=x\nngram =2\n"
        "ngram 1=-4\n\n\\1-grams:\n-1\tone\n-1\ttwo\n\\2-grams:\n-1\tone\ttwo\n\\end\\\n");
    EXPECT_EQ(model.unigrams.size(), 2u);
    EXPECT_EQ(model.bigrams.size(), 1u);
    EXPECT_LT(model.unigrams.bucket_count(), 1000u);
    EXPECT_LT(model.bigrams.capacity(), 1000u);
    EXPECT_THAT(warnings(), IsEmpty());
}

// Every bigram its own first word, as a file built to fill one table per first word would be:
// each pair is found, and the table grows with the pairs alone.
TEST_F(ARPALanguageModelTest, BigramsOfDistinctFirstWordsAreEachFound) {
    std::string text = "\\2-grams:\n";
    constexpr int pairs = 5000;
    for (int index = 0; index < pairs; ++index) {
        text += "-0.5\tw" + std::to_string(index) + "\tnext\n";
    }
    text += "-0.25\tw7\tnext\n\\end\\\n";

    const auto model = load(text);

    EXPECT_EQ(model.bigrams.size(), static_cast<std::size_t>(pairs));
    EXPECT_LE(model.bigrams.capacity(), 2u * pairs);
    for (int index = 0; index < pairs; ++index) {
        const auto* pair = model.bigrams.find("w" + std::to_string(index), "next");
        ASSERT_NE(pair, nullptr) << index;
        EXPECT_FLOAT_EQ(pair->logProb, (index == 7 ? -0.25f : -0.5f) * ln10);
    }
    EXPECT_EQ(model.bigrams.find("w1", "w2"), nullptr);
    EXPECT_EQ(model.bigrams.find("w1next", ""), nullptr);
}
