// The vocabulary matcher of the multilingual streaming transducer over a small vocabulary:
// which surfaces count and with what boost, their piece forms, the piece tables, the tokens
// offered at a fresh start and after an emitted beginning, the bounded match state, and what
// bad terms and pieces do.

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronVocabularyBias.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualTokenizer.h"
#include "SonavexTestSupport/VocabularyBiasByDefinition.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using sonavex::CustomVocabularyTerm;
using sonavex::NemotronMultilingualTokenizer;
using sonavex::NemotronVocabularyBias;
using Candidate = NemotronVocabularyBias::Candidate;

const std::string mark = "\xE2\x96\x81";
constexpr float defaultBoost = 4.5f;

std::u32string scalars(const std::string& utf8) {
    return platform::text::unicodeScalars(utf8);
}

// The vocabulary as "tokenizer.json" holds it: two tags, the word-start mark alone, pieces of
// "New York" and "kubectl", three spellings of one normalized piece (case and composition),
// and CJK and Hangul pieces.
const std::map<std::int64_t, std::string> vocabulary = {
    {1, "<en>"},
    {2, "<fr>"},
    {5, mark},
    {10, mark + "n"},
    {11, mark + "ne"},
    {12, mark + "new"},
    {13, mark + "New"},
    {15, mark + "y"},
    {16, mark + "yo"},
    {17, mark + "york"},
    {18, mark + "k"},
    {19, mark + "ku"},
    {20, mark + "kube"},
    {21, "ctl"},
    {22, "c"},
    {30, mark + "caf\xC3\xA9"},   // "▁café", precomposed
    {31, mark + "cafe\xCC\x81"},  // "▁café", e and a combining acute
    {32, mark + "CAF\xC3\x89"},   // "▁CAFÉ"
    {33, mark + "noir"},
    {40, "\xE6\x9D\xB1"},                          // 東
    {41, "\xE6\x9D\xB1\xE4\xBA\xAC"},              // 東京
    {42, "\xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC"},  // タワー
    {43, "\xE3\x82\xBF"},                          // タ
    {50, "\xEC\x84\x9C"},                          // 서
    {51, "\xEC\x84\x9C\xEC\x9A\xB8"},              // 서울
};

class VocabularyBiasTest : public ::testing::Test {
  protected:
    // The pieces as the recognizer reads them: from a "tokenizer.json" through the tokenizer.
    std::map<std::int64_t, std::string> pieces() {
        std::string json = "{";
        for (const auto& [id, piece] : vocabulary) {
            json +=
                (json.size() > 1 ? ", \"" : "\"") + std::to_string(id) + "\": \"" + piece + "\"";
        }
        const NemotronMultilingualTokenizer tokenizer(folder.write("tokenizer.json", json + "}"),
                                                      {1, 2});
        const auto& read = tokenizer.base().vocabulary();
        return {read.begin(), read.end()};
    }

    std::unique_ptr<NemotronVocabularyBias> bias(const std::vector<CustomVocabularyTerm>& terms) {
        return NemotronVocabularyBias::make(terms, pieces(), defaultBoost);
    }

    testsupport::TemporaryDirectory folder;
};

std::vector<Candidate> withBoost(std::vector<std::int64_t> ids, float boost) {
    std::vector<Candidate> result;
    for (const auto id : ids) {
        result.push_back({id, boost});
    }
    return result;
}

