// Vocabulary boosting in the transcriber over a scripted engine: cleaning the dictionary, the
// key that spares equal rebuilds, generations that let only the newest vocabulary's session in,
// one CTC model load shared by every caller, the rebuild of a failed session from
// transcriptions at most every 900 s on the test clock, the safety check on proposed swaps and
// how the accepted ones reach the transcript.

#include "TalvoroKit/Transcriber.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Concurrency/Task.h"
#include "Platform/Errors/Error.h"
#include "Platform/Time/ManualClock.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "TalvoroKitTests/LogWatch.h"
#include "TalvoroKitTests/ScriptedTranscriberEngine.h"
#include "TestSupport/ScopedEnvironmentVariable.h"

namespace talvoro::kit {
namespace {

using namespace std::chrono_literals;
using platform::concurrency::Task;
using platform::time::ManualClock;
using sonavex::AsrModelVersion;
using RescoreOutput = sonavex::VocabularyRescorerRecords::RescoreOutput;
using RescoringResult = sonavex::VocabularyRescorerRecords::RescoringResult;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ScriptedTranscriberEngine;

const std::string category = "transcriber";
// Both words are masked in the log, so every rejection writes the same line. Tests can therefore
// only count rejections and not see which swap was refused.
const std::string rejected = "Rejected vocabulary swap <private> -> <private>";

// The line logged when a session is installed. The number counts terms and not their aliases:
// Zephyrine with two aliases and Kaelo give 2.
std::string boostingOn(int terms) {
    return "Vocabulary boosting on for " + std::to_string(terms) + " term(s)";
}

VocabularyEntry entry(std::string term, std::vector<std::string> aliases = {},
                      bool learned = false) {
    return VocabularyEntry(std::move(term), std::move(aliases), learned);
}

// The recognizer's answer: the text with one token timing per word, 0.2 s each.
sonavex::ASRResult heard(const std::string& text) {
    sonavex::ASRResult result;
    result.text = text;
    std::vector<sonavex::TokenTiming> timings;
    double start = 0;
    std::size_t begin = 0;
    while (begin < text.size()) {
        // find() gives npos after the last space, and min() turns that into the end of the text,
        // so the last word is not lost.
        const auto end = std::min(text.find(' ', begin), text.size());
        // Leading or double spaces give an empty stretch, which gets no token and takes no time. "
        // veltrane said hi \n" has four tokens, the last one holding the line break.
        if (end > begin) {
            timings.push_back({.token = " " + text.substr(begin, end - begin),
                               .tokenId = static_cast<int>(timings.size()),
                               .startTime = start,
                               .endTime = start + 0.2,
                               .confidence = 0.9f});
            start += 0.2;
        }
        begin = end + 1;
    }
    // An empty text gets an empty list here, not an absent one. The two differ for std::optional,
    // and a test below covers both.
    result.tokenTimings = timings;
    return result;
}

// One proposal: the heard words, the term to write and whether the session stands by it. An absent
// replacement models a proposal without a word.
RescoringResult swap(std::string original, std::optional<std::string> replacement,
                     bool shouldReplace = true) {
    return {.originalWord = std::move(original),
            .replacementWord = std::move(replacement),
            .shouldReplace = shouldReplace};
}

// A session's answer. Its own rewritten text is never what the transcript gets.
RescoreOutput proposing(std::vector<RescoringResult> swaps) {
    return RescoreOutput("the session's own text", std::move(swaps));
}

// The texts of a context's terms.
std::vector<std::string> termsOf(const sonavex::CustomVocabularyContext& context) {
    std::vector<std::string> texts;
    for (const auto& term : context.terms) {
        texts.push_back(term.text());
    }
    return texts;
}

std::size_t countOf(const std::vector<std::string>& calls, const std::string& prefix) {
    // Recorded calls start with the method name, followed by arguments, so a prefix counts them
    // for any model or vocabulary. "loadCtcModels" does not count "downloadCtcModels", as the name
    // has to stand at the very start.
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.end(),
                      [&](const std::string& call) { return call.starts_with(prefix); }));
}

// --- The pure parts ---

TEST(TranscriberBoostingTextTest, SquashedKeepsLettersMarksAndNumbersLowerCased) {
    // The result is meant for comparing, so spaces, punctuation and symbols go and case is
    // levelled beyond ASCII. Accents are not recomposed: "e" with a combining accent stays two
    // code points, while the single letter É becomes a single é.
    const std::pair<const char*, const char*> cases[] = {
        {"Zephyrine", "zephyrine"},
        {"the Zephyrine", "thezephyrine"},
        {"Blue-Harbour, 2!", "blueharbour2"},
        {"cafe\xCC\x81 au lait",
         "cafe\xCC\x81"
         "aulait"},                      // the combining accent stays
        {"\xC3\x89LAN", "\xC3\xA9lan"},  // ÉLAN
        {"R2\xE2\x80\x94"
         "D2 \xE2\x82\xAC",
         "r2d2"},  // em dash and euro sign vanish
        {"...", ""},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Transcriber::squashed(text), expected) << text;
    }
}

