// The SentencePiece model reader and the unigram segmentation of the Pocket tokenizer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Sonavex/TTS/PocketTTS/Tokenizer/PocketTtsTokenizer.h"
#include "Sonavex/TTS/PocketTTS/Tokenizer/PocketTtsTokenizerModel.h"
#include "TestSupport/Failures.h"
#include "TestSupport/TokenizerModelFile.h"

using sonavex::SentencePieceTokenizer;
using sonavex::SentencePieceProto::ParseError;
using sonavex::SentencePieceProto::Piece;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testsupport::SentencePieceEntry;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The entries are first written out as the bytes of a model file and the tokenizer is built from
// those, so the tokenizer tests pass through the parser as well. A piece's id is its position in
// the list.
SentencePieceTokenizer tokenizerOf(const std::vector<SentencePieceEntry>& pieces) {
    return SentencePieceTokenizer(testsupport::sentencePieceModel(pieces));
}

// The parse result is dropped because only the exception counts: failureOf hands back the
// ParseError that parse threw, and its case is what the tests compare.
ParseError::Case parseFailure(const Bytes& bytes) {
    return testsupport::failureOf<ParseError>([&] { sonavex::SentencePieceProto::parse(bytes); })
        .errorCase();
}

// Ids: 0 ▁, 1 ▁Hello, 2 ▁world, 3 H, 4 e, 5 l, 6 o, 7-9 the euro sign's bytes, 10 é
// (precomposed), 11 ▁He, 12 llo, 13 <unk>.
const std::vector<SentencePieceEntry> wordPieces = {
    {"\u2581", -1.0F}, {"\u2581Hello", -2.0F}, {"\u2581world", -2.5F}, {"H", -3.0F},
    {"e", -3.0F},      {"l", -3.0F},           {"o", -3.0F},           {"<0xE2>", -5.0F},
    {"<0x82>", -5.0F}, {"<0xAC>", -5.0F},      {"\u00E9", -4.0F},      {"\u2581He", -1.0F},
    {"llo", -1.0F},    {"<unk>", 0.0F},
};

}  // namespace

TEST(SentencePieceProtoTest, ReadsPiecesAndSkipsEveryOtherField) {
    // The second entry has no text and the third no score. The reader fills in an empty text and a
    // score of 0 and still keeps the piece, since dropping it would shift the ids of the pieces
    // after it.
    const Bytes model = testsupport::sentencePieceModel(
        {{"\u2581a", -1.5F}, {std::nullopt, 2.0F}, {"b", std::nullopt}});
    EXPECT_THAT(sonavex::SentencePieceProto::parse(model),
                ElementsAre(Piece{"\u2581a", -1.5F}, Piece{"", 2.0F}, Piece{"b", 0.0F}));
    // An empty file is a model with no pieces, not a cut one.
    EXPECT_THAT(sonavex::SentencePieceProto::parse({}), IsEmpty());
}

// Protobuf lets a single-valued field appear again, and the last value counts: "a" followed by
// "bc" reads as "bc", neither joined to "abc" nor split into two pieces.
TEST(SentencePieceProtoTest, LetALaterPieceTextReplaceAnEarlierOne) {
    Bytes record;
    testsupport::appendLengthDelimited(record, 1, {'a'});
    testsupport::appendLengthDelimited(record, 1, {'b', 'c'});
    Bytes model;
    testsupport::appendLengthDelimited(model, 1, record);
    EXPECT_THAT(sonavex::SentencePieceProto::parse(model), ElementsAre(Piece{"bc", 0.0F}));
}