TEST(VocabularyBiasSurfaces, LengthAndWeightDecideWhatCountsAndItsBoost) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        CustomVocabularyTerm term;
        std::vector<std::string> surfaces;
        float boost;
    };
    const Case cases[] = {
        {CustomVocabularyTerm("abc"), {"abc"}, 4.5f},
        {CustomVocabularyTerm("ab"), {}, 4.5f},
        // A space between two letters does not make a third.
        {CustomVocabularyTerm("a b"), {}, 4.5f},
        {CustomVocabularyTerm("a b c"), {"a b c"}, 4.5f},
        {CustomVocabularyTerm(""), {}, 4.5f},
        {CustomVocabularyTerm(" \t\n\xE3\x80\x80 "), {}, 4.5f},
        // Two CJK or Hangul characters suffice, one does not.
        {CustomVocabularyTerm("\xE6\x9D\xB1\xE4\xBA\xAC"), {"\xE6\x9D\xB1\xE4\xBA\xAC"}, 4.5f},
        {CustomVocabularyTerm("\xEC\x84\x9C\xEC\x9A\xB8"), {"\xEC\x84\x9C\xEC\x9A\xB8"}, 4.5f},
        {CustomVocabularyTerm("\xE6\x9D\xB1"), {}, 4.5f},
        // A letter with a combining mark is one character.
        {CustomVocabularyTerm("e\xCC\x81"
                              "e\xCC\x81"),
         {},
         4.5f},
        // Bytes that are not UTF-8 are no surface; the alias still is.
        {CustomVocabularyTerm("\xFF\xFE\xFD\xFC", std::nullopt,
                              std::vector<std::string>{"kubectl"}),
         {"kubectl"},
         4.5f},
        // A short text leaves its long alias usable, in alias order.
        {CustomVocabularyTerm("k8", 2.0f, std::vector<std::string>{"kube", "ku", "cube ctl"}),
         {"kube", "cube ctl"},
         2.0f},
        {CustomVocabularyTerm("York", 6.0f), {"York"}, 6.0f},
        {CustomVocabularyTerm("York", 10.0f), {"York"}, 4.5f},
        {CustomVocabularyTerm("York", nan), {"York"}, 4.5f},
        {CustomVocabularyTerm("York", infinity), {"York"}, 4.5f},
        // A boost not above 0 drops the term, aliases and all.
        {CustomVocabularyTerm("York", 0.0f, std::vector<std::string>{"Yorke"}), {}, 0.0f},
        {CustomVocabularyTerm("York", -1.0f, std::vector<std::string>{"Yorke"}), {}, -1.0f},
        {CustomVocabularyTerm("York", -infinity), {}, -infinity},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NemotronVocabularyBias::usableSurfaces(c.term, defaultBoost), c.surfaces)
            << c.term.text();
        EXPECT_EQ(NemotronVocabularyBias::boostOf(c.term, defaultBoost), c.boost) << c.term.text();
    }
}

TEST(VocabularyBiasSurfaces, PieceFormsMarkWordsUnlessTheSurfaceStartsInCJK) {
    const std::pair<std::string, std::string> cases[] = {
        {"New York", mark + "new" + mark + "york"},
        {"Stra\xC3\x9F"
         "e",
         mark + "stra\xC3\x9F"
                "e"},
        {"\xE6\x9D\xB1\xE4\xBA\xAC \xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC",
         "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC"},
        {"iPhone \xE6\x9D\xB1\xE4\xBA\xAC", mark + "iphone" + mark + "\xE6\x9D\xB1\xE4\xBA\xAC"},
        // Lower-cased, then composed.
        {"CAFE\xCC\x81", mark + "caf\xC3\xA9"},
        {"  two\twords\r\n", mark + "two" + mark + "words"},
        {"", ""},
    };
    for (const auto& [surface, form] : cases) {
        EXPECT_EQ(NemotronVocabularyBias::pieceForm(surface), scalars(form)) << surface;
    }
}

TEST_F(VocabularyBiasTest, TablesHoldEveryUsableSurfaceAndGroupPiecesByNormalizedForm) {
    const auto subject =
        bias({CustomVocabularyTerm("New York"),
              CustomVocabularyTerm("ab", 3.0f, std::vector<std::string>{"Caf\xC3\xA9 Noir"}),
              CustomVocabularyTerm("dropped", -2.0f)});
    ASSERT_NE(subject, nullptr);
    const std::vector<NemotronVocabularyBias::Entry> entries = {
        {scalars(mark + "new" + mark + "york"), 4.5f},
        {scalars(mark + "caf\xC3\xA9" + mark + "noir"), 3.0f},
    };
    EXPECT_EQ(subject->entries(), entries);
    EXPECT_EQ(subject->tailCap(), 10u);

    // Case and composition variants share one key; tags take no part, the mark alone does.
    const auto& table = subject->idsByPiece();
    EXPECT_EQ(table.at(scalars(mark + "caf\xC3\xA9")), (std::vector<std::int64_t>{30, 31, 32}));
    EXPECT_EQ(table.at(scalars(mark + "new")), (std::vector<std::int64_t>{12, 13}));
    EXPECT_EQ(table.count(scalars("<en>")), 0u);
    EXPECT_EQ(subject->pieceById().count(1), 0u);
    EXPECT_EQ(subject->pieceById().at(32), scalars(mark + "caf\xC3\xA9"));
    EXPECT_EQ(subject->pieceById().size(), vocabulary.size() - 2);
}

TEST_F(VocabularyBiasTest, NoUsableSurfaceGivesNoMatcher) {
    EXPECT_EQ(bias({}), nullptr);
    EXPECT_EQ(bias({CustomVocabularyTerm("ab"), CustomVocabularyTerm("York", 0.0f),
                    CustomVocabularyTerm("   ")}),
              nullptr);
}