TEST(TranscriberBoostingTextTest, WordCountCountsRunsOfLettersAndNumbers) {
    // Anything between two runs splits them, so "don't" and "blue-harbour" are two words each,
    // while "R2D2" is one. The combining accent at the end of "café" adds no word. Two Roman
    // numeral characters side by side form one run.
    const std::pair<const char*, std::size_t> cases[] = {
        {"", 0},
        {" ,.- ", 0},
        {"zephyrine", 1},
        {"the zephyrine", 2},
        {"blue-harbour", 2},
        {"blue,  harbour.", 2},
        {"don't", 2},
        {"R2D2", 1},
        {"4 x 4", 3},
        {"cafe\xCC\x81 au lait", 3},
        {"\xE2\x85\xA0\xE2\x85\xA1 world", 2},  // Roman numerals are numbers
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Transcriber::wordCount(text), expected) << text;
    }
}

// Both sides are squashed, and similarity is one minus the edit distance over the longer length.
// The limit is 0.75, or 0.9 when more words were heard than the form has, so that a neighbouring
// word is not swallowed. "the zephyrine" is 3 edits from "zephyrine" over 12 letters, 0.75, and
// fails; "red harbor" is 1 edit from "Redharbour" over 10, exactly 0.9, and passes. Heard words
// that squash to nothing are refused.
TEST(TranscriberBoostingTextTest, ASwapIsSafeOnlyWhenTheHeardWordsResembleTheTermOrAnAlias) {
    struct Case {
        const char* name;
        const char* original;
        const char* term;
        std::vector<VocabularyEntry> vocabulary;
        bool safe;
    };
    // "zefrine" is 3 edits from "zephyrine" over 9 letters, 0.67, and fails on the term alone. The
    // alias "zefrin" is 1 edit away over 7 letters, about 0.86, so the same swap passes once the
    // entry carries it.
    const std::vector<VocabularyEntry> plain = {entry("Zephyrine")};
    const std::vector<VocabularyEntry> withAlias = {entry("Zephyrine", {"zefrin"})};
    const Case cases[] = {
        {"the same word", "zephyrine", "Zephyrine", plain, true},
        {"a heard word swallowed needs 0.9: 0.75 is too little", "the zephyrine", "Zephyrine",
         plain, false},
        {"one word each needs 0.75: 0.67 is too little", "zefrine", "Zephyrine", plain, false},
        {"an alias close enough passes", "zefrine", "Zephyrine", withAlias, true},
        {"the entry is found ignoring case", "zefrine", "ZEPHYRINE", withAlias, true},
        {"only the first entry of a term is asked",
         "zefrine",
         "Zephyrine",
         {entry("zephyrine"), entry("Zephyrine", {"zefrin"})},
         false},
        {"a term outside the vocabulary is its only form", "zephyrin", "Zephyrine", {}, true},
        {"only punctuation heard", "...", "Zephyrine", withAlias, false},
        {"nothing heard", "", "Zephyrine", withAlias, false},
        {"0.75 exactly passes", "abcd", "abce", {}, true},
        {"just under 0.75 fails", "abcdefg", "abcdexy", {}, false},
        {"a form of more words needs 0.75 only", "blueharbor", "Blue Harbour", {}, true},
        {"two heard words into one: 0.9 exactly passes", "red harbor", "Redharbour", {}, true},
        {"two heard words into one: under 0.9 fails", "red harbr", "Redharbour", {}, false},
        {"two words each, one letter apart", "blue harbor", "Blue Harbour", {}, true},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(Transcriber::isSafeReplacement(item.original, item.term, item.vocabulary),
                  item.safe)
            << item.name;
    }
}

// --- A transcriber on the scripted engine ---

class TranscriberBoostingTest : public ::testing::Test {
  protected:
    TranscriberBoostingTest() {
        platform::time::setCurrentClock(clock);
        engine->cached.insert(AsrModelVersion::ultra);
        // Every transcription gets the text last passed to hear(), whatever the samples hold. The
        // lock is there because the engine may be called on another thread while the test changes
        // the text.
        engine->recognize = [this](AsrModelVersion, std::span<const float>) {
            std::lock_guard lock(heardMutex_);
            return heard(heardText_);
        };
    }

    void SetUp() override { load(); }

    // A new transcriber has no model, so a test that replaces the fixture's own one must call this
    // again before it transcribes.
    void load() {
        testing::ProgressLog ignored;
        transcriber->load(SpeechModel::ultra, ignored.callback());
        ASSERT_EQ(ignored.states().back(), TranscriberLoadState::ready());
    }

    // What the recognizer hears from now on.
    void hear(std::string text) {
        std::lock_guard lock(heardMutex_);
        heardText_ = std::move(text);
    }

    // 16000 samples are one second at 16 kHz, enough that nothing is padded. Their value does not
    // matter, because the scripted recognizer ignores it.
    TranscriptionOutput transcribe(std::size_t samples = 16000) {
        return transcriber->transcribe(std::vector<float>(samples, 0.1f));
    }

    // Takes the number of calls counted earlier. The list only grows, so everything from that
    // position on is new.
    std::vector<std::string> callsSince(std::size_t first) const {
        const auto calls = engine->calls();
        return {calls.begin() + static_cast<std::ptrdiff_t>(first), calls.end()};
    }

    // Counts over the whole test, not since the last step. Tests that repeat a step compare with a
    // count taken before it or expect the running total.
    std::size_t logged(const std::string& message) const { return log->count(category, message); }

    // Which session rescored the last part, by its build's number.
    std::optional<int> lastRescoringSession() const {
        // Build numbers start at 0 and include failed builds, so after one failure the session of
        // the retry is number 1. No rescoring so far gives nullopt, which differs from session 0.
        const auto calls = engine->rescoreCalls();
        return calls.empty() ? std::nullopt : std::optional<int>(calls.back().session);
    }