TEST(SentencePieceProtoTest, ReadsVarintsUpToTheTenthByte) {
    struct Case {
        std::string name;
        Bytes bytes;
        std::uint64_t value;
        std::size_t end;
    };
    // Each byte carries seven bits, lowest group first, and its top bit says whether another
    // follows: 0x96 0x01 is 22 + (1 << 7) = 150. The 0xFF behind it belongs to the next value, so
    // the end stays at 2. Nine bytes give 63 bits, which leaves room for only the lowest bit of
    // the tenth; 0x7E has that bit clear and reads as 0.
    const std::vector<Case> cases = {
        {"one byte", {0x05}, 5, 1},
        {"two bytes", {0x96, 0x01, 0xFF}, 150, 2},
        {"tenth byte gives bit 63",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
         ~std::uint64_t{0},
         10},
        {"tenth byte's other bits dropped",
         {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7E},
         0,
         10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t offset = 0;
        // The second argument limits how far the call may read; offset is advanced to just past
        // the last byte consumed.
        EXPECT_EQ(sonavex::SentencePieceProto::readVarint(c.bytes, c.bytes.size(), offset),
                  c.value);
        EXPECT_EQ(offset, c.end);
    }
}

TEST(SentencePieceProtoTest, RefusesMalformedFilesWithTheirCase) {
    // The tenth byte, 0x81, still has its continuation bit set. An eleventh byte is there to be
    // read, so the failure is invalid data and not an early end.
    const Bytes tenBytesWithMore = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                                    0x80, 0x80, 0x80, 0x81, 0x00};
    Bytes invalidText;
    // Inside the piece, 0x0A 0x02 announces a text of two bytes. The lengths are all right, and
    // only the bytes FF FE fail, as they occur in no UTF-8 text.
    testsupport::appendLengthDelimited(invalidText, 1, {0x0A, 0x02, 0xFF, 0xFE});
    Bytes hugeLength = {0x0A};
    // 2^63 does not fit a signed 64-bit integer, so a length converted to one before the bounds
    // check would turn negative.
    testsupport::appendVarint(hugeLength, std::uint64_t{1} << 63);
    Bytes overflowingLength = {0x12};
    // Key and length take 11 bytes, and 11 + (2^64 - 1) wraps round to 10, which lies inside the
    // file. The length has to be compared with the bytes that remain, not added to the offset
    // first.
    testsupport::appendVarint(overflowingLength, ~std::uint64_t{0});
    // The record is two bytes long, yet its text claims five. Those five letters do follow in the
    // file, so the text must be checked against the end of the record rather than the end of the
    // file.
    Bytes recordPastItsEnd = {0x0A, 0x02, 0x0A, 0x05, 'a', 'b', 'c', 'd', 'e'};
    struct Case {
        std::string name;
        Bytes bytes;
        ParseError::Case error;
    };
    // The low three bits of a key are its wire type and the rest its field number: 0x0B is field 1
    // with type 3, 0x15 is field 2 with type 5, the four-byte score.
    const std::vector<Case> cases = {
        {"wire type 3", {0x0B}, ParseError::Case::invalidData},
        {"wire type 4", {0x0C}, ParseError::Case::invalidData},
        {"wire type 6", {0x0E}, ParseError::Case::invalidData},
        {"wire type 7", {0x0F}, ParseError::Case::invalidData},
        {"wire type 3 inside a piece", {0x0A, 0x01, 0x1B}, ParseError::Case::invalidData},
        {"eleven-byte varint", tenBytesWithMore, ParseError::Case::invalidData},
        {"cut varint", {0x08, 0x96}, ParseError::Case::unexpectedEnd},
        {"key cut", {0x80}, ParseError::Case::unexpectedEnd},
        {"value missing", {0x08}, ParseError::Case::unexpectedEnd},
        {"fixed64 cut", {0x09, 1, 2, 3}, ParseError::Case::unexpectedEnd},
        {"fixed32 cut", {0x0D, 1, 2}, ParseError::Case::unexpectedEnd},
        {"score cut inside a piece",
         {0x0A, 0x03, 0x15, 0x00, 0x00},
         ParseError::Case::unexpectedEnd},
        {"length past the end", {0x12, 0x05, 'a'}, ParseError::Case::unexpectedEnd},
        {"length of 2^63", hugeLength, ParseError::Case::unexpectedEnd},
        {"length overflowing the offset", overflowingLength, ParseError::Case::unexpectedEnd},
        {"text past its record", recordPastItsEnd, ParseError::Case::unexpectedEnd},
        {"text of FF FE", invalidText, ParseError::Case::invalidUtf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseFailure(c.bytes), c.error);
    }
}

// A cut may fall between two records and leave a valid shorter model, so both outcomes are
// accepted. An exception of another type is not caught here and fails the test.
TEST(SentencePieceProtoTest, EveryPrefixOfAModelParsesOrFailsCleanly) {
    const Bytes model = testsupport::sentencePieceModel(wordPieces);
    for (std::size_t length = 0; length < model.size(); ++length) {
        // The prefix is copied into its own vector, so the rest of the model does not lie behind
        // the cut, where a read past the end would find plausible bytes.
        const Bytes prefix(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(length));
        try {
            sonavex::SentencePieceProto::parse(prefix);
        } catch (const ParseError&) {
        }
    }
    EXPECT_EQ(sonavex::SentencePieceProto::parse(model).size(), wordPieces.size());
}