TEST_F(VocabularyBiasTest, NewYorkIsOfferedFromItsStartAndContinuedAfterNew) {
    auto subject = bias({CustomVocabularyTerm("New York")});
    ASSERT_NE(subject, nullptr);
    // ▁ne and both spellings of ▁new; never ▁n or the mark alone.
    const auto fresh = withBoost({11, 12, 13}, 4.5f);
    EXPECT_EQ(subject->freshStartCandidates(), fresh);
    EXPECT_EQ(subject->candidates(), fresh);

    subject->observe(13);
    EXPECT_EQ(subject->tail(), scalars(mark + "new"));
    EXPECT_EQ(subject->candidates(), withBoost({11, 12, 13, 15, 16, 17}, 4.5f));

    // The whole form matched adds nothing for it; the fresh start stays.
    subject->observe(17);
    EXPECT_EQ(subject->candidates(), fresh);

    subject->observe(12);
    subject->resetMatchState();
    EXPECT_TRUE(subject->tail().empty());
    EXPECT_EQ(subject->candidates(), fresh);
}

TEST_F(VocabularyBiasTest, AFreshMarkedStartNeedsTwoLettersWhileContinuationsMayTakeOne) {
    auto subject = bias({CustomVocabularyTerm("kubectl")});
    ASSERT_NE(subject, nullptr);
    EXPECT_EQ(subject->candidates(), withBoost({19, 20}, 4.5f));
    subject->observe(20);
    EXPECT_EQ(subject->candidates(), withBoost({19, 20, 21, 22}, 4.5f));
}

TEST_F(VocabularyBiasTest, CJKAndHangulFormsMatchSingleScalarsWithoutAMark) {
    auto subject = bias({CustomVocabularyTerm("\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF\xE3\x83\xAF"
                                              "\xE3\x83\xBC"),
                         CustomVocabularyTerm("\xEC\x84\x9C\xEC\x9A\xB8", 2.0f)});
    ASSERT_NE(subject, nullptr);
    const std::vector<Candidate> fresh = {{40, 4.5f}, {41, 4.5f}, {50, 2.0f}, {51, 2.0f}};
    EXPECT_EQ(subject->candidates(), fresh);
    subject->observe(41);
    const std::vector<Candidate> after = {{40, 4.5f}, {41, 4.5f}, {42, 4.5f},
                                          {43, 4.5f}, {50, 2.0f}, {51, 2.0f}};
    EXPECT_EQ(subject->candidates(), after);
}

TEST_F(VocabularyBiasTest, ATokenReachedSeveralWaysKeepsItsLargestBoost) {
    // "New York" and "Newark" share ▁ne and ▁new; the larger boost wins whatever the order,
    // and an equal one changes nothing.
    for (const bool reversed : {false, true}) {
        std::vector<CustomVocabularyTerm> terms = {CustomVocabularyTerm("New York", 2.0f),
                                                   CustomVocabularyTerm("Newark", 5.0f)};
        if (reversed) {
            std::swap(terms[0], terms[1]);
        }
        auto subject = bias(terms);
        ASSERT_NE(subject, nullptr);
        EXPECT_EQ(subject->candidates(), withBoost({11, 12, 13}, 5.0f));
        subject->observe(12);
        const std::vector<Candidate> after = {{11, 5.0f}, {12, 5.0f}, {13, 5.0f},
                                              {15, 2.0f}, {16, 2.0f}, {17, 2.0f}};
        EXPECT_EQ(subject->candidates(), after);
    }
    // A smaller boost never lowers one already there.
    NemotronVocabularyBias::Boosts boosts = {{12, 4.0f}};
    const NemotronVocabularyBias::Entry entry{scalars(mark + "new"), 3.0f};
    const NemotronVocabularyBias::PieceTable table = {{scalars(mark + "new"), {12}}};
    NemotronVocabularyBias::accumulate(entry, 0, table, boosts);
    EXPECT_EQ(boosts, (NemotronVocabularyBias::Boosts{{12, 4.0f}}));
}

TEST_F(VocabularyBiasTest, TokensWithoutAPieceLeaveTheMatchStateAndItsCandidates) {
    auto subject = bias({CustomVocabularyTerm("New York")});
    ASSERT_NE(subject, nullptr);
    subject->observe(12);
    const auto before = subject->candidates();
    // A tag, the blank and an unknown id.
    for (const std::int64_t id : {1, 13087, 999999, -1}) {
        subject->observe(id);
    }
    EXPECT_EQ(subject->tail(), scalars(mark + "new"));
    EXPECT_EQ(subject->candidates(), before);
}

TEST_F(VocabularyBiasTest, TheMatchStateKeepsTheLastTailCapScalars) {
    auto subject = bias({CustomVocabularyTerm("New York")});
    ASSERT_NE(subject, nullptr);
    ASSERT_EQ(subject->tailCap(), 9u);
    // 4 + 3 + 5 = 12 scalars.
    for (const std::int64_t id : {12, 16, 17}) {
        subject->observe(id);
    }
    EXPECT_EQ(subject->tail(), scalars("w" + mark + "yo" + mark + "york"));
}

