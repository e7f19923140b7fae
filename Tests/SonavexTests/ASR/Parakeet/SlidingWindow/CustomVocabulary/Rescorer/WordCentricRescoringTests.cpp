// Word-centric rescoring on small hand-made CTC frames: the terms found for one word by the
// vocabulary scan and by the edit-distance tree (their radii, runs of words and phrases), which
// candidates are judged, and what is written in the end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "RescorerHarness.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/BKTree/BKTree.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorer.h"

using namespace sonavex::tests;
using sonavex::BKTree;
using sonavex::CtcLogProbs;
using sonavex::CustomVocabularyTerm;
using sonavex::TokenTiming;
using sonavex::VocabularyRescorer;
using Origin = VocabularyRescorer::CandidateOrigin;
using Outcome = VocabularyRescorer::LegacyApplicationOutcome;
using WordTiming = VocabularyRescorer::WordTiming;
using Words = std::vector<WordTiming>;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// How a rescorer looks for the terms of a word.
enum class Lookup { scan, tree };

// Labels the SCOPED_TRACE messages and names the instances of the parameterised suite. GoogleTest
// accepts letters, digits and underscores there and needs the names to differ, so keep both
// strings plain and distinct.
std::string nameOf(Lookup lookup) {
    return lookup == Lookup::tree ? "tree" : "scan";
}

// One term found, as much of it as the tests look at.
struct Found {
    std::string term;
    // Between 0 and 1. For a plain comparison it is 1 - edits / length of the longer text; for
    // words run together that is scaled by the root of the ratio of the lengths.
    float similarity;
    // How many words of the transcript the match covers, counted from the word looked up: 1 is
    // that word alone, 2 takes in the word after it.
    int span;

    // The matchers compare through this operator. Term and span must agree exactly; the similarity
    // alone has a tolerance.
    bool operator==(const Found& other) const {
        // Within a few units in the last place: the same sum computed in another order.
        return term == other.term && span == other.span &&
               std::abs(similarity - other.similarity) <= 1e-6f;
    }
    // GoogleTest finds this by argument-dependent lookup, so a failed expectation prints the term,
    // similarity and span instead of raw bytes.
    friend void PrintTo(const Found& found, std::ostream* out) {
        *out << "'" << found.term << "' " << found.similarity << " over " << found.span;
    }
};

// Keeps the order of the matches, so an ElementsAre on the result checks the ranking as well as
// the contents.
std::vector<Found> foundOf(const std::vector<VocabularyRescorer::CandidateMatch>& matches) {
    std::vector<Found> found;
    for (const auto& match : matches) {
        found.push_back({match.term.text(), match.similarity, match.spanLength});
    }
    return found;
}

// A rescorer that rescores word-centric: with the tree of its vocabulary, or scanning it.
VocabularyRescorer wordCentric(VocabularyRescorer rescorer, Lookup lookup) {
    // Set for both lookups, since the flag selects the word-centric path and the presence of a
    // tree decides how terms are found. The rescorer is taken by value, so the caller's own stays
    // as it was.
    rescorer.useBKTree = true;
    if (lookup == Lookup::tree) {
        // Built from the rescorer's own vocabulary, so that scan and tree search the same terms
        // and differ in the search alone.
        rescorer.bkTree = BKTree(rescorer.vocabulary.terms);
    }
    return rescorer;
}

// One evaluated candidate, as much of it as the tests look at.
struct SeenWithOutcome {
    Origin origin;
    std::string phrase;
    // Index into the words given to the rescoring, from 0.
    int firstWord;
    // The length of the half-open word range: {2, 4} counts 2 words.
    int words;
    Outcome outcome;

    // Exact comparison is enough here, as no field is a floating-point number.
    bool operator==(const SeenWithOutcome&) const = default;
    friend void PrintTo(const SeenWithOutcome& seen, std::ostream* out) {
        *out << sonavex::toString(seen.origin) << " '" << seen.phrase << "' at " << seen.firstWord
             << " over " << seen.words << ": " << sonavex::toString(seen.outcome);
    }
};

