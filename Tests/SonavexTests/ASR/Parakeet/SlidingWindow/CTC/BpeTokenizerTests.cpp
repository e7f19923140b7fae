/*
 * Checks the BPE tokenizer from the reading of tokenizer.json to the ids of an encoded text. Most
 * tests write a JSON document into a temporary folder through the fixture, load that folder, and
 * compare either the tables read or the ids given by encode. Others look at the errors for files
 * that are absent, malformed or of the wrong shape. The last two tests pass vocabulary and rules
 * straight to the constructor; the first of them takes its expected pieces from mergedByPasses, a
 * plain pass-by-pass merger that shares no code with the tokenizer.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/BpeTokenizer.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Errors/Error.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::BpeTokenizer;
using Merge = BpeTokenizer::Merge;

namespace {

// A tokenizer.json laid out as the hub publishes them, with the sections the tokenizer
// ignores. `unk` adds "<unk>" to the vocabulary.
std::string tokenizerJSON(bool unk, const std::string& addedTokens = R"([
    {"id": 40, "content": "<pad>", "special": true},
    {"id": 41, "content": "ab", "special": false}
  ])") {
    // The order of the merges is part of the fixture: a rule's rank is its place among the rules
    // kept, so "n e" is 0, "a b" 8 and "b c" 9. The piece "ab" has id 18 here and 41 in the
    // default added tokens, which lets a test tell which table answered.
    return std::string(R"({
  "version": "1.0",
  "truncation": null,
  "padding": null,
  "added_tokens": )") +
           addedTokens + R"(,
  "normalizer": {"type": "Lowercase"},
  "pre_tokenizer": {"type": "Metaspace", "replacement": "▁"},
  "post_processor": null,
  "decoder": {"type": "Metaspace"},
  "model": {
    "type": "BPE",
    "dropout": null,
    "unk_token": "<unk>",
    "vocab": {)" +
           (unk ? R"("<unk>": 0, )" : "") +
           R"("▁": 1, "n": 2, "e": 3, "w": 4, "y": 5, "o": 6, "r": 7, "k": 8,
              "ne": 9, "new": 10, "▁new": 11, "yo": 12, "rk": 13, "▁yo": 14, "▁york": 15,
              "a": 16, "b": 17, "ab": 18, "aa": 19, "c": 20, "bc": 21},
    "merges": ["n e", "ne w", "▁ new", "y o", "r k", "▁ yo", "▁yo rk", "a a", "a b",
               "b c", "a", " ", "x ", "  a b"]
  }
})";
}

// Googletest builds a new fixture for each test, so no tokenizer.json is left over from another
// one.
class BpeTokenizerTest : public testing::Test {
  protected:
    // Load takes the folder, not the file, so the document has to be written under the name
    // tokenizer.json. A second call in the same test replaces the first document.
    BpeTokenizer loaded(const std::string& json) {
        folder_.write("tokenizer.json", json);
        return BpeTokenizer::load(folder_.path());
    }

    // Catches just the tokenizer's own error type; another exception passes through and fails the
    // calling test by itself.
    BpeTokenizer::Error loadFailure(const std::string& json) {
        try {
            loaded(json);
        } catch (const BpeTokenizer::Error& error) {
            return error;
        }
        // FAIL would return without a value, which a function with a result cannot do. The failure
        // is recorded instead, and a dummy error lets the caller run on.
        ADD_FAILURE() << "loaded " << json;
        return BpeTokenizer::Error::invalidJSON("none");
    }

    testsupport::TemporaryDirectory folder_;
};

}  // namespace

TEST_F(BpeTokenizerTest, ReadsTheModelTablesAndAddedTokens) {
    const BpeTokenizer tokenizer = loaded(tokenizerJSON(true));
    // The 21 pieces listed, and "<unk>".
    EXPECT_EQ(tokenizer.vocab().size(), 22u);
    EXPECT_EQ(tokenizer.vocab().at("▁york"), 15);
    // Rules in file order; those that do not give two non-empty pieces are left out, and
    // everything after the first space (after leading spaces) is the right piece.
    const std::vector<Merge> merges = {{"n", "e"}, {"ne", "w"}, {"▁", "new"},  {"y", "o"},
                                       {"r", "k"}, {"▁", "yo"}, {"▁yo", "rk"}, {"a", "a"},
                                       {"a", "b"}, {"b", "c"},  {"a", "b"}};
    // Of the 14 strings, "a", " " and "x " are dropped, leaving 11. "a b" stays in twice, at 8 and
    // 10, since the table is not cleared of duplicates.
    EXPECT_EQ(tokenizer.merges(), merges);
    EXPECT_EQ(tokenizer.addedTokens(), (BpeTokenizer::Vocabulary{{"<pad>", 40}, {"ab", 41}}));
}

// Spaces after the first separating one belong to the right piece: "a  b" gives "a" and " b", and
// "a b c" gives "a" and "b c". The five strings from "solo" on lack a left or a right piece and
// leave no rule.
TEST_F(BpeTokenizerTest, SplitsMergeRulesAtTheirFirstSpace) {
    const BpeTokenizer tokenizer = loaded(R"({"model": {"type": "BPE", "vocab": {},
        "merges": ["a b", "a  b", "a b c", "   x y", "solo", " ", "", "z ", "  "]}})");
    EXPECT_EQ(tokenizer.merges(),
              (std::vector<Merge>{{"a", "b"}, {"a", " b"}, {"a", "b c"}, {"x", "y"}}));
}

TEST_F(BpeTokenizerTest, EncodesNewYorkFromNinePiecesByRankedMerges) {
    const BpeTokenizer tokenizer = loaded(tokenizerJSON(true));
    // ▁ n e w ▁ y o r k merge to ▁new ▁york; without the boundary the first ▁ is missing.
    EXPECT_EQ(tokenizer.encode("New York", false, true), (std::vector<int>{11, 15}));
    // The third argument decides whether a boundary is put before the text. Without it "n e w"
    // stops at "new", id 10, because rule 2 has no ▁ to join; the space inside the text still
    // becomes one, so ▁york is unchanged.
    EXPECT_EQ(tokenizer.encode("New York", false, false), (std::vector<int>{10, 15}));
    // Without any rule the nine pieces stay as they are.
    const BpeTokenizer plain =
        loaded(R"({"model": {"type": "BPE", "merges": [], "vocab": {"▁": 1, "n": 2, "e": 3,
                   "w": 4, "y": 5, "o": 6, "r": 7, "k": 8}}})");
    EXPECT_EQ(plain.encode("New York", true, true), (std::vector<int>{1, 2, 3, 4, 1, 5, 6, 7, 8}));
    EXPECT_EQ(plain.encode("New York", true, false), (std::vector<int>{2, 3, 4, 1, 5, 6, 7, 8}));
}

// The reference is itself an encoding, so equality alone would not show that the ids are right.
// "New York" is among the texts, and the test above pins it to 11 and 15.
TEST_F(BpeTokenizerTest, CaseAndCompatibilityFormsEncodeAlike) {
    const BpeTokenizer tokenizer = loaded(tokenizerJSON(true));
    const auto expected = tokenizer.encode("new york", false, true);
    for (const char* text : {"NEW YORK", "New York", "ＮＥＷ ＹＯＲＫ", "new\u00A0york"}) {
        EXPECT_EQ(tokenizer.encode(text, false, true), expected) << text;
    }
}

// Ranks decide before position does, and pieces already used by a merge are not used again in the
// same pass. In "aaa" the middle a goes to the first pair, which leaves aa (19) and a (16).
TEST_F(BpeTokenizerTest, MergesTheBestRankedPairEverywhereInOnePass) {
    const BpeTokenizer tokenizer = loaded(tokenizerJSON(true));
    struct Case {
        const char* text;
        std::vector<int> ids;
    };
    const Case cases[] = {
        // "a a" merges left to right: aa, then the lone a.
        {"aaa", {19, 16}},
        {"aaaa", {19, 19}},
        // "a b" (rank 8, as added token "ab" 41) outranks "b c" (rank 9).
        {"abc", {41, 20}},
        {"bc", {21}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tokenizer.encode(c.text, false, false), c.ids) << c.text;
    }
    // An empty text with the boundary is the boundary alone.
    EXPECT_EQ(tokenizer.encode("", false, true), std::vector<int>{1});
}

TEST_F(BpeTokenizerTest, PiecesWithoutAnIdTakeTheUnknownTokenOrZero) {
    // Not in the vocabulary, and "q" never merges.
    EXPECT_EQ(loaded(tokenizerJSON(true)).encode("qq", false, false), (std::vector<int>{0, 0}));
    // A single id shows that the letter is one piece, not one for each of its UTF-8 bytes.
    EXPECT_EQ(loaded(tokenizerJSON(true)).encode("é", false, false), std::vector<int>{0});
    // Here 0 is the fallback when no table holds "<unk>", whereas above it was the id of "<unk>"
    // itself. The numbers agree, so the next tokenizer moves "<unk>" to 77 to tell the two apart.
    const BpeTokenizer withoutUnknown = loaded(tokenizerJSON(false));
    EXPECT_EQ(withoutUnknown.encode("qq", false, false), (std::vector<int>{0, 0}));
    const BpeTokenizer addedUnknown = loaded(tokenizerJSON(
        true, R"([{"id": 77, "content": "<unk>"}, {"id": 3, "content": "q", "special": true}])"));
    // An added token wins over the vocabulary, for "<unk>" too; it is never matched whole in
    // the text, only as a piece.
    EXPECT_EQ(addedUnknown.encode("qz", false, false), (std::vector<int>{3, 77}));
    // The text falls into <, u, n, k and >. Just n (2) and k (8) have ids, and no rule joins them;
    // the other three take 77.
    EXPECT_EQ(addedUnknown.encode("<unk>", false, false), (std::vector<int>{77, 77, 2, 8, 77}));
}

// A bad entry is skipped on its own and the load goes on, unlike a bad vocabulary entry, which
// fails the whole load. Of two entries with the same content the later id stays, so "h" ends as 9.
TEST_F(BpeTokenizerTest, AddedTokensOfOtherShapesAreIgnored) {
    struct Case {
        const char* addedTokens;
        BpeTokenizer::Vocabulary expected;
    };
    const Case cases[] = {
        {R"({"content": "x", "id": 1})", {}},
        {R"("x")", {}},
        {"null", {}},
        {R"([1, "x", null, {"content": "a"}, {"id": 5}, {"content": 5, "id": 5},
            {"content": "f", "id": 1.5}, {"content": "g", "id": "7"},
            {"content": "h", "id": 2}, {"content": "h", "id": 9}])",
         {{"h", 9}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loaded(tokenizerJSON(true, c.addedTokens)).addedTokens(), c.expected)
            << c.addedTokens;
    }
    EXPECT_TRUE(
        loaded(R"({"model": {"type": "BPE", "vocab": {}, "merges": []}})").addedTokens().empty());
}

// The checks run in a fixed order: root, model, type, vocab, merges. So the Unigram document is
// refused for its type although its vocab is an array as well. One value in the vocabulary that is
// no whole number, or is too large for an int such as 99999999999, counts as the whole field
// missing.
TEST_F(BpeTokenizerTest, DocumentsOfTheWrongShapeFailWithTheFieldTheyLack) {
    using Case = BpeTokenizer::Error::Case;
    struct Failure {
        const char* json;
        Case errorCase;
        const char* message;
    };
    const Failure failures[] = {
        {"[]", Case::invalidJSON, "Invalid JSON: Root is not a dictionary"},
        {"5", Case::invalidJSON, "Invalid JSON: Root is not a dictionary"},
        {"{}", Case::missingField, "Missing required field: model"},
        {R"({"model": "BPE"})", Case::missingField, "Missing required field: model"},
        {R"({"model": {}})", Case::missingField, "Missing required field: model.type"},
        {R"({"model": {"type": 1}})", Case::missingField, "Missing required field: model.type"},
        {R"({"model": {"type": "Unigram", "vocab": []}})", Case::unsupportedTokenizerType,
         "Unsupported tokenizer type: Unigram. Only 'BPE' is supported."},
        {R"({"model": {"type": "bpe"}})", Case::unsupportedTokenizerType,
         "Unsupported tokenizer type: bpe. Only 'BPE' is supported."},
        {R"({"model": {"type": "BPE", "merges": []}})", Case::missingField,
         "Missing required field: model.vocab"},
        {R"({"model": {"type": "BPE", "vocab": [], "merges": []}})", Case::missingField,
         "Missing required field: model.vocab"},
        {R"({"model": {"type": "BPE", "vocab": {"a": 1.5}, "merges": []}})", Case::missingField,
         "Missing required field: model.vocab"},
        {R"({"model": {"type": "BPE", "vocab": {"a": "1"}, "merges": []}})", Case::missingField,
         "Missing required field: model.vocab"},
        {R"({"model": {"type": "BPE", "vocab": {"a": 99999999999}, "merges": []}})",
         Case::missingField, "Missing required field: model.vocab"},
        {R"({"model": {"type": "BPE", "vocab": {"a": 1}}})", Case::missingField,
         "Missing required field: model.merges"},
        {R"({"model": {"type": "BPE", "vocab": {"a": 1}, "merges": {"a": "b"}}})",
         Case::missingField, "Missing required field: model.merges"},
        // Rules written as two-element arrays are not accepted.
        {R"({"model": {"type": "BPE", "vocab": {"a": 1}, "merges": [["a", "b"]]}})",
         Case::missingField, "Missing required field: model.merges"},
    };
    for (const Failure& f : failures) {
        const auto error = loadFailure(f.json);
        EXPECT_EQ(error.errorCase(), f.errorCase) << f.json;
        EXPECT_STREQ(error.what(), f.message) << f.json;
    }
    // The detail is the bare field name or type, without the sentence that what() builds around
    // it.
    EXPECT_EQ(loadFailure("{}").detail(), "model");
    EXPECT_EQ(loadFailure(R"({"model": {"type": "WordPiece"}})").detail(), "WordPiece");
}

TEST_F(BpeTokenizerTest, AMissingFileIsFileNotFound) {
    try {
        BpeTokenizer::load(folder_ / "absent");
        FAIL() << "loaded";
    } catch (const BpeTokenizer::Error& error) {
        EXPECT_EQ(error.errorCase(), BpeTokenizer::Error::Case::fileNotFound);
        EXPECT_EQ(error.file(), folder_ / "absent" / "tokenizer.json");
        EXPECT_EQ(std::string(error.what()),
                  "tokenizer.json not found at " + (folder_ / "absent/tokenizer.json").string());
    }
}

// A directory of that name exists, so the failure is one of reading and not fileNotFound.
TEST_F(BpeTokenizerTest, UnreadableAndMalformedFilesFailWithTheReadersError) {
    std::filesystem::create_directories(folder_ / "tokenizer.json");
    EXPECT_THROW(BpeTokenizer::load(folder_.path()), platform::Error);
    // The directory has to go before loaded() can write a file under the same name.
    std::filesystem::remove(folder_ / "tokenizer.json");
    for (const std::string& json :
         {std::string(), std::string("{"), std::string("{\"model\": {\"type\": \"BPE\",}}"),
          std::string("{\"model\": {\"type\": \"BP\xFF\"}}"), std::string("\xEF\xBB\xBF{}x")}) {
        EXPECT_THROW(loaded(json), platform::json::Error) << json;
    }
}

// Every prefix of a valid file, and random bytes, load or fail with one of the documented
// errors; nothing else escapes and nothing reads out of bounds (the sanitizer build checks).
TEST_F(BpeTokenizerTest, TruncatedAndRandomFilesNeverEscapeTheDocumentedErrors) {
    const std::string valid = tokenizerJSON(true);
    // Encoding follows the load so that tables which were accepted get used too. An exception of
    // another type leaves the lambda and fails the test.
    auto attempt = [&](const std::string& bytes) {
        try {
            loaded(bytes).encode("New York", false, true);
        } catch (const BpeTokenizer::Error&) {
        } catch (const platform::json::Error&) {
        }
    };
    // The upper bound is inclusive, so the last round loads the complete document.
    for (std::size_t length = 0; length <= valid.size(); ++length) {
        attempt(valid.substr(0, length));
    }
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(random() % 64, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(random());
        }
        attempt(bytes);
        // Valid JSON text with random bytes in one piece string.
        std::string mutated = valid;
        // The first "ne" in quotes is the vocabulary key, and the byte after its quote is the n. A
        // plain letter there renames the piece and leaves the merged "ne" without an id; a quote,
        // a control character or a byte from 0x80 up makes the document malformed.
        mutated[valid.find("\"ne\"") + 1] = static_cast<char>(random());
        attempt(mutated);
    }
}

namespace {

// Merging as the tokenizer always has: the best-ranked neighbouring pair (the leftmost among
// equals) merges everywhere in one pass from the left, and again until no pair has a rank.
std::vector<std::string> mergedByPasses(std::vector<std::string> pieces,
                                        const std::vector<Merge>& merges) {
    std::map<Merge, std::size_t> ranks;
    for (std::size_t rank = 0; rank < merges.size(); ++rank) {
        // A repeated rule keeps its first, better rank, because try_emplace does not overwrite.
        ranks.try_emplace(merges[rank], rank);
    }
    // Each pass merges at least the pair it found, so the list gets shorter every time and the
    // loop ends.
    while (pieces.size() >= 2) {
        std::optional<std::size_t> best;
        std::size_t at = 0;
        for (std::size_t index = 0; index + 1 < pieces.size(); ++index) {
            const auto found = ranks.find({pieces[index], pieces[index + 1]});
            if (found != ranks.end() && (!best || found->second < *best)) {
                best = found->second;
                at = index;
            }
        }
        if (!best) {
            break;
        }
        const Merge chosen(pieces[at], pieces[at + 1]);
        std::vector<std::string> merged;
        for (std::size_t index = 0; index < pieces.size();) {
            if (index + 1 < pieces.size() && pieces[index] == chosen.first &&
                pieces[index + 1] == chosen.second) {
                merged.push_back(pieces[index] + pieces[index + 1]);
                // Stepping over both pieces keeps overlapping pairs apart: with the rule "a a", a
                // a a becomes aa a. The new piece can take part in a merge from the next pass on.
                index += 2;
            } else {
                merged.push_back(pieces[index++]);
            }
        }
        pieces = std::move(merged);
    }
    return pieces;
}

}  // namespace

// Random rules over a small alphabet, so that pairs recur, overlap and make one another.
TEST_F(BpeTokenizerTest, MergesAsThePassesDidOnRandomRulesAndTexts) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        // Each rule's result joins this list, so later rules can build on earlier ones, for
        // instance "ab" from a and b, then "abc" from "ab" and c.
        std::vector<std::string> known = {"a", "b", "c"};
        std::vector<Merge> merges;
        const int ruleCount = 1 + static_cast<int>(random() % 12);
        for (int rule = 0; rule < ruleCount; ++rule) {
            const auto& left = known[random() % known.size()];
            const auto& right = known[random() % known.size()];
            merges.emplace_back(left, right);
            // The joined string is complete before push_back can reallocate the vector; left and
            // right may dangle afterwards and are not used again.
            known.push_back(left + right);
        }
        BpeTokenizer::Vocabulary vocab;
        for (const auto& piece : known) {
            // Different rules can spell the same piece, such as a + bc and ab + c; the first id
            // stays. Ids start at 1, so a 0 from the unknown fallback can never match an expected
            // id.
            vocab.try_emplace(piece, static_cast<int>(vocab.size()) + 1);
        }
        const BpeTokenizer tokenizer(vocab, merges, {});
        std::string text;
        std::vector<std::string> characters;
        // From 0 to 23 letters, so the empty text occurs as well.
        const auto length = random() % 24;
        for (std::size_t index = 0; index < length; ++index) {
            characters.emplace_back(1, static_cast<char>('a' + random() % 3));
            text += characters.back();
        }
        std::vector<int> expected;
        for (const auto& piece : mergedByPasses(characters, merges)) {
            // The lookup cannot fail: a piece is either one of the three letters or the result of
            // a rule, and known holds both.
            expected.push_back(vocab.at(piece));
        }
        EXPECT_EQ(tokenizer.encode(text, false, false), expected) << text;
    }
}

// Rules that each merge one pair of a long text of distinct characters, in an order that
// needs a pass for each when every pass reads the whole text.
TEST_F(BpeTokenizerTest, ManyRulesEachMergingOnceOverALongText) {
    constexpr char32_t first = 0x4E00;  // CJK ideographs: distinct, and unchanged by normalising
    constexpr int characters = 20'000;
    // Three-byte UTF-8, right for this range, which ends at 0x9C1F: 0x4E00 becomes E4 B8 80.
    const auto character = [](int index) {
        const char32_t scalar = first + static_cast<char32_t>(index);
        return std::string{static_cast<char>(0xE0 | (scalar >> 12)),
                           static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (scalar & 0x3F))};
    };
    std::string text;
    BpeTokenizer::Vocabulary vocab;
    std::vector<Merge> merges;
    for (int index = 0; index < characters; index += 2) {
        text += character(index) + character(index + 1);
        // Just the pairs get ids, 0 to 9999 in text order. A pair left unmerged would give two
        // unknown ids and so a wrong count.
        vocab.emplace(character(index) + character(index + 1), index / 2);
    }
    // The rightmost pair ranks first.
    for (int index = characters - 2; index >= 0; index -= 2) {
        // Pair 9999 gets rank 0 and pair 0 rank 9999. Rescanning the whole text for each rule
        // would look at about 150 million pairs.
        merges.emplace_back(character(index), character(index + 1));
    }
    const BpeTokenizer tokenizer(vocab, merges, {});

    const auto ids = tokenizer.encode(text, false, false);

    // Checked first and fatally, so that the loop compares ids only when there is one for each
    // pair. Ascending ids then show that merging from the right kept the order of the text.
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(characters / 2));
    for (std::size_t index = 0; index < ids.size(); ++index) {
        ASSERT_EQ(ids[index], static_cast<int>(index));
    }
}
