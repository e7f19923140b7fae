// The French phonemizer around a fallback that records the words it is asked, and the French
// road end to end over the multilingual model's stand-ins.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/System/StandardFolders.h"
#include "Sonavex/TTS/FrontEnd/French/FrenchG2P.h"
#include "Sonavex/TTS/FrontEnd/French/FrenchPhonology.h"
#include "Sonavex/TTS/G2P/MultilingualG2PModel.h"
#include "SonavexTestSupport/ScriptedG2PModels.h"
#include "TestSupport/PredictionGate.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::FrenchG2P;
using sonavex::RovizeRudLexicon;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Holds four words only. "six" and "fils" are left out on purpose, since their readings come from
// the rules' own citation forms. The folder object ends with this function, so the lexicon must
// not need the file after it is built.
RovizeRudLexicon smallLexicon() {
    const testsupport::TemporaryDirectory folder;
    return RovizeRudLexicon(folder.write("fr_lexicon_cache.json", R"({
        "lower": {"les": ["le"], "amis": ["ami"], "en": ["ɑ̃"], "bonjour": ["bɔ̃ʒˈuʁ"]}
    })"));
}

// Answers the word's first letter and "o" unless told otherwise, and records every word.
struct RecordingFallback {
    // Here nothing means std::nullopt, the answer for a word the fallback can't read, which is a
    // different value from an empty string.
    enum class Answer { reading, nothing };
    Answer answer = Answer::reading;
    // A string never equals an empty optional, so the comparison below throws for no word until a
    // test sets this.
    std::optional<std::string> throwsOn;
    // Null in the tests that need no waiting. When set, every call passes through it after its
    // word is recorded, which lets a test hold calls inside the fallback.
    std::shared_ptr<testsupport::PredictionGate> gate;
    // Guards words alone. The other fields are read without it, so a test sets them before it
    // starts calls on other threads.
    std::mutex mutex;
    std::vector<std::string> words;

    // The returned function holds a pointer to this object, so the object must outlive it. In
    // return, settings a test changes after the phonemizer is built take effect on the next call.
    FrenchG2P::Fallback function() {
        return [this](const std::string& word) -> std::optional<std::string> {
            {
                // The word is recorded before the gate and before the throw, so a call that waits
                // or fails still counts as asked. The lock ends with this block; held across the
                // gate, it would keep a second call from ever arriving there.
                const std::lock_guard lock(mutex);
                words.push_back(word);
            }
            if (gate) {
                gate->pass();
            }
            if (word == throwsOn) {
                throw std::runtime_error("model exploded on " + word);
            }
            if (answer == Answer::nothing) {
                return std::nullopt;
            }
            // Takes one byte, not one letter: "zorglub" gives "zo", but a word that starts with an
            // accented letter would be cut inside its UTF-8 sequence.
            return word.substr(0, 1) + "o";
        };
    }

    // Returns a copy made under the lock, so the matchers never read the list while a call appends
    // to it.
    std::vector<std::string> asked() {
        const std::lock_guard lock(mutex);
        return words;
    }
};

class FrenchG2PTest : public ::testing::Test {
  protected:
    // Declared before g2p because members are built in order and destroyed in reverse: the
    // phonemizer keeps a function that points into this object.
    RecordingFallback fallback;
    FrenchG2P g2p{smallLexicon(), fallback.function()};
};