// Each TEST_P of this fixture runs once per lookup, so its expectations must hold for the scan and
// for the tree alike. The evidence belongs to the latest call of rescore(), which seen() then
// reads.
class WordCentricRescoringTest : public ::testing::TestWithParam<Lookup> {
  protected:
    VocabularyRescorer rescorer(std::vector<CustomVocabularyTerm> terms) const {
        return wordCentric(harness.rescorer(std::move(terms)), GetParam());
    }

    // Runs one rescoring on the joined words and leaves its record in the evidence. The transcript
    // is always joined(words), so a test about unusual spacing has to call the rescorer directly.
    VocabularyRescorer::RescoreOutput rescore(const VocabularyRescorer& rescorer,
                                              const Words& words, const CtcLogProbs& frames,
                                              float minSimilarity = 0.5f) {
        // Starts afresh on each call. Without this a test that rescores twice would see the
        // candidates of both runs.
        evidence = {};
        evidence.baseText = joined(words);
        for (const auto& word : words) {
            evidence.baseWords.push_back(word.word);
        }
        // Needs the text and the words filled in first. It gives each word its byte range in the
        // text, from which a candidate's baseTextUTF8Range can be checked: in "we met Dark mine
        // today" the third word starts at byte 7.
        evidence.baseWordUTF8Ranges =
            VocabularyRescorer::alignBaseWordsToUTF8Ranges(evidence.baseText, evidence.baseWords);
        // The text passed here must equal evidence.baseText, or the byte ranges recorded would
        // point into another string.
        return rescorer.rescoreWithConstrainedCTCWordCentric(
            joined(words), words, frames, spotterFrame, 4.5f, 0.5, minSimilarity, &evidence);
    }

    // Reduces the records to the compared fields, in the order the collector holds them. Call it
    // after rescore(); before that it returns an empty list.
    std::vector<SeenWithOutcome> seen() const {
        std::vector<SeenWithOutcome> candidates;
        for (const auto& record : evidence.candidates) {
            candidates.push_back({record.origin, record.basePhrase, record.wordRange.lowerBound,
                                  record.wordRange.count(), record.legacyOutcome});
        }
        return candidates;
    }

    const LetterRescorerHarness harness;
    // Filled through the pointer that rescore() passes on, and kept as a member so that tests can
    // also read fields seen() leaves out, such as the reason.
    VocabularyRescorer::CandidateEvidenceCollector evidence;
};

// Frames of 30 in which the term's tokens are heard from frame 8 on.
CtcLogProbs hearing(const LetterRescorerHarness& harness, const std::string& text) {
    // Frame 8 is where the tests place the word under examination with wordAt(..., 8, ...), so the
    // sound and the word coincide. Moving one without the other would change what the comparison
    // hears.
    return Speech(30).hear(8, harness.tokens(text)).rows();
}

}  // namespace

// --- Finding the terms of one word ---

