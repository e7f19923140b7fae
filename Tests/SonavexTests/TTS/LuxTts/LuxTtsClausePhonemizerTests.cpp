// The LuxTTS clause phonemizer over a small lexicon and table written by the test: tokens,
// clause marks, attached punctuation, phrases, homographs steered by word classes, pauses, the
// reduced and linking forms, compounds, and text it must read without failing.

#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsClausePhonemizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Coding/RawDeflate.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsG2p.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace {

using LuxTtsClausePhonemizer::RawToken;

// After the word, the tab-separated columns hold the plain form, the form at the end of a clause,
// the reduced form, the linking form and the form before a pause. An empty column falls back to
// another form: "cat" has no final form, so it ends a clause as kˈæt, while "dog" changes to
// dˈɔːɡ.
const std::string clauseLexicon =
    "cat\tkˈæt\t\t\t\tkˈæt‖\n"
    "dog\tdˈɔɡ\tdˈɔːɡ\n"
    "of\tˈʌv\t\təv\t\tˈʌv‖\n"
    "course\tkˈɔɹs\n"
    "the\tðə\t\tðə\tði\n"
    "wa\twə\t\tə\twəɹ\n"
    "at\tæt\t\tət\tæɾ\n"
    "last\tlˈæst\n"
    "to\ttˈu\n"
    "had\thˈæd\n"
    "very\tvˈɛɹi\n"
    "read\tɹˈiːd\n"
    "and\tˈænd\t\tən\n"
    "well-known\twˈɛlnˈoʊn\n"
    "nasa\tnˈæsə\n";

// "of course" has a form for inside and one for the end of a clause; "at last" is accepted only at
// the end. The flag lists name the words that steer the reading of others, such as "to" before a
// verb.
const std::string clauseAux = R"({
  "phrases": {
    "of course": {"mid": "əv kˈɔɹs", "final": "əv kˈɔːɹs"},
    "at last": {"final": "ət lˈæst", "flags": ["$atend"]}
  },
  "homographs": {"read": {"verb": "ɹˈid", "past": "ɹˈɛd"}},
  "flag_set": {"verbf": ["to"], "pastf": ["had"], "verbextend": ["very"], "pause": ["and"],
               "allcaps": ["nasa"]},
  "letters": {"a": "ˈeɪ", "b": "bˈi", "n": "ˈɛn"}
})";

class LuxTtsClausePhonemizerTest : public ::testing::Test {
  protected:
    // The lexicon is written as a raw deflate stream and the table as plain JSON, the forms in
    // which LuxTtsG2p takes them.
    LuxTtsClausePhonemizerTest() {
        platform::files::writeAtomically(folder.path() / "lexicon.zz",
                                         platform::coding::rawDeflated(clauseLexicon));
        platform::files::writeAtomically(folder.path() / "aux.json", clauseAux);
    }
    LuxTtsG2p g2p() const {
        return LuxTtsG2p(folder.path() / "lexicon.zz", folder.path() / "aux.json");
    }

    void expectPhonemized(const std::vector<std::pair<std::string, std::string>>& cases) const {
        // One converter reads all cases in turn, so nothing may carry over from one text to the
        // next.
        const LuxTtsG2p converter = g2p();
        for (const auto& [text, expected] : cases) {
            EXPECT_EQ(converter.phonemize(text), expected) << "\"" << text << "\"";
        }
    }

    testsupport::TemporaryDirectory folder;
};

TEST(LuxTtsClauseTokensTest, CutsWordsDigitRunsAndSingleScalars) {
    // Offsets count scalars, not bytes: the dash takes three bytes but spans 9 to 10. An
    // apostrophe stays inside its word, while "42x" is cut between digit and letter.
    const std::vector<RawToken> expected = {
        {"Don't", 0, 5}, {"42", 6, 8}, {"x", 8, 9}, {"—", 9, 10}, {"é", 10, 11}, {"!", 11, 12},
    };
    EXPECT_EQ(LuxTtsClausePhonemizer::rawTokens("Don't 42x—é!"), expected);
    EXPECT_TRUE(LuxTtsClausePhonemizer::rawTokens(" \n\t").empty());
}