TEST(SentencePieceProtoTest, DescribesItselfWithThePlatformsGenericText) {
    // what() returns a C string, so the texts are compared by content and not by pointer.
    EXPECT_STREQ(ParseError(ParseError::Case::invalidUtf8).what(),
                 "The operation couldn't be completed. (SentencePieceProto.ParseError error 2.)");
}

TEST(SentencePieceTokenizerTest, BuildsItsTablesFromThePieces) {
    const SentencePieceTokenizer tokenizer = tokenizerOf(wordPieces);
    // Length is counted in characters, not bytes: "▁Hello" has 6 although its marker alone takes
    // three bytes in UTF-8.
    EXPECT_EQ(tokenizer.maxPieceLength(), 6U);
    // The unknown score lies 10 below the lowest piece score, here -5 - 10.
    EXPECT_EQ(tokenizer.unknownScore(), -15.0F);
    // The lowest score is taken as no higher than 0: a single piece of 1.0 gives 0 - 10, not 1 -
    // 10.
    EXPECT_EQ(tokenizerOf({{"a", 1.0F}}).unknownScore(), -10.0F);
    EXPECT_EQ(tokenizerOf({}).maxPieceLength(), 0U);

    const SentencePieceTokenizer repeated = tokenizerOf({{"a", 0.0F}, {"b", 0.0F}, {"a", 0.0F}});
    // When a text occurs twice the later id wins, so "a" is 2 and not 0; a text that is no piece
    // gives -1.
    EXPECT_EQ(repeated.pieceId("a"), 2);
    EXPECT_EQ(repeated.pieceId("c"), -1);
}

TEST(SentencePieceTokenizerTest, FindsEveryPieceOfALargeVocabulary) {
    // The marker, then every text of one to six letters over "abcd" (5460 pieces), longer ones
    // before some of their prefixes and after others, then the three-letter ones once more.
    std::vector<std::string> texts;
    // Starting from the empty text, each round extends every text of the previous length by each
    // of the four letters: 4, 16, 64 and so on up to 4096, which adds up to 5460.
    std::vector<std::string> ofLength = {""};
    for (int length = 1; length <= 6; ++length) {
        std::vector<std::string> longer;
        for (const std::string& text : ofLength) {
            for (const char letter : std::string("abcd")) {
                longer.push_back(text + letter);
            }
        }
        ofLength = longer;
        // Odd lengths go to the front and even ones to the back, so the final order of lengths is
        // 5, 3, 1, 2, 4, 6.
        texts.insert(length % 2 == 0 ? texts.end() : texts.begin(), longer.begin(), longer.end());
    }
    std::vector<SentencePieceEntry> pieces = {{"\u2581", -1.0F}};
    for (const std::string& text : texts) {
        pieces.push_back({text, -1.0F});
    }
    for (const std::string& text : texts) {
        if (text.size() == 3) {
            pieces.push_back({text, -1.0F});
        }
    }
    std::map<std::string, int> laterIds;
    for (std::size_t id = 0; id < pieces.size(); ++id) {
        // Assignment overwrites, so a repeated text keeps its last id, the same rule the tokenizer
        // must follow.
        laterIds[*pieces[id].text] = static_cast<int>(id);
    }
    const SentencePieceTokenizer tokenizer = tokenizerOf(pieces);
    for (const auto& [text, id] : laterIds) {
        ASSERT_EQ(tokenizer.pieceId(text), id) << text;
    }
    // The marker has id 0 and the first round of texts 1 to 5460, so a larger id can only come
    // from the repeated three-letter pieces.
    EXPECT_GT(tokenizer.pieceId("abc"), static_cast<int>(texts.size()));
    // Seven letters exceed the longest piece, while "abce" shares three letters with real pieces
    // and fails on its last.
    EXPECT_EQ(tokenizer.pieceId("abcdabc"), -1);
    EXPECT_EQ(tokenizer.pieceId("abce"), -1);
    // Every piece costs the same, so the fewest pieces win: two of six letters.
    EXPECT_EQ(tokenizer.encode("abcdabcdabcd"),
              (std::vector<int>{0, tokenizer.pieceId("abcdab"), tokenizer.pieceId("cdabcd")}));
}