// Runs the rules directly over the same lexicon as a reference. "six" and "fils" are no lexicon
// entries, yet they must not be asked for either, because the rules' lookup has citation readings
// for them.
TEST_F(FrenchG2PTest, KnownWordsNeverReachTheFallback) {
    const auto lexicon = smallLexicon();
    const std::string text = "Bonjour les amis, six fils!";
    const std::string expected = sonavex::FrenchPhonology::phonemize(
        text, [&](const std::string& word) { return lexicon.lookup(word).has_value(); },
        [&](const std::string& word) { return sonavex::FrenchPhonology::lookup(word, lexicon); });

    EXPECT_EQ(g2p.phonemize(text), expected);
    // Pins the reference itself, so a change in the rules can't move both sides of the comparison
    // above unnoticed.
    EXPECT_EQ(expected, "bɔ̃ʒˈuʁ lez amˈi, sˈis fˈis!");
    EXPECT_THAT(fallback.asked(), IsEmpty());
    EXPECT_EQ(g2p.phonemize(""), "");
    EXPECT_THAT(fallback.asked(), IsEmpty());
}

// The front end reads its own numbers: the text its rules read holds them as words, and reading
// that text again changes nothing.
TEST_F(FrenchG2PTest, TheRulesReadTheNumbersAsWordsOnce) {
    // Each pair is a text and its reading with numbers as words. In "21 filles à 9h00" the number
    // agrees with the feminine noun, giving "vingt et une", and the zero minutes go unspoken.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"les 21 amis", "les vingt et un amis"},
        {"21 filles à 9h00", "vingt et une filles à neuf heures"},
        {"sans chiffres", "sans chiffres"},
        // A Roman numeral glued to a digit is read on the first reading, as on a second.
        {"Louis XIV9", "Louis quatorze neuf"},
        {"Louis XIVe9 et la Ve République", "Louis quatorze neuf et la cinquième République"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(FrenchG2P::textForPhonemizer(text), expected) << text;
        // Feeds the result back in: a text whose numbers are already words must come out
        // unchanged.
        EXPECT_EQ(FrenchG2P::textForPhonemizer(expected), expected) << text;
        EXPECT_EQ(g2p.phonemize(text), g2p.phonemize(expected)) << text;
    }
}

// Both spellings lead to one question in lower case. The answer "zo" gets its stress before the
// vowel, and it is kept across calls, so the second text asks nothing new.
TEST_F(FrenchG2PTest, AnUnknownWordIsAskedOnceAndRemembered) {
    EXPECT_EQ(g2p.phonemize("Zorglub zorglub"), "zˈo zˈo");
    EXPECT_EQ(g2p.phonemize("les zorglub"), "le zˈo");
    EXPECT_THAT(fallback.asked(), ElementsAre("zorglub"));
}

// The compound is read piece by piece: "arc" answers "ao" and becomes "aˈo", "en" comes from the
// lexicon without stress, and "ciel" answers "co". Neither the whole compound nor its known piece
// reaches the fallback.
TEST_F(FrenchG2PTest, OnlyLetterOnlyPiecesOfACompoundAreAsked) {
    EXPECT_EQ(g2p.phonemize("arc-en-ciel"), "aˈoɑ̃cˈo");
    EXPECT_THAT(fallback.asked(), ElementsAre("arc", "ciel"));
}

// The lack of a reading is remembered like a reading, so the second call doesn't ask again. The
// silent word leaves no space behind in "amˈi".
TEST_F(FrenchG2PTest, AWordWithoutReadingStaysSilentWithoutBeingAskedAgain) {
    fallback.answer = RecordingFallback::Answer::nothing;
    EXPECT_EQ(g2p.phonemize("zorglub amis"), "amˈi");
    EXPECT_EQ(g2p.phonemize("zorglub"), "");
    EXPECT_THAT(fallback.asked(), ElementsAre("zorglub"));
}

// An answer received before the error stays known, while the failed word is not stored. The second
// call therefore asks for "beta" again but not for "alpha", which gives the order alpha, beta,
// beta.
TEST_F(FrenchG2PTest, AFallbackErrorEndsTheCallAndKeepsEarlierReadings) {
    fallback.throwsOn = "beta";
    EXPECT_THROW(
        {
            try {
                g2p.phonemize("alpha beta");
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "model exploded on beta");
                // Thrown again so that EXPECT_THROW can check the type after the message was
                // checked here.
                throw;
            }
        },
        std::runtime_error);
    fallback.throwsOn.reset();
    EXPECT_EQ(g2p.phonemize("alpha beta"), "aˈo bˈo");
    EXPECT_THAT(fallback.asked(), ElementsAre("alpha", "beta", "beta"));
}

