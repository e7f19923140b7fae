/*
 * Checks how a vocabulary text file of "piece id" lines becomes a table of pieces in id order and
 * a separate blank id. The tests work in temporary directories of their own, so no file is shared
 * between them. Damaged contents must raise a loading failure, while an absent file must raise a
 * different error case that carries the file's name.
 */
#include "Sonavex/ASR/Parakeet/OnnxExports/ExportVocabulary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Sonavex/ASR/Parakeet/AsrModelsError.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

TEST(ExportVocabularyTest, ReadsPiecesInOrderAndTheBlankThatEndsThem) {
    testsupport::TemporaryDirectory folder;
    // The second line ends in a carriage return as well as a line feed, and neither may end up in
    // the id or the piece.
    const auto file = folder.write("vocab.txt", "<unk> 0\n\xE2\x96\x81the 1\r\ns 2\n<blk> 3\n");
    const auto vocabulary = ExportVocabulary::read(file);
    EXPECT_THAT(vocabulary.pieces,
                ElementsAre(Pair(0, "<unk>"), Pair(1, "\xE2\x96\x81the"), Pair(2, "s")));
    EXPECT_EQ(vocabulary.blankId, 3);
}

TEST(ExportVocabularyTest, DamagedFilesAreRefusedNamingTheLineAndWhatIsWrong) {
    // Contents paired with words the error must contain. The bytes that are not UTF-8 are reported
    // for the file as a whole, without a line, and the id of twenty digits is too large for 64
    // bits.
    const std::pair<const char*, const char*> cases[] = {
        {"a 0\n\nb 1\n<blk> 2\n", "vocab.txt line 2: the line is blank"},
        {"a 0\nb one\n<blk> 2\n", "vocab.txt line 2: \"one\" is not a token id"},
        {"a 0\nb -1\n<blk> 2\n", "vocab.txt line 2: \"-1\" is not a token id"},
        {"a 0\nb 0\n<blk> 1\n", "vocab.txt line 2: token id 0 comes twice"},
        {"a 0\nb 2\n<blk> 3\n", "vocab.txt line 2: token id 2 where 1 was due"},
        {"a 0\nnoid\n<blk> 2\n", "vocab.txt line 2: the line is not \"piece id\""},
        {"a 0\nb 1\n", "vocab.txt line 2: no \"<blk>\" line ends the vocabulary"},
        {"a 0\n<blk> 1\nb 2\n", "vocab.txt line 3: a line follows the \"<blk>\" line"},
        {"a 0\n\xFF 1\n<blk> 2\n", "vocab.txt is not UTF-8 text"},
        {"a 99999999999999999999\n<blk> 1\n", "is not a token id"},
    };
    for (const auto& [contents, message] : cases) {
        SCOPED_TRACE(message);
        testsupport::TemporaryDirectory folder;
        try {
            ExportVocabulary::read(folder.write("vocab.txt", contents));
            // This records a failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "read";
        } catch (const AsrModelsError& error) {
            EXPECT_EQ(error.errorCase(), AsrModelsError::Case::loadingFailed);
            EXPECT_THAT(error.what(), HasSubstr(message));
        }
    }
}

TEST(ExportVocabularyTest, AMissingFileIsAModelNotFound) {
    testsupport::TemporaryDirectory folder;
    try {
        ExportVocabulary::read(folder / "vocab.txt");
        FAIL() << "read";
    } catch (const AsrModelsError& error) {
        EXPECT_EQ(error.errorCase(), AsrModelsError::Case::modelNotFound);
        EXPECT_EQ(error.name(), "vocab.txt");
    }
}

}  // namespace
}  // namespace sonavex