    // Waits, with transcriptions, until a setVocabulary running on another thread has taken
    // the actor and handed its cleaned list to the casing, which is the first thing it does:
    // from then on it waits on the engine. Bounded by that thread's start.
    void waitUntilCasingKnows(const std::string& spoken, const std::string& term) {
        hear(spoken);
        // Uses the steady clock, since the test clock moves only when a test advances it and this
        // limit would never be reached.
        const auto limit = std::chrono::steady_clock::now() + 30s;
        while (transcribe().text != term) {
            // ASSERT leaves only this helper. After a time-out the test is marked as failed, but
            // its remaining lines still run.
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the vocabulary never arrived";
            std::this_thread::yield();
        }
    }

    // Guards heardText_. Both are declared before the transcriber and so outlive it: the engine's
    // recognize function reads them for as long as the transcriber can still ask.
    std::mutex heardMutex_;
    std::string heardText_ = "hello there";
    const std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    testing::ScopedLogWatch log;
    const std::shared_ptr<ScriptedTranscriberEngine> engine =
        std::make_shared<ScriptedTranscriberEngine>();
    // Made on the test clock; dropped by tests that wait for its background rebuilds.
    std::unique_ptr<Transcriber> transcriber = [this] {
        platform::time::setCurrentClock(clock);
        return std::make_unique<Transcriber>(engine);
    }();
};