TEST(WordCentricCandidatesTest, TheTreeSearchesWithinARadiusTheThresholdsAllow) {
    const LetterRescorerHarness harness;
    // Terms that accept any similarity, so that only the search decides what is found.
    const auto anySimilarity = [&](const std::string& text) {
        // The 0 is the term's own minimum similarity. It lets the scan return matches below the
        // 0.5 passed to the search, such as 0.4 and 0.0, which shows what the tree's radius leaves
        // out.
        return harness.term(text, std::nullopt, 0.0f);
    };
    struct Case {
        const char* name;
        std::vector<std::string> terms;
        const char* word;
        // Optional lower bound that can widen the tree's radius. The smaller of it and the 0.5
        // threshold counts: 0.3 gives 0.7 x 5 = 3.5, capped to 3, while 0.9 leaves the radius at
        // 2.
        std::optional<float> floor;
        Lookup lookup;
        std::vector<Found> expected;
    };
    // "selda" becomes "zeldo" by two substitutions, 1 - 2/5 = 0.6, and "zaldo" by three, 0.4. So a
    // radius of 2 reaches the first and a radius of 3 both. In the capped case "abcdwxyz" is four
    // substitutions away: its similarity is 0.5, yet it lies outside the limit of 3.
    const std::vector<Case> cases = {
        // Five characters at a threshold of 0.5: radius min(3, 0.5 x 5) = 2.
        {"five characters",
         {"zeldo", "zaldo"},
         "selda",
         std::nullopt,
         Lookup::tree,
         {{"zeldo", 0.6f, 1}}},
        // A floor of 0.3 widens it to min(3, 0.7 x 5) = 3.
        {"five characters, lower floor",
         {"zeldo", "zaldo"},
         "selda",
         0.3f,
         Lookup::tree,
         {{"zeldo", 0.6f, 1}, {"zaldo", 0.4f, 1}}},
        // A floor above the threshold does not narrow it.
        {"five characters, higher floor",
         {"zeldo", "zaldo"},
         "selda",
         0.9f,
         Lookup::tree,
         {{"zeldo", 0.6f, 1}}},
        {"five characters, scanned",
         {"zeldo", "zaldo"},
         "selda",
         std::nullopt,
         Lookup::scan,
         {{"zeldo", 0.6f, 1}, {"zaldo", 0.4f, 1}}},
        // Two characters are searched as if three: min(3, 0.5 x 3) = 1.
        {"two characters", {"ac", "cd"}, "ab", std::nullopt, Lookup::tree, {{"ac", 0.5f, 1}}},
        {"two characters, scanned",
         {"ac", "cd"},
         "ab",
         std::nullopt,
         Lookup::scan,
         {{"ac", 0.5f, 1}, {"cd", 0.0f, 1}}},
        // However lenient the thresholds, the radius stops at the rescorer's limit of 3.
        {"capped",
         {"abcdefgh", "abcdwxyz"},
         "abcdefgh",
         0.0f,
         Lookup::tree,
         {{"abcdefgh", 1.0f, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CustomVocabularyTerm> terms;
        for (const auto& text : c.terms) {
            terms.push_back(anySimilarity(text));
        }
        const auto rescorer = wordCentric(harness.rescorer(terms), c.lookup);
        // No following words are given, so every match has a span of 1 and the cases test the
        // single-word search alone.
        EXPECT_THAT(foundOf(rescorer.findCandidateTermsForWord(c.word, {}, 0.5f, c.floor)),
                    ElementsAreArray(c.expected));
    }
}

TEST(WordCentricCandidatesTest, AnUpperCaseQueryFindsItsTermInTheTree) {
    const LetterRescorerHarness harness;
    // Compared with case, "ZELDA" would be five substitutions from the term, well outside the
    // radius of 2 for five characters. A similarity of 1 shows that case is ignored.
    const auto rescorer = wordCentric(harness.rescorer({harness.term("zelda")}), Lookup::tree);
    EXPECT_THAT(foundOf(rescorer.findCandidateTermsForWord("ZELDA", {}, 0.5f, std::nullopt)),
                ElementsAre(Found{"zelda", 1.0f, 1}));
}

TEST(WordCentricCandidatesTest, ACompoundSplitInTwoIsFoundByTheWordsRunTogether) {
    const LetterRescorerHarness harness;
    const std::vector<std::string> nets = {"nets"};
    // "kubernets" is one edit from "kubernetes": 0.9, scaled by the root of 9 / 10.
    const float runTogether = 0.9f * std::sqrt(0.9f);

    // "kuber" alone is five insertions from the term, 1 - 5/10 = 0.5, and is kept because a
    // similarity equal to the threshold passes. The scan does not report the spaced phrase for
    // this one-word term.
    const auto scan = wordCentric(harness.rescorer({harness.term("kubernetes")}), Lookup::scan);
    EXPECT_THAT(foundOf(scan.findCandidateTermsForWord("kuber", nets, 0.5f, std::nullopt)),
                ElementsAre(Found{"kubernetes", runTogether, 2}, Found{"kubernetes", 0.5f, 1}));

    // The tree searches "kuber" within 2 (the term is 5 away), the run within 3 and the phrase
    // "kuber nets", two edits away, within 4.
    const auto tree = wordCentric(harness.rescorer({harness.term("kubernetes")}), Lookup::tree);
    // The tree loses the scan's 0.5 match and gains the phrase: dropping the space and inserting
    // an "e" are two edits, 1 - 2/10 = 0.8. That ranks below the run, 0.9 x √0.9, about 0.854.
    EXPECT_THAT(foundOf(tree.findCandidateTermsForWord("kuber", nets, 0.5f, std::nullopt)),
                ElementsAre(Found{"kubernetes", runTogether, 2}, Found{"kubernetes", 0.8f, 2}));
}

TEST(WordCentricCandidatesTest, ThreeWordsAreRunTogetherOnlyIntoSixCharactersOrMore) {
    const LetterRescorerHarness harness;
    const auto anySimilarity = [&](const std::string& text) {
        return harness.term(text, std::nullopt, 0.0f);
    };
    const auto rescorer = wordCentric(
        harness.rescorer({anySimilarity("abcd"), anySimilarity("abcdefgh")}), Lookup::scan);
    // Both terms accept any similarity, so each span that is tried adds its length twice. The list
    // therefore tells which spans were tried.
    const auto spansOf = [&](const std::vector<std::string>& following) {
        std::vector<int> spans;
        for (const auto& match :
             rescorer.findCandidateTermsForWord("ab", following, 0.5f, std::nullopt)) {
            spans.push_back(match.spanLength);
        }
        // The matches arrive ranked by similarity, which mixes the spans; sorting makes the
        // expected lists independent of that ranking.
        std::sort(spans.begin(), spans.end());
        return spans;
    };
    // "abcd": four characters, no run of three.
    EXPECT_THAT(spansOf({"c", "d"}), ElementsAre(1, 1, 2, 2));
    // "abcdefgh": eight.
    EXPECT_THAT(spansOf({"cde", "fgh"}), ElementsAre(1, 1, 2, 2, 3, 3));
    // "ab", "cde" and "fgh" run together spell the term exactly, and equal lengths give a scale of
    // 1, so the run of three comes first with 1.0.
    const auto found = foundOf(rescorer.findCandidateTermsForWord(
        "ab", std::vector<std::string>{"cde", "fgh"}, 0.5f, std::nullopt));
    // front() on an empty vector is undefined, so the test has to stop here if nothing was found.
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), (Found{"abcdefgh", 1.0f, 3}));
}

TEST(WordCentricCandidatesTest, ATermOfSeveralWordsIsComparedWithPhrasesAndByTheTreeWithAnything) {
    const LetterRescorerHarness harness;
    const auto scan = wordCentric(harness.rescorer({harness.term("deep mind")}), Lookup::scan);
    const auto tree = wordCentric(harness.rescorer({harness.term("deep mind")}), Lookup::tree);
    const std::vector<std::string> mine = {"mine"};

    // Never with the word alone.
    EXPECT_THAT(scan.findCandidateTermsForWord("deep", {}, 0.0f, std::nullopt), IsEmpty());
    // "deep mine" differs from the term by one substitution in nine characters, which gives 8/9,
    // about 0.889.
    EXPECT_THAT(foundOf(scan.findCandidateTermsForWord("deep", mine, 0.5f, std::nullopt)),
                ElementsAre(Found{"deep mind", 1.0f - 1.0f / 9.0f, 2}));
    // The tree also finds it from the words run together: two edits, scaled by √(8 / 9).
    EXPECT_THAT(foundOf(tree.findCandidateTermsForWord("deep", mine, 0.5f, std::nullopt)),
                ElementsAre(Found{"deep mind", 1.0f - 1.0f / 9.0f, 2},
                            Found{"deep mind", (1.0f - 2.0f / 9.0f) * std::sqrt(8.0f / 9.0f), 2}));
}

TEST(WordCentricCandidatesTest, TheBestComeFirstAndALongerSpanBeforeAShorterOneAsAlike) {
    const LetterRescorerHarness harness;
    const auto rescorer =
        wordCentric(harness.rescorer({harness.term("abcd"), harness.term("abce")}), Lookup::scan);
    // Joined, "abc" and "d" equal "abcd" and are one edit in four from "abce"; "abc" alone is one
    // edit in four from either term. Three matches thus tie at 0.75: the longer span goes first,
    // and within the same span "abcd" stays ahead of "abce".
    EXPECT_THAT(foundOf(rescorer.findCandidateTermsForWord("abc", std::vector<std::string>{"d"},
                                                           0.5f, std::nullopt)),
                ElementsAre(Found{"abcd", 1.0f, 2}, Found{"abce", 0.75f, 2},
                            Found{"abcd", 0.75f, 1}, Found{"abce", 0.75f, 1}));
}

TEST(WordCentricCandidatesTest, AnEmptyWordOrAnEmptyVocabularyFindsNothing) {
    const LetterRescorerHarness harness;
    // The threshold passed in is 0, so it is not what keeps the results empty. The empty
    // vocabulary also covers a tree built from no terms.
    for (const auto lookup : {Lookup::scan, Lookup::tree}) {
        SCOPED_TRACE(nameOf(lookup));
        const auto rescorer = wordCentric(harness.rescorer({harness.term("zelda")}), lookup);
        EXPECT_THAT(rescorer.findCandidateTermsForWord("", {}, 0.0f, std::nullopt), IsEmpty());
        const auto empty = wordCentric(harness.rescorer({}), lookup);
        EXPECT_THAT(empty.findCandidateTermsForWord("zelda", {}, 0.0f, std::nullopt), IsEmpty());
    }
}

// --- Rescoring, scanning and with the tree ---

INSTANTIATE_TEST_SUITE_P(Lookups, WordCentricRescoringTest,
                         ::testing::Values(Lookup::scan, Lookup::tree),
                         [](const auto& lookup) { return nameOf(lookup.param); });

TEST_P(WordCentricRescoringTest, ACompoundSplitInTwoIsReplacedWhole) {
    const Words words = {wordAt("we", 0, 2), wordAt("use", 3, 6), wordAt("kuber", 8, 13),
                         wordAt("netes,", 13, 19), wordAt("daily", 21, 26)};

    const auto output =
        rescore(rescorer({harness.term("kubernetes")}), words, hearing(harness, "kubernetes"));

    // The comma is part of the second word, so it goes with the span that is replaced.
    EXPECT_EQ(output.text(), "we use kubernetes daily");
    ASSERT_EQ(output.replacements().size(), 1u);
    EXPECT_EQ(output.replacements()[0].originalWord, "kuber netes,");
    EXPECT_EQ(output.replacements()[0].replacementWord, "kubernetes");
    // Every term found for every word was judged; the two words run together won.
    const auto candidates = seen();
    // Contains rather than a full list, because the lookups can find different further candidates:
    // the scan, for instance, can match "kuber" alone where the tree's radius rules it out.
    EXPECT_THAT(candidates, ::testing::Contains(SeenWithOutcome{Origin::wordCentric, "kuber netes,",
                                                                2, 2, Outcome::applied}));
    for (const auto& candidate : candidates) {
        EXPECT_EQ(candidate.origin, Origin::wordCentric);
        EXPECT_NE(candidate.outcome, Outcome::unavailableEvidence);
    }
    // Candidates for the same term can cover overlapping words. Exactly one may be written, or the
    // words would be replaced twice.
    EXPECT_EQ(std::count_if(candidates.begin(), candidates.end(),
                            [](const SeenWithOutcome& s) { return s.outcome == Outcome::applied; }),
              1);
}

TEST_P(WordCentricRescoringTest, ATermOfTwoWordsReplacesTheTwoWordsHeardForIt) {
    const Words words = {wordAt("we", 0, 2), wordAt("met", 3, 6), wordAt("Dark", 8, 12),
                         wordAt("mine", 13, 18), wordAt("today", 20, 26)};

    const auto output = rescore(rescorer({harness.term("dark mind")}), words,
                                Speech(30).hear(8, harness.tokens("dark mind")).rows());

    // The first word's capital carries over.
    EXPECT_EQ(output.text(), "we met Dark mind today");
    ASSERT_EQ(output.replacements().size(), 1u);
    EXPECT_EQ(output.replacements()[0].originalWord, "Dark mine");
    ASSERT_FALSE(evidence.candidates.empty());
    const auto& applied =
        *std::find_if(evidence.candidates.begin(), evidence.candidates.end(),
                      [](const auto& record) { return record.legacyOutcome == Outcome::applied; });
    EXPECT_EQ(applied.origin, Origin::wordCentric);
    EXPECT_EQ(applied.basePhrase, "Dark mine");
    EXPECT_EQ(applied.canonicalTerm, "dark mind");
    EXPECT_EQ(applied.wordRange, (sonavex::IndexRange{2, 4}));
    // Half-open bytes of the base text: "we met " takes 7, and the 9 bytes of "Dark mine" end at
    // 16.
    EXPECT_EQ(applied.baseTextUTF8Range, (sonavex::IndexRange{7, 16}));
    EXPECT_TRUE(applied.comparisonPassed);
    // rfind with position 0 tests for a prefix. The text after it holds computed scores, which the
    // test leaves open.
    EXPECT_EQ(applied.reason.rfind("CTC-vs-CTC (multi-word): 'dark mind'=", 0), 0u)
        << applied.reason;
}

TEST_P(WordCentricRescoringTest, WordsTheAudioBearsOutAreKept) {
    const Words words = {wordAt("we", 0, 2), wordAt("met", 3, 6), wordAt("selda", 8, 14)};

    // The frames spell the transcript's word, not the term. "selda" is 0.8 like "zelda", enough to
    // become a candidate, so the text is kept by the comparison of the audio and not by the
    // search.
    const auto output =
        rescore(rescorer({harness.term("zelda")}), words, hearing(harness, "selda"));

    EXPECT_EQ(output.text(), "we met selda");
    EXPECT_FALSE(output.wasModified());
    EXPECT_THAT(seen(), ElementsAre(SeenWithOutcome{Origin::wordCentric, "selda", 2, 1,
                                                    Outcome::rejectedByComparison}));
}

TEST_P(WordCentricRescoringTest, AFunctionWordIsNeverReplacedByOneWordWhateverItsSimilarity) {
    // "then" and "thin" are both 4 of the 5 characters of "thena" (no short-word rule), alike
    // enough, and the audio says the term; only "then" is a function word.
    const struct {
        const char* word;
        const char* expected;
    } cases[] = {{"then", "then"}, {"thin", "thena"}};
    // Against "thena", "then" lacks one letter, 0.8, and "thin" is two edits away, 0.6. Both pass
    // 0.5, and the less similar one is the one replaced, so similarity cannot explain the
    // difference.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const auto output = rescore(rescorer({harness.term("thena")}), {wordAt(c.word, 8, 14)},
                                    hearing(harness, "thena"));
        EXPECT_EQ(output.text(), c.expected);
    }
    // Run again because the loop ended with "thin" and the evidence holds the last run alone. An
    // empty list shows that "then" is dropped before any candidate is judged, not rejected by the
    // comparison.
    rescore(rescorer({harness.term("thena")}), {wordAt("then", 8, 14)}, hearing(harness, "thena"));
    EXPECT_THAT(seen(), IsEmpty());
}