TEST_F(LuxTtsClausePhonemizerTest, CutsClausesAtPunctuation) {
    // Marks followed by a blank end a clause, and a lone dash between blanks reads as a semicolon.
    // Between two letters, "." and "!" are spoken as words, and a comma only parts the words.
    expectPhonemized({
        {"", ""},
        {"  \n ", ""},
        {"cat, dog", "kˈæt, dˈɔːɡ"},
        {"cat. dog", "kˈæt.dˈɔːɡ"},
        {"cat; dog: cat", "kˈæt; dˈɔːɡ: kˈæt"},
        {"cat — dog", "kˈæt; dˈɔːɡ"},
        {"cat… dog", "kˈætdˈɔːɡ"},
        {"cat... dog", "kˈætdˈɔːɡ"},
        {"cat - dog", "kˈæt dˈɔːɡ"},
        {"cat.dog", "kˈæt dˈɑːt dˈɔːɡ"},
        {"cat!dog", "kˈæt ˈɛkskləmˌeɪʃən dˈɔːɡ"},
        {"cat,dog", "kˈæt dˈɔːɡ"},
        {"cat?dog", "kˈætdˈɔːɡ"},
        {"cat @ dog", "kˈæt dˈɔːɡ"},
    });
}

TEST_F(LuxTtsClausePhonemizerTest, ReadsPhrasesWhereTheyAreAccepted) {
    // A quotation mark between the words breaks the phrase, so "of" and "course" are looked up
    // separately and "of" takes its pause form. "at last cat" is read word by word because the
    // phrase does not end the clause.
    expectPhonemized({
        {"of course cat", "əv kˈɔɹs kˈæt"},
        {"of course", "əv kˈɔːɹs"},
        {"Of course", "əv kˈɔːɹs"},
        {"of \"course\"", "ˈʌv‖ kˈɔɹs"},
        {"at last", "ət lˈæst"},
        {"at last cat", "æt lˈæst kˈæt"},
    });
}

TEST_F(LuxTtsClausePhonemizerTest, SteersHomographsByTheWordsBefore) {
    // "very" carries the verb reading on from "to", but "cat" ends it. The past reading set by
    // "had" survives "cat".
    expectPhonemized({
        {"to read", "tˈu ɹˈid"},
        {"to very read", "tˈu vˈɛɹi ɹˈid"},
        {"to cat read", "tˈu kˈæt ɹˈiːd"},
        {"had read", "hˈæd ɹˈɛd"},
        {"had cat read", "hˈæd kˈæt ɹˈɛd"},
        {"read", "ɹˈiːd"},
    });
}

TEST_F(LuxTtsClausePhonemizerTest, MarksPausesAfterTwoWordsAndNotAtTheEnd) {
    // "and" gets a pause before it with three words ahead of it, but not with one, nor when it is
    // the last word.
    expectPhonemized({
        {"cat dog cat and dog", "kˈæt dˈɔɡ kˈæt‖ ˈænd dˈɔːɡ"},
        {"cat and dog", "kˈæt ˈænd dˈɔːɡ"},
        {"cat dog and", "kˈæt dˈɔɡ ˈænd"},
    });
}

TEST_F(LuxTtsClausePhonemizerTest, ReducesWordsUntilAStressFollows) {
    // The word after decides: "of" stays full before the stressed "cat" and is reduced before
    // "the". In "of of the" the second "of" is reduced, so the first is too. Before a vowel the
    // linking ending joins the reduced form: ət and æɾ give əɾ, ə and wəɹ give əɹ.
    expectPhonemized({
        {"of cat", "ˈʌv kˈæt"},
        {"of the", "əv ðə"},
        {"of of the", "əv əv ðə"},
        {"wa of the", "əɹ əv ðə"},
        {"at of the", "əɾ əv ðə"},
        {"the dog", "ðə dˈɔːɡ"},
        {"the of the", "ðə əv ðə"},
    });
}

TEST_F(LuxTtsClausePhonemizerTest, ReadsCompoundsAndCapitals) {
    // A hyphenated word in the lexicon is read whole; otherwise its parts are read and joined
    // without a blank. "NBA" is spelled by letters, with only the last keeping its primary stress,
    // while "NASA" is flagged to be read as a word.
    expectPhonemized({
        {"cat-dog", "kˈætdˈɔːɡ"},
        {"well-known cat", "wˈɛlnˈoʊn kˈæt"},
        {"NBA", "ˌɛnbˌiˈeɪ"},
        {"NASA", "nˈæsə"},
        {"2 cats", "ˌˌˈ kˈæts"},
    });
}

TEST_F(LuxTtsClausePhonemizerTest, ReadsAnyTextWithoutFailing) {
    const LuxTtsG2p converter = g2p();
    std::string large;
    while (large.size() < 1'000'000) {
        large += "cat dog, of course the NASA 1999 cat-dog! ";
    }
    EXPECT_FALSE(converter.phonemize(large).empty());
    // Ill-formed bytes, emoji, combining marks and control characters may be read in any way, as
    // long as the known word beside them still comes out.
    for (const std::string text :
         {"\xFF\xFE cat \xC3", "😀 cat 👍🏽", "cat cafe\u0301 e\u0301", "\x01\x02\x7F cat"}) {
        EXPECT_NE(converter.phonemize(text).find("kˈæt"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace sonavex::tests