// Entries are trimmed first, then terms under three characters are dropped, then later terms equal
// to an earlier one apart from case. The order matters: "  ab\t" is five characters long before
// trimming and two after it, so it goes, while " a b " keeps three with its inner space.
TEST_F(TranscriberBoostingTest, CleaningKeepsTheFirstOfEachTermTrimmedWithItsNonEmptyAliases) {
    struct Expected {
        std::string term;
        // A term whose aliases are all blank must end with no list at all, not with an empty one,
        // so the comparison is between optionals.
        std::optional<std::vector<std::string>> aliases;
    };
    struct Case {
        const char* name;
        std::vector<VocabularyEntry> entries;
        std::vector<Expected> expected;
    };
    // Length is counted in characters as a reader sees them. Two accented letters, each written as
    // "e" and a combining accent, are four code points but two characters, and are dropped; three
    // of them are kept. Aliases have no such minimum, so "k" stays, even twice.
    const Case cases[] = {
        {"too short, then the same term in other capitals",
         {entry("OK"), entry("Veltrane"), entry("veltrane")},
         {{"Veltrane", std::nullopt}}},
        {"the first spelling wins",
         {entry("VELTRANE", {"veltran"}), entry("Veltrane", {"other"})},
         {{"VELTRANE", std::vector<std::string>{"veltran"}}}},
        {"terms and aliases trimmed, empty aliases dropped",
         {entry(" Zephyrine\n", {" ", "zefrin "})},
         {{"Zephyrine", std::vector<std::string>{"zefrin"}}}},
        {"aliases keep duplicates and have no minimum",
         {entry("Kaelo", {"k", "\t", "k"})},
         {{"Kaelo", std::vector<std::string>{"k", "k"}}}},
        {"no aliases left is none",
         {entry("Orvane", {"  ", "\n"}), entry("Brisk", {})},
         {{"Orvane", std::nullopt}, {"Brisk", std::nullopt}}},
        {"the length is counted after trimming, in characters",
         {entry("  ab\t"), entry(" a b "),
          entry("e\xCC\x81"
                "e\xCC\x81"),
          entry("e\xCC\x81"
                "e\xCC\x81"
                "e\xCC\x81")},
         {{"a b", std::nullopt},
          {"e\xCC\x81"
           "e\xCC\x81"
           "e\xCC\x81",
           std::nullopt}}},
        {"capitals compared beyond ASCII",
         {entry("\xC3\x89LAN"), entry("\xC3\xA9lan")},
         {{"\xC3\x89LAN", std::nullopt}}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        transcriber->setVocabulary(item.entries);
        ASSERT_TRUE(transcriber->isBoosting());
        // The cleaned list is read from what the engine was given for the newest build.
        const auto built = engine->sessionBuilds().back().vocabulary;
        // Stops before the loop when the sizes differ, as indexing the expected list could then
        // run past its end.
        ASSERT_EQ(built.terms.size(), item.expected.size());
        for (std::size_t index = 0; index < built.terms.size(); ++index) {
            EXPECT_EQ(built.terms[index].text(), item.expected[index].term);
            EXPECT_EQ(built.terms[index].aliases(), item.expected[index].aliases);
        }
    }
}

TEST_F(TranscriberBoostingTest, TheSessionGetsDictationsThresholdsAndRescorerSettings) {
    const testsupport::ScopedEnvironmentVariable exponent("SONVX_CBW_TAPER_EXP", "1.5");
    // The fixture's transcriber was made before the variable was set. A new one is made while it
    // is set, so that the value is there whenever it is read.
    transcriber = std::make_unique<Transcriber>(engine);
    load();
    const auto before = engine->calls().size();

    transcriber->setVocabulary({entry("Zephyrine", {"zefrin", "zephy rin"}), entry("Kaelo")});

    // Exactly three calls in this order: the load needs the directory that the download gives, and
    // the session needs the loaded models.
    EXPECT_THAT(callsSince(before), ElementsAre("downloadCtcModels ctc110m",
                                                "loadCtcModels /scripted/ctc/ctc110m ctc110m",
                                                "makeBoostingSession ctc110m Zephyrine,Kaelo"));
    const auto build = engine->sessionBuilds().back();
    const auto& context = build.vocabulary;
    EXPECT_FLOAT_EQ(context.alpha, 0.5f);
    EXPECT_FLOAT_EQ(context.minCtcScore, -12.0f);
    EXPECT_FLOAT_EQ(context.minSimilarity, 0.52f);
    EXPECT_FLOAT_EQ(context.minCombinedConfidence, 0.54f);
    // The same minimum of three characters that cleaning applies to terms.
    EXPECT_EQ(context.minTermLength, 3);
    ASSERT_EQ(context.terms.size(), 2u);
    EXPECT_EQ(context.terms[0],
              sonavex::CustomVocabularyTerm("Zephyrine", std::nullopt,
                                            std::vector<std::string>{"zefrin", "zephy rin"}))
        << "no weight, token ids or threshold of its own";
    EXPECT_EQ(context.terms[1], sonavex::CustomVocabularyTerm("Kaelo"));
    // The 1.5 is the exponent set in the environment at the start of the test.
    EXPECT_EQ(build.config, sonavex::VocabularyRescorerConfig(true, 3, 5, 1.5f, 0.3f, 0.5f, false));
    EXPECT_EQ(logged(boostingOn(2)), 1u);
}

// The build is stopped half-way inside the engine, so that the state in between can be seen: the
// new casing already works while no session is installed. setVocabulary returns only after the
// build, so it has to run on a task of its own.
TEST_F(TranscriberBoostingTest, TheCasingFollowsTheNewListWhileItsSessionIsStillBuilt) {
    engine->holdSessionBuild("Veltrane");
    Task<void> setting([&] { transcriber->setVocabulary({entry("Veltrane")}); });
    ASSERT_TRUE(engine->waitUntilSessionBuildHeld("Veltrane"));

    hear("meet veltrane");
    const auto output = transcribe();
    EXPECT_EQ(output.text, "meet Veltrane");
    EXPECT_FALSE(transcriber->isBoosting());

    // The build has to be released before value() waits for the task, or the two would wait for
    // each other for ever.
    engine->releaseSessionBuild("Veltrane");
    setting.value();
    EXPECT_TRUE(transcriber->isBoosting());
}

// --- The key ---

TEST_F(TranscriberBoostingTest, AVocabularyEqualAfterCleaningBuildsNoSecondSession) {
    struct Step {
        const char* name;
        std::vector<VocabularyEntry> entries;
        bool builds;
    };
    // In the third step the trimmed " Veltrane" and "veltran\n", the dropped blank alias and the
    // dropped "kaelo" leave the first list again, so nothing is built. In the fifth the same word
    // is a term and no longer an alias: the words alone are equal, so the key has to keep the two
    // roles apart.
    const Step steps[] = {
        {"the first vocabulary", {entry("Veltrane", {"veltran"}), entry("Kaelo")}, true},
        {"the same again", {entry("Veltrane", {"veltran"}), entry("Kaelo")}, false},
        {"equal once cleaned, learned and with new identifiers",
         {entry(" Veltrane", {"veltran\n", " "}, true), entry("Kaelo"), entry("kaelo")},
         false},
        {"another alias", {entry("Veltrane", {"veltran", "feltrane"}), entry("Kaelo")}, true},
        {"an alias moved to the term's text",
         {entry("Veltrane", {"veltran"}), entry("feltrane"), entry("Kaelo")},
         true},
        {"the same terms in another order",
         {entry("Kaelo"), entry("Veltrane", {"veltran"}), entry("feltrane")},
         true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const auto before = engine->sessionBuilds().size();
        transcriber->setVocabulary(step.entries);
        EXPECT_EQ(engine->sessionBuilds().size(), before + (step.builds ? 1 : 0));
        EXPECT_TRUE(transcriber->isBoosting());
    }
    EXPECT_EQ(countOf(engine->calls(), "downloadCtcModels"), 1u) << "the models stay loaded";
}

// An empty list is a valid vocabulary and not a failure: the session goes, nothing is asked of the
// engine and no "unavailable" line is written.
TEST_F(TranscriberBoostingTest, AnEmptyVocabularyRemovesTheSessionQuietlyAndKeepsTheModels) {
    transcriber->setVocabulary({entry("Veltrane")});
    ASSERT_TRUE(transcriber->isBoosting());
    const auto callsBefore = engine->calls().size();
    const auto linesBefore = log->entries().size();

    transcriber->setVocabulary({});
    EXPECT_FALSE(transcriber->isBoosting());
    transcriber->setVocabulary({entry("ok"), entry("  ")});  // empty once cleaned
    EXPECT_FALSE(transcriber->isBoosting());
    EXPECT_THAT(callsSince(callsBefore), IsEmpty());
    EXPECT_EQ(log->entries().size(), linesBefore) << "nothing is logged";

    hear("veltrane");
    EXPECT_EQ(transcribe().text, "veltrane") << "the casing has no terms either";
    EXPECT_TRUE(engine->rescoreCalls().empty());

    // The same term as at the start, yet a second session is built. The empty list has replaced
    // the old key, so this vocabulary counts as new.
    transcriber->setVocabulary({entry("Veltrane")});
    EXPECT_TRUE(transcriber->isBoosting());
    EXPECT_EQ(countOf(engine->calls(), "downloadCtcModels"), 1u)
        << "the CTC models stayed loaded while the vocabulary was empty";
    EXPECT_EQ(engine->sessionBuilds().size(), 2u);
}

// --- Generations ---

TEST_F(TranscriberBoostingTest, OfTwoQuickVocabulariesOnlyTheSecondSessionIsKept) {
    struct Case {
        const char* name;
        bool firstFails;
    };
    for (const Case& item :
         {Case{"the first build succeeds last", false}, Case{"the first build fails last", true}}) {
        SCOPED_TRACE(item.name);
        transcriber = std::make_unique<Transcriber>(engine);
        load();
        engine->sessionFailures.clear();
        if (item.firstFails) {
            engine->sessionFailures["Alpine"] =
                std::make_exception_ptr(std::runtime_error("tokenizer missing"));
        }
        const auto linesBefore = log->entries().size();
        // The number that the held Alpine build will get. Bravura's build comes next, so its
        // session is this number plus one.
        const int firstBuild = static_cast<int>(engine->sessionBuilds().size());

        engine->holdSessionBuild("Alpine");
        Task<void> first([&] { transcriber->setVocabulary({entry("Alpine")}); });
        ASSERT_TRUE(engine->waitUntilSessionBuildHeld("Alpine"));
        // Returns while the first build is still held, which shows that a waiting build does not
        // block newer vocabularies.
        transcriber->setVocabulary({entry("Bravura"), entry("Cobalt")});
        ASSERT_TRUE(transcriber->isBoosting());
        engine->releaseSessionBuild("Alpine");
        // Waits until the overtaken build has been dealt with. Checks made before this point would
        // pass without testing anything.
        first.value();

        EXPECT_TRUE(transcriber->isBoosting());
        hear("bravura");
        transcribe();
        EXPECT_EQ(lastRescoringSession(), firstBuild + 1) << "the session of the second build";
        const auto lines = log->entries();
        ASSERT_EQ(lines.size(), linesBefore + 1) << "the overtaken build says nothing";
        EXPECT_EQ(lines.back().message, boostingOn(2));
    }
}

// The empty list starts no build that could overtake the old one, so it has to count as a newer
// generation by itself. Otherwise the released Alpine session would be installed for a vocabulary
// that is gone.
TEST_F(TranscriberBoostingTest, ANewerEmptyVocabularyDropsTheSessionStillBeingBuilt) {
    engine->holdSessionBuild("Alpine");
    Task<void> building([&] { transcriber->setVocabulary({entry("Alpine")}); });
    ASSERT_TRUE(engine->waitUntilSessionBuildHeld("Alpine"));
    transcriber->setVocabulary({});
    engine->releaseSessionBuild("Alpine");
    building.value();
    EXPECT_FALSE(transcriber->isBoosting());
    EXPECT_EQ(logged(boostingOn(1)), 0u);
}

// Changing the vocabulary does not switch boosting off for the time of the build. The Alpine
// session, number 0, rescores until Bravura's, number 1, takes its place.
TEST_F(TranscriberBoostingTest, ThePreviousSessionServesWhileTheNextIsBuiltAndAFailedOneEndsIt) {
    hear("alpine bravura");
    transcriber->setVocabulary({entry("Alpine")});
    engine->holdSessionBuild("Bravura");
    Task<void> building([&] { transcriber->setVocabulary({entry("Bravura")}); });
    ASSERT_TRUE(engine->waitUntilSessionBuildHeld("Bravura"));
    transcribe();
    EXPECT_EQ(lastRescoringSession(), 0) << "the first session serves meanwhile";
    engine->releaseSessionBuild("Bravura");
    building.value();
    transcribe();
    EXPECT_EQ(lastRescoringSession(), 1);

    // A failed build of the newest vocabulary leaves no session: the old one was for other
    // terms.
    engine->sessionFailures["Cobalt"] = std::make_exception_ptr(
        platform::Error("Tokenizer", 3, {.localizedDescription = "no tokenizer"}));
    transcriber->setVocabulary({entry("Cobalt")});
    EXPECT_FALSE(transcriber->isBoosting());
    // Counted before the next transcription, because that one starts a retry which fails in the
    // same way and may log the line again.
    EXPECT_EQ(logged("Vocabulary boosting unavailable: no tokenizer"), 1u);
    const auto calls = engine->rescoreCalls().size();
    transcribe();
    EXPECT_EQ(engine->rescoreCalls().size(), calls);
}

// --- The CTC models ---

TEST_F(TranscriberBoostingTest, VocabulariesSetTogetherShareOneCtcLoad) {
    engine->holdCtcDownload();
    Task<void> first([&] { transcriber->setVocabulary({entry("Alpine")}); });
    ASSERT_TRUE(engine->waitUntilCtcDownloadHeld());
    Task<void> second([&] { transcriber->setVocabulary({entry("Bravura")}); });
    // Without this wait the second task might start only after the release and find the models
    // already loaded, and the sharing would go untested.
    waitUntilCasingKnows("bravura", "Bravura");

    engine->releaseCtcDownload();
    first.value();
    second.value();

    const auto calls = engine->calls();
    EXPECT_EQ(countOf(calls, "downloadCtcModels"), 1u);
    EXPECT_EQ(countOf(calls, "loadCtcModels"), 1u);
    ASSERT_TRUE(transcriber->isBoosting());
    transcribe();
    ASSERT_TRUE(lastRescoringSession());
    // The session is looked up by its number, since the test does not fix whether the overtaken
    // Alpine vocabulary gets as far as a build. What counts is that the one in use holds Bravura.
    EXPECT_EQ(
        termsOf(
            engine->sessionBuilds()[static_cast<std::size_t>(*lastRescoringSession())].vocabulary),
        std::vector<std::string>{"Bravura"});
    EXPECT_EQ(logged(boostingOn(1)), 1u);
}

// One failure reaches both waiting callers, but a failed load must not be kept, or every later
// vocabulary would get the same old error.
TEST_F(TranscriberBoostingTest, AFailedCtcLoadIsSharedLoggedAndTriedAfreshNextTime) {
    struct Case {
        const char* name;
        // A pointer to the engine's member, so that the same steps can set and clear either
        // failure.
        std::exception_ptr ScriptedTranscriberEngine::*failure;
        std::exception_ptr error;
        std::string description;
    };
    const Case cases[] = {
        {"the download fails", &ScriptedTranscriberEngine::ctcDownloadFailure,
         std::make_exception_ptr(sonavex::DownloadError::modelNotFound("vocab.json")),
         platform::Error::from(
             std::make_exception_ptr(sonavex::DownloadError::modelNotFound("vocab.json")))
             .localizedDescription()},
        {"the load fails", &ScriptedTranscriberEngine::ctcLoadFailure,
         std::make_exception_ptr(std::runtime_error("the encoder would not load")),
         "the encoder would not load"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        transcriber = std::make_unique<Transcriber>(engine);
        load();
        const auto before = engine->calls().size();
        (*engine).*item.failure = item.error;

        // Two callers wait on the one load that fails.
        engine->holdCtcDownload();
        Task<void> first([&] { transcriber->setVocabulary({entry("Alpine")}); });
        ASSERT_TRUE(engine->waitUntilCtcDownloadHeld());
        Task<void> second([&] { transcriber->setVocabulary({entry("Bravura")}); });
        waitUntilCasingKnows("bravura", "Bravura");
        engine->releaseCtcDownload();
        first.value();
        second.value();

        EXPECT_FALSE(transcriber->isBoosting());
        EXPECT_EQ(countOf(callsSince(before), "downloadCtcModels"), 1u);
        // The total over the whole test can be 1 in both rounds because the two descriptions
        // differ.
        EXPECT_EQ(logged("Vocabulary boosting unavailable: " + item.description), 1u)
            << "only the current vocabulary's build reports";

        // The same vocabulary again, with the fault gone: a fresh load.
        (*engine).*item.failure = nullptr;
        // Equal to the current vocabulary, but the key spares a rebuild only when there is
        // something to keep. After a failure the same list is tried again.
        transcriber->setVocabulary({entry("Bravura")});
        EXPECT_TRUE(transcriber->isBoosting());
        // The failed attempt and the fresh one. When only the load failed, the second try still
        // begins with the download.
        EXPECT_EQ(countOf(callsSince(before), "downloadCtcModels"), 2u);
        // One build altogether, as the failed load never got as far as a session.
        EXPECT_EQ(countOf(callsSince(before), "makeBoostingSession"), 1u);
    }
}

// --- Rebuilding a failed session ---

TEST_F(TranscriberBoostingTest, AFailedBuildIsRetriedFromTranscriptionsAtMostEvery900Seconds) {
    const std::string unavailable = "Vocabulary boosting unavailable: tokenizer missing";
    engine->sessionFailures["Veltrane"] =
        std::make_exception_ptr(std::runtime_error("tokenizer missing"));
    transcriber->setVocabulary({entry("Veltrane")});
    ASSERT_EQ(logged(unavailable), 1u);

    struct Step {
        ManualClock::Duration wait;
        bool retries;
    };
    // The retries fall at 0 s, 1800 s and 2700.001 s. At 900 s the gap is exactly 900 s and too
    // short; at 1800 s it has grown to 1800 s, as the refused attempt did not restart the count;
    // at 2700 s it is again exactly 900 s, and one millisecond more is enough.
    const Step steps[] = {
        {0s, true},  // the first retry comes with the first transcription after the failure
        {0s, false},  {900s, false},  // 900 s exactly is not more than 900 s
        {900s, true}, {900s, false}, {1ms, true},
    };
    // Starts at 1 for the build that setVocabulary made itself. Three retries bring it to 4.
    std::size_t builds = 1;
    for (const auto& step : steps) {
        clock->advance(step.wait);
        transcribe();
        if (step.retries) {
            ++builds;
            // Waits until the retry has failed. If it were still under way, the next step would be
            // refused for that reason and not because of the time.
            ASSERT_TRUE(log->waitFor(category, unavailable, builds));
        }
    }

    transcriber.reset();  // waits for every rebuild
    // A retry that should not have happened might show only after its step, so the final count is
    // taken when all background work has ended.
    EXPECT_EQ(engine->sessionBuilds().size(), builds);
    EXPECT_EQ(logged(unavailable), builds);
}

TEST_F(TranscriberBoostingTest, ARetryThatSucceedsInstallsTheSessionAndEndsTheRetries) {
    engine->sessionFailures["Veltrane"] =
        std::make_exception_ptr(std::runtime_error("tokenizer missing"));
    transcriber->setVocabulary({entry("Veltrane")});
    // The fault goes before the first transcription, so the retry started by that one succeeds.
    engine->sessionFailures.clear();

    hear("veltrane");
    // Starts the rebuild in the background; the session it makes rescores from the next
    // transcription on.
    transcribe();
    ASSERT_TRUE(log->waitFor(category, boostingOn(1), 1));
    EXPECT_TRUE(transcriber->isBoosting());
    transcribe();
    // Number 1, because the failed build took number 0.
    EXPECT_EQ(lastRescoringSession(), 1) << "the rebuilt session rescores";

    // Far beyond 900 s, so a retry would be due if the installed session did not rule it out.
    clock->advance(3600s);
    transcribe();
    transcriber.reset();
    EXPECT_EQ(engine->sessionBuilds().size(), 2u) << "no retry once a session is installed";
}

TEST_F(TranscriberBoostingTest, NoRetryWhileABuildIsUnderWayOrWithoutAVocabulary) {
    const std::string unavailable = "Vocabulary boosting unavailable: tokenizer missing";
    transcribe();
    clock->advance(901s);
    transcribe();
    EXPECT_TRUE(engine->sessionBuilds().empty()) << "nothing to retry without a vocabulary";

    engine->sessionFailures["Veltrane"] =
        std::make_exception_ptr(std::runtime_error("tokenizer missing"));
    transcriber->setVocabulary({entry("Veltrane")});
    // Set only after the direct build has failed, so it is the retry that gets held.
    engine->holdSessionBuild("Veltrane");
    transcribe();
    ASSERT_TRUE(engine->waitUntilSessionBuildHeld("Veltrane"));
    // Takes the time limit out of the way: 901 s would allow another retry, so only the build
    // still under way can prevent it.
    clock->advance(901s);
    transcribe();  // the retry is still building
    engine->releaseSessionBuild("Veltrane");
    ASSERT_TRUE(log->waitFor(category, unavailable, 2));

    transcriber.reset();
    // The direct build and one retry. The transcription made during the retry added none.
    EXPECT_EQ(engine->sessionBuilds().size(), 2u);
}

TEST_F(TranscriberBoostingTest, TheWarmUpRunsAlsoRetryAFailedBuild) {
    const std::string unavailable = "Vocabulary boosting unavailable: tokenizer missing";
    engine->sessionFailures["Veltrane"] =
        std::make_exception_ptr(std::runtime_error("tokenizer missing"));
    transcriber->setVocabulary({entry("Veltrane")});
    // Loading has just warmed the model up, and a prewarm within 3 s of the last one does nothing.
    // Four seconds are enough for it to run.
    clock->advance(4s);
    transcriber->prewarm();
    ASSERT_TRUE(log->waitFor(category, unavailable, 2));

    // A newly loaded model's warm-up, too.
    clock->advance(901s);
    // Cached, so that loading it needs no download. The 901 s before it make the next retry due.
    engine->cached.insert(AsrModelVersion::v2);
    testing::ProgressLog ignored;
    transcriber->load(SpeechModel::v2, ignored.callback());
    ASSERT_TRUE(log->waitFor(category, unavailable, 3));
    transcriber.reset();
    EXPECT_EQ(engine->sessionBuilds().size(), 3u);
}

// --- Applying the proposals ---

TEST_F(TranscriberBoostingTest, OnlySafeSwapsThatCanBeFoundReachTheTranscript) {
    struct Case {
        const char* name;
        std::vector<VocabularyEntry> vocabulary;
        std::string heard;
        std::optional<RescoreOutput> answer;
        std::string text;
        std::vector<std::string> boosted;
        std::size_t rejections;
    };
    // The alias lets "zefrine" pass the safety check. The casing does not write a term for its
    // alias, so where no swap is made "zefrine" stays in the text.
    const std::vector<VocabularyEntry> zephyrine = {entry("Zephyrine", {"zefrin"})};
    // In "zefrin met zefrin" the first swap changes the first word, "zefrine" is then not found
    // and refused, and the third swap finds the remaining "zefrin". In "Ab$0c" the $0 must not be
    // read as a reference to the match, which would give "Abab0cc". A match across a comma takes
    // the comma with it, so "blue, harbor" becomes "Blue Harbour".
    const Case cases[] = {
        {"a near miss through the alias",
         zephyrine,
         "call zefrine now",
         proposing({swap("zefrine", "Zephyrine")}),
         "call Zephyrine now",
         {"Zephyrine"},
         0},
        {"heard words too unlike the term",
         {entry("Zephyrine")},
         "the zephyrine is here",
         proposing({swap("the zephyrine", "Zephyrine")}),
         "the Zephyrine is here",  // the casing still writes the term
         {},
         1},
        {"a proposal the session does not stand by",
         zephyrine,
         "call zefrine now",
         proposing({swap("zefrine", "Zephyrine", false)}),
         "call zefrine now",
         {},
         0},
        {"no replacement word",
         zephyrine,
         "call zefrine now",
         proposing({swap("zefrine", std::nullopt)}),
         "call zefrine now",
         {},
         1},
        {"heard words the text does not hold",
         zephyrine,
         "call zefrine now",
         proposing({swap("zefrinn", "Zephyrine")}),
         "call zefrine now",
         {},
         1},
        {"only punctuation heard",
         zephyrine,
         "call zefrine now",
         proposing({swap("...", "Zephyrine")}),
         "call zefrine now",
         {},
         1},
        {"the first place in the whole text, ignoring case",
         zephyrine,
         "so Zefrin and zefrin",
         proposing({swap("zefrin", "Zephyrine")}),
         "so Zephyrine and zefrin",
         {"Zephyrine"},
         0},
        {"in order, each on the text so far",
         zephyrine,
         "zefrin met zefrin",
         proposing({swap("zefrin", "Zephyrine"), swap("zefrine", "Zephyrine"),
                    swap("zefrin", "Zephyrine")}),
         "Zephyrine met Zephyrine",
         {"Zephyrine", "Zephyrine"},
         1},
        {"heard words across a comma",
         {entry("Blue Harbour")},
         "the blue, harbor bay",
         proposing({swap("blue harbor", "Blue Harbour")}),
         "the Blue Harbour bay",
         {"Blue Harbour"},
         0},
        {"the term written literally",
         {entry("Ab$0c")},
         "say ab0c now",
         proposing({swap("ab0c", "Ab$0c")}),
         "say Ab$0c now",
         {"Ab$0c"},
         0},
        {"nothing proposed",
         zephyrine,
         "call zefrine now",
         proposing({}),
         "call zefrine now",
         {},
         0},
        {"no answer", zephyrine, "call zefrine now", std::nullopt, "call zefrine now", {}, 0},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Neighbouring cases often have equal vocabularies and then keep their session. Only the
        // answer given by the engine changes from case to case.
        transcriber->setVocabulary(item.vocabulary);
        ASSERT_TRUE(transcriber->isBoosting());
        engine->rescore = [answer = item.answer](const testing::RescoreCall&) { return answer; };
        hear(item.heard);
        const auto rejectionsBefore = logged(rejected);

        const auto output = transcribe();

        // The raw text stays as it was heard, before swaps and casing.
        EXPECT_EQ(output.rawText, item.heard);
        EXPECT_EQ(output.text, item.text);
        EXPECT_EQ(output.boostedTerms, item.boosted);
        EXPECT_EQ(logged(rejected) - rejectionsBefore, item.rejections);
    }
}

// The text reaches the session trimmed, but the token timings arrive as the recognizer gave them.
// Audio under one second is filled up with zeros: of 12000 samples the last real one is at 11999,
// and the silence runs from 12000 to 15999. 20000 samples stay as they are.
TEST_F(TranscriberBoostingTest, TheSessionIsAskedOnlyWithTextAndTimingsAndGetsThePaddedSamples) {
    transcriber->setVocabulary({entry("Veltrane")});

    hear("  veltrane said hi \n");
    transcribe(12000);
    ASSERT_EQ(engine->rescoreCalls().size(), 1u);
    const auto call = engine->rescoreCalls().back();
    EXPECT_EQ(call.text, "veltrane said hi") << "the trimmed text";
    EXPECT_EQ(call.tokenTimings, heard("  veltrane said hi \n").tokenTimings.value());
    ASSERT_EQ(call.samples.size(), 16000u);
    EXPECT_FLOAT_EQ(call.samples[11999], 0.1f);
    EXPECT_FLOAT_EQ(call.samples[12000], 0.0f);
    transcribe(20000);
    EXPECT_EQ(engine->rescoreCalls().back().samples.size(), 20000u);

    // From here on the count must not grow: a blank text, absent timings and an empty list of
    // timings each leave the session nothing to work with.
    const auto asked = engine->rescoreCalls().size();
    hear(" \n");
    EXPECT_EQ(transcribe().text, "");
    engine->recognize = [](AsrModelVersion, std::span<const float>) {
        sonavex::ASRResult result;
        result.text = "veltrane";
        return result;  // no token timings
    };
    // The casing needs neither timings nor a session, so the term still gets its capital.
    EXPECT_EQ(transcribe().text, "Veltrane");
    engine->recognize = [](AsrModelVersion, std::span<const float>) {
        sonavex::ASRResult result;
        result.text = "veltrane";
        result.tokenTimings = std::vector<sonavex::TokenTiming>{};
        return result;
    };
    transcribe();
    EXPECT_EQ(engine->rescoreCalls().size(), asked);
}

// An error while rescoring is caught, and the recognized text goes on without swaps. The casing
// still runs, so "veltrane" becomes "Veltrane" while no term counts as boosted.
TEST_F(TranscriberBoostingTest, ASessionThatThrowsCostsNoTranscript) {
    transcriber->setVocabulary({entry("Veltrane")});
    engine->rescore = [](const testing::RescoreCall&) -> std::optional<RescoreOutput> {
        throw std::runtime_error("spotting failed");
    };
    hear("veltrane said hi");
    const auto output = transcribe();
    EXPECT_EQ(output.text, "Veltrane said hi");
    EXPECT_THAT(output.boostedTerms, IsEmpty());
}

TEST_F(TranscriberBoostingTest, PrewarmingAlsoWarmsTheSessionOnTheSilentSecond) {
    // Without a vocabulary there is no session to warm, so the prewarm must not ask for any
    // rescoring.
    transcriber->prewarm();
    EXPECT_TRUE(engine->rescoreCalls().empty());
    transcriber->setVocabulary({entry("Veltrane")});

    // Moves past the 3 s in which a second prewarm would do nothing.
    clock->advance(4s);
    hear("");  // silence transcribes to nothing, so only the warm-up asks the session
    transcriber->prewarm();
    ASSERT_EQ(engine->rescoreCalls().size(), 1u);
    const auto call = engine->rescoreCalls().back();
    // Silence gives no words, and a session is asked only with text and timings, so the warm-up
    // supplies a made-up word with one timing.
    EXPECT_EQ(call.text, "a");
    EXPECT_THAT(
        call.tokenTimings,
        ElementsAre(sonavex::TokenTiming{
            .token = "a", .tokenId = 0, .startTime = 0.0, .endTime = 0.2, .confidence = 1.0f}));
    // One second of silence at 16 kHz.
    EXPECT_EQ(call.samples, std::vector<float>(16000, 0.0f));

    transcriber->prewarm();  // within 3 s: nothing at all
    EXPECT_EQ(engine->rescoreCalls().size(), 1u);
}

}  // namespace
}  // namespace talvoro::kit