TEST_P(WordCentricRescoringTest, WordsThatAlreadyReadAsATermAreLeftAlone) {
    // "Selda" stands at frame 8, just where the frames say "zelda", and is one edit from it.
    // Similarity and sound both favour a replacement, so the word is kept because it matches a
    // term itself, ignoring case.
    const Words words = {wordAt("Selda", 8, 14), wordAt("and", 15, 17), wordAt("zelda", 18, 24)};

    // "Selda" is a term of its own, "zelda" reads as its term already.
    const auto output = rescore(rescorer({harness.term("zelda"), harness.term("selda")}), words,
                                hearing(harness, "zelda"));

    EXPECT_EQ(output.text(), joined(words));
    // Other phrases may still be judged, so the test excludes these two words on their own instead
    // of expecting an empty list.
    for (const auto& candidate : seen()) {
        EXPECT_NE(candidate.phrase, "Selda");
        EXPECT_NE(candidate.phrase, "zelda");
    }
}

TEST_P(WordCentricRescoringTest, WithoutWordsOrFramesTheTranscriptComesBackAsItIs) {
    const auto terms = rescorer({harness.term("zelda")});
    // The uneven spaces would be lost if the text were rebuilt from its words, so equality proves
    // that the input itself is returned.
    const std::string transcript = "  we met  selda ";
    const Words words = {wordAt("we", 0, 2), wordAt("met", 3, 6), wordAt("selda", 8, 14)};
    const struct {
        const char* name;
        Words words;
        CtcLogProbs frames;
        double frameDuration;
    } cases[] = {
        {"no words", {}, hearing(harness, "zelda"), spotterFrame},
        {"no frames", words, {}, spotterFrame},
        {"no frame duration", words, hearing(harness, "zelda"), 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls the rescorer directly, since rescore() would pass the joined words as the
        // transcript. The collector is optional, hence the null pointer.
        const auto output = terms.rescoreWithConstrainedCTCWordCentric(
            transcript, c.words, c.frames, c.frameDuration, 4.5f, 0.5, 0.5f, nullptr);
        EXPECT_EQ(output.text(), transcript);
        EXPECT_FALSE(output.wasModified());
    }
}

// --- Which path the flag selects ---

TEST(WordCentricPathTest, TheFlagSelectsTheWordCentricPathForCallersWithTokenTimings) {
    const LetterRescorerHarness harness;
    const auto frames = hearing(harness, "zelda");
    const auto at = [](int frame) { return frame * spotterFrame; };
    // A leading space starts a new word, so " sel" and "da" form "selda" over frames 8 to 14,
    // where the frames hear the term.
    const std::vector<TokenTiming> tokens = {{" we", 1, at(0), at(2), 1.0f},
                                             {" met", 2, at(3), at(6), 1.0f},
                                             {" sel", 3, at(8), at(11), 1.0f},
                                             {"da", 4, at(11), at(14), 1.0f}};
    // Lists the path each candidate came from, which is how the test tells the two paths apart
    // when given the same input.
    const auto originsOf = [&](const VocabularyRescorer& rescorer) {
        std::vector<Origin> origins;
        for (const auto& record : rescorer
                                      .ctcTokenEvaluateCandidates("we met selda", tokens, frames,
                                                                  spotterFrame, 4.5f, 0.5, 0.5f)
                                      .candidates) {
            origins.push_back(record.origin);
        }
        return origins;
    };

    auto rescorer = harness.rescorer({harness.term("zelda")}, plainConfig(false));
    // As made: term-centric.
    EXPECT_FALSE(rescorer.useBKTree);
    EXPECT_FALSE(rescorer.bkTree.has_value());
    EXPECT_EQ(rescorer.bkTreeMaxDistance, 3);
    EXPECT_THAT(originsOf(rescorer), ElementsAre(Origin::termCentricSingleWord));

    for (const auto lookup : {Lookup::scan, Lookup::tree}) {
        SCOPED_TRACE(nameOf(lookup));
        // A flagged copy: the rescorer itself keeps the flag off and has no tree, so the scan turn
        // and the tree turn start from the same state.
        const auto flagged = wordCentric(rescorer, lookup);
        EXPECT_THAT(originsOf(flagged), ElementsAre(Origin::wordCentric));
        // The same flag must also steer the call that writes the text, not just the one that
        // evaluates candidates.
        EXPECT_EQ(
            flagged.ctcTokenRescore("we met selda", tokens, frames, spotterFrame, 4.5f, 0.5, 0.5f)
                .text(),
            "we met zelda");
    }
}