TEST(SentencePieceTokenizerTest, SegmentsTheMarkedText) {
    const SentencePieceTokenizer tokenizer = tokenizerOf(wordPieces);
    struct Case {
        std::string name;
        std::string text;
        std::vector<int> ids;
    };
    // Encoding puts a marker before the text and turns each space into one, so " " becomes two
    // markers, while an empty text gets none. A character outside the pieces is replaced by the
    // pieces of its UTF-8 bytes, E2 82 AC for the euro sign; the tab has no such piece and leaves
    // only the marker.
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"a single space gives two markers", " ", {0, 0}},
        {"the space marks the second word", "Hello world", {1, 2}},
        // ▁Hello (-2) against ▁He + llo (-2): equal, the longer last piece wins.
        {"tie goes to the earliest last start", "Hello", {1}},
        {"euro sign by its bytes", "\u20AC", {0, 7, 8, 9}},
        {"euro sign in the middle", "Hello \u20AC world", {1, 0, 7, 8, 9, 2}},
        {"decomposed é matches the precomposed piece", "e\u0301", {0, 10}},
        {"other whitespace is no marker", "\t", {0}},
        {"a spelled-out byte piece matches", "<0xAC>", {0, 9}},
        {"an unknown character without byte pieces vanishes", "Hello\u4E00", {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tokenizer.encode(c.text), c.ids);
    }
}

// Pieces and input must be brought to the same normal form before matching, or one of the two
// spellings of é would miss the piece.
TEST(SentencePieceTokenizerTest, MatchesPiecesStoredDecomposed) {
    const SentencePieceTokenizer tokenizer = tokenizerOf({{"\u2581", -1.0F}, {"e\u0301", -1.0F}});
    EXPECT_EQ(tokenizer.encode("e\u0301"), (std::vector<int>{0, 1}));
    EXPECT_EQ(tokenizer.encode("\u00E9"), (std::vector<int>{0, 1}));
}

TEST(SentencePieceTokenizerTest, DropsAScalarWhoseBytesAreNotAllPieces) {
    std::vector<SentencePieceEntry> withoutSecondByte = wordPieces;
    // Index 8 is the piece for 0x82. The pieces for E2 and AC stay, yet neither may be emitted
    // alone: the fallback gives the ids of all bytes or none.
    withoutSecondByte[8].text = "<0x83>";
    const SentencePieceTokenizer tokenizer = tokenizerOf(withoutSecondByte);
    EXPECT_EQ(tokenizer.encode("Hello \u20AC world"), (std::vector<int>{1, 0, 2}));
    EXPECT_THAT(tokenizer.byteFallbackIds(U'\u20AC'), IsEmpty());
    EXPECT_THAT(tokenizerOf(wordPieces).byteFallbackIds(U'\u20AC'), ElementsAre(7, 8, 9));
}

TEST(SentencePieceTokenizerTest, PrefersAnUnknownStepOnlyWhenStrictlyBetter) {
    // "x" is no piece, so "▁" and an unknown step cost 20 - 30; "▁x" as a whole costs the same
    // and wins because it arrives first.
    const SentencePieceTokenizer tokenizer =
        tokenizerOf({{"\u2581", 20.0F}, {"\u2581x", -10.0F}, {"z", -20.0F}, {"<0x78>", -1.0F}});
    EXPECT_EQ(tokenizer.unknownScore(), -30.0F);
    // Had the unknown step won the tie, the result would be 0 and 3, because "<0x78>" is the byte
    // piece of "x".
    EXPECT_EQ(tokenizer.encode("x"), (std::vector<int>{1}));
}

TEST(SentencePieceTokenizerTest, EncodesHostileTextWithoutFailing) {
    const SentencePieceTokenizer tokenizer = tokenizerOf(wordPieces);
    // The text with a NUL is given its length of 3, since the literal would otherwise end at its
    // first character.
    const std::vector<std::string> texts = {
        "   ",
        std::string(1 << 20, 'l'),
        "\xFF\xFE broken \xC3",
        std::string("\0\x01\x7F", 3),
        "\U0001F468\u200D\U0001F469\u200D\U0001F467",
        "e\u0301\u0302\u0303\u0304",
    };
    for (const std::string& text : texts) {
        for (const int id : tokenizer.encode(text)) {
            ASSERT_GE(id, 0);
            ASSERT_LT(id, static_cast<int>(wordPieces.size()));
        }
    }
    // No piece joins several "l" without an "o", so each letter becomes one piece, and the leading
    // marker adds one more.
    EXPECT_EQ(tokenizer.encode(std::string(1 << 20, 'l')).size(), (1U << 20) + 1);
    // No pieces at all: every scalar is unknown and has no byte pieces.
    EXPECT_THAT(tokenizerOf({}).encode("abc"), IsEmpty());
}