TEST_F(FrenchG2PTest, TheActorIsFreeWhileTheFallbackWaits) {
    fallback.gate = std::make_shared<testsupport::PredictionGate>();
    auto first = std::async(std::launch::async, [&] { return g2p.phonemize("zorglub"); });
    // Makes sure the first call is already inside the fallback before the second starts; otherwise
    // the second could find the word answered and never ask.
    ASSERT_TRUE(fallback.gate->waitForArrivals(1));

    // A second call runs meanwhile; it asks for the same word, since the answer is not in yet.
    auto second = std::async(std::launch::async, [&] { return g2p.phonemize("les zorglub"); });
    ASSERT_TRUE(fallback.gate->waitForArrivals(2));
    // Both words are in the lexicon, so this call doesn't reach the closed gate. It can only
    // return if the two waiting calls hold nothing that phonemize needs.
    EXPECT_EQ(g2p.phonemize("les amis"), "lez amˈi");

    fallback.gate->open();
    EXPECT_EQ(first.get(), "zˈo");
    EXPECT_EQ(second.get(), "le zˈo");
    EXPECT_THAT(fallback.asked(), ElementsAre("zorglub", "zorglub"));
}

TEST_F(FrenchG2PTest, OddFallbackReadingsGoThroughTheMapping) {
    // An empty reading, a very long one, one of bare marks and one with stress marks only: the
    // check is just that none of them throws.
    for (const std::string& reading :
         {std::string(), std::string(1000, 'a'), std::string("gɥʼ‿ˈˌ"), std::string("ˈˈ")}) {
        FrenchG2P odd(RovizeRudLexicon::empty(),
                      [&](const std::string&) -> std::optional<std::string> { return reading; });
        EXPECT_NO_THROW(odd.phonemize("les zorglub, amis")) << reading;
    }
    FrenchG2P odd(RovizeRudLexicon::empty(),
                  [](const std::string&) -> std::optional<std::string> { return "gɥʼ‿"; });
    // The mapping turns g into U+0261 and ɥ into y and drops the h aspiré mark and the undertie;
    // the stress then goes before the y.
    EXPECT_EQ(odd.phonemize("zorglub"), "\u0261ˈy");
}

// Missing words are asked for while the rules read the text, once; the output must be what the
// rules give when every answer is known from the start, also where an answer changes the words
// around it (no liaison before an h aspiré).
TEST(FrenchG2POnePassTest, ReadsAsTheRulesWithEveryAnswerKnownBeforehand) {
    // The answers differ in what they set off: "hutte" carries the h aspiré mark, "oiseaux" begins
    // with a sound that takes liaison, "petit" depends on its spelling for a schwa, and "rien" is
    // answered with an empty string.
    const std::map<std::string, std::string> answers = {
        {"zorglub", "zɔʁɡlyb"}, {"hutte", "ʼyt"}, {"oiseaux", "wazo"}, {"arc", "aʁk"},
        {"ciel", "sjɛl"},       {"petit", "pti"}, {"rien", ""},
    };
    const auto answerFor = [&](const std::string& word) -> std::optional<std::string> {
        const auto found = answers.find(word);
        return found == answers.end() ? std::nullopt : std::optional(found->second);
    };
    const auto lexicon = smallLexicon();
    FrenchG2P g2p(smallLexicon(), answerFor);
    for (const std::string text :
         {"Les hutte, les amis, les zorglub.", "les amis arc-en-ciel petit", "l'oiseaux zorglub's",
          "C'est zorglub-ami, les zorglub!", "", "SNCF hutte rien", "les oiseaux les hutte xyz",
          "Bonjour  les   amis", "en hutte en amis"}) {
        // The reference has every answer at hand inside its lookup, so it reads the text in one go
        // without any asking.
        const std::string expected = sonavex::FrenchPhonology::phonemize(
            text, [&](const std::string& word) { return lexicon.lookup(word).has_value(); },
            [&](const std::string& word) -> std::optional<sonavex::FrenchPhonology::Pronunciation> {
                if (auto found = sonavex::FrenchPhonology::lookup(word, lexicon)) {
                    return found;
                }
                const auto answer = answerFor(word);
                // An empty answer counts as no reading, the same as a missing one, so "rien" must
                // stay as silent as "xyz".
                if (!answer || answer->empty()) {
                    return std::nullopt;
                }
                return sonavex::FrenchPhonology::Pronunciation::ipa(*answer);
            });
        EXPECT_EQ(g2p.phonemize(text), expected) << text;
    }
    // The mark in "ʼyt" blocks the liaison and is not spoken, whereas "wazo" below takes the z
    // because its w counts as a vowel sound.
    EXPECT_EQ(g2p.phonemize("les hutte"), "le ˈyt");
    EXPECT_EQ(g2p.phonemize("les oiseaux"), "lez wazˈo");
}