TEST(VocabularyBiasPieces, EmptyAndMalformedPiecesAreLeftOut) {
    const std::map<std::int64_t, std::string> pieces = {
        {1, ""}, {2, "\xFF\xFE"}, {3, "<>"}, {4, mark + "ne"}, {5, "<"}};
    const auto subject =
        NemotronVocabularyBias::make({CustomVocabularyTerm("New York")}, pieces, defaultBoost);
    ASSERT_NE(subject, nullptr);
    EXPECT_EQ(subject->pieceById(),
              (std::map<std::int64_t, std::u32string>{{4, scalars(mark + "ne")}, {5, U"<"}}));
    EXPECT_EQ(subject->candidates(), withBoost({4}, 4.5f));
}

TEST(VocabularyBiasPieces, ThousandsOfAliasesAreAllMatched) {
    std::vector<std::string> aliases;
    for (int index = 0; index < 5000; ++index) {
        aliases.push_back("alias " + std::to_string(index));
    }
    const std::map<std::int64_t, std::string> pieces = {{7, mark + "alias"}, {8, mark + "4999"}};
    auto subject = NemotronVocabularyBias::make({CustomVocabularyTerm("ab", 1.5f, aliases)}, pieces,
                                                defaultBoost);
    ASSERT_NE(subject, nullptr);
    EXPECT_EQ(subject->entries().size(), 5000u);
    EXPECT_EQ(subject->candidates(), withBoost({7}, 1.5f));
    subject->observe(7);
    EXPECT_EQ(subject->candidates(), withBoost({7, 8}, 1.5f));
}

// Words over three letters, so that terms share beginnings and repeat themselves, spoken
// through pieces of one to three letters with and without the mark.
TEST(VocabularyBiasMatching, RandomTermsAndEmissionsOfferWhatTheDefinitionOffers) {
    std::mt19937 random(131);
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const auto letters = [&](int count) {
        std::string text;
        for (int index = 0; index < count; ++index) {
            text += static_cast<char>('a' + pick(0, 2));
        }
        return text;
    };
    std::size_t offered = 0;
    for (int round = 0; round < 60; ++round) {
        std::map<std::int64_t, std::string> pieces;
        for (std::int64_t id = 0; id < 60; ++id) {
            pieces[id] = (pick(0, 1) == 0 ? mark : "") + letters(pick(1, 3));
        }
        std::vector<CustomVocabularyTerm> terms;
        for (int index = pick(1, 4); index > 0; --index) {
            std::string text;
            for (int word = pick(1, 5); word > 0; --word) {
                text += (text.empty() ? "" : " ") + letters(pick(1, 4));
            }
            const std::optional<float> weights[] = {std::nullopt, 1.0f, 2.5f, 5.0f, 8.0f};
            terms.emplace_back(text, weights[pick(0, 4)]);
        }
        auto subject = NemotronVocabularyBias::make(terms, pieces, defaultBoost);
        if (!subject) {
            continue;
        }
        std::optional<NemotronVocabularyBias::MatchState> saved;
        for (int step = 0; step < 80; ++step) {
            const int action = pick(0, 40);
            if (action == 0) {
                subject->resetMatchState();
            } else if (action == 1) {
                saved = subject->matchState();
            } else if (action == 2 && saved) {
                subject->restoreMatchState(*saved);
            } else {
                // Now and then an id without a piece.
                subject->observe(pick(0, 64));
            }
            ASSERT_EQ(subject->candidates(),
                      testsupport::vocabularyBiasCandidatesByDefinition(*subject))
                << "round " << round << ", step " << step;
            offered += subject->candidates().size();
        }
    }
    EXPECT_GT(offered, 1000u) << "the terms should be offered often";
}

TEST(VocabularyBiasMatching, ATermOfHundredsOfWordsIsFollowedWordByWord) {
    // Each word is spoken as one piece; after the first k words, the candidates are the fresh
    // start (the first word) and the next word. Words of one length, so none begins another.
    std::map<std::int64_t, std::string> pieces;
    std::string text;
    for (std::int64_t word = 0; word < 300; ++word) {
        const std::string spelling = "w" + std::to_string(1000 + word);
        pieces[word] = mark + spelling;
        text += (text.empty() ? "" : " ") + spelling;
    }
    auto subject =
        NemotronVocabularyBias::make({CustomVocabularyTerm(text, 2.0f)}, pieces, defaultBoost);
    ASSERT_NE(subject, nullptr);
    EXPECT_EQ(subject->candidates(), withBoost({0}, 2.0f));
    for (std::int64_t word = 0; word + 1 < 300; ++word) {
        subject->observe(word);
        ASSERT_EQ(subject->candidates(), withBoost({0, word + 1}, 2.0f)) << word;
    }
    subject->observe(299);
    EXPECT_EQ(subject->candidates(), withBoost({0}, 2.0f));
    EXPECT_EQ(subject->tail().size(), subject->tailCap());
}

}  // namespace