// The fallback the synthesizer gives: the multilingual model's French pieces, joined.
std::optional<std::string> multilingualFallback(const std::string& word) {
    const auto pieces = sonavex::MultilingualG2PModel::shared().phonemize(
        word, sonavex::MultilingualG2PLanguage::french);
    // Passes the lack of a reading on as it is, rather than turning it into an empty string.
    if (!pieces) {
        return std::nullopt;
    }
    std::string joined;
    for (const auto& piece : *pieces) {
        joined += piece;
    }
    return joined;
}

TEST(FrenchG2PEndToEndTest, ReadsUnknownWordsThroughTheMultilingualModel) {
    const testsupport::TemporaryDirectory root;
    const platform::system::ScopedStandardFoldersOverride folders{root.path()};
    const testsupport::ScopedEnvironmentVariable noCI{"CI", std::nullopt};
    // Asked for only after the override above is in place, so that the path follows the test's
    // folders and not the user's real home.
    const auto kokoro =
        platform::system::homeDirectory() / ".cache" / "sonavex" / "Models" / "kokoro";
    std::filesystem::create_directories(kokoro);
    auto options = testsupport::g2p::multilingualOptions();
    // Only the exact prompt for "haricots" gets its own answer; every other input is answered with
    // the reading of "zorglub".
    options.script = [](const std::vector<std::int32_t>& ids) {
        using testsupport::g2p::byteIds;
        return ids == byteIds("<fra>: haricots") ? byteIds("ʼaʁiko") : byteIds("zɔʁglyb");
    };
    const auto log = options.log;
    // The models have to be on disk before the first unknown word makes the fallback use the
    // shared model.
    testsupport::g2p::writeMultilingualG2PModels(kokoro, options);

    FrenchG2P g2p(smallLexicon(), multilingualFallback);
    // The mark the model gives for "haricots" keeps "Les" without its z, while the lexicon word
    // "amis" takes it. The plain g of the model comes out as U+0261.
    EXPECT_EQ(g2p.phonemize("Les haricots, zorglub zorglub les amis."),
              "le aʁikˈo, zɔʁ\u0261lˈyb zɔʁ\u0261lˈyb lez amˈi.");
    EXPECT_EQ(g2p.phonemize("zorglub"), "zɔʁ\u0261lˈyb");
    // The model sees each unknown word once, with its language prefix, although "zorglub" is read
    // three times over two calls.
    EXPECT_THAT(log->encoderInputs(), ElementsAre(testsupport::g2p::byteIds("<fra>: haricots"),
                                                  testsupport::g2p::byteIds("<fra>: zorglub")));
}

}  // namespace
