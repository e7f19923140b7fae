// Where spotted vocabulary terms land in a transcript: replacement of the most similar run,
// terms already right, insertion where a term was heard, and the order of candidates.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Sonavex/ASR/Canary/BoosterWordPlacement.h"

using namespace sonavex;

namespace {

// The defaults suit cases about replacement: a score of 5 clears the insertion floor of 1 used
// below, and time 0 would put an inserted term at the very start.
BoosterCandidate heard(const std::string& text, float score = 5, double startTime = 0) {
    return {CustomVocabularyTerm(text), score, startTime};
}

}  // namespace

TEST(BoosterWordPlacementTest, TermsReplaceRunsOrAreInsertedWhereHeard) {
    // With insertion off, the floor of 0 in the last place has no effect; a term either replaces a
    // similar run or is dropped.
    const BoosterThresholds replaceOnly{0.5f, 0.97f, false, 0};
    // The same similarity limits, but a term without a similar run may be inserted if its score
    // reaches 1.
    const BoosterThresholds inserting{0.5f, 0.97f, true, 1.0f};
    struct Case {
        const char* name;
        std::string transcript;
        std::vector<BoosterCandidate> candidates;
        double seconds;
        BoosterThresholds thresholds;
        std::string text;
        std::vector<std::string> applied;
    };
    // Insertion scales the time to a word index: 5 s of 10 s over five words is 2.5, rounded to 3,
    // so "Zed" follows "three". A time of 99 s is held to the end of the text. In the last case
    // "New Yorkers" goes before "Newark" despite its score of 1 against 9, because length decides;
    // once it has replaced "new york", no run is left that reaches the 0.6 "Newark" needs. The
    // first case also shows that doubled spaces collapse when a replacement rebuilds the text.
    const std::vector<Case> cases = {
        {"the most similar run is replaced",
         "i  met john smyth today",
         {heard("John Smith")},
         10,
         replaceOnly,
         "i met John Smith today",
         {"John Smith"}},
        {"punctuation does not count",
         "ask kubernetis, please",
         {heard("Kubernetes")},
         10,
         replaceOnly,
         "ask Kubernetes please",
         {"Kubernetes"}},
        {"a term already there, also inside a word",
         "my kubernetesish cluster",
         {heard("Kubernetes")},
         10,
         inserting,
         "my kubernetesish cluster",
         {}},
        {"a run that is right already changes nothing, nor is the term inserted",
         "call sarah-lynn now",
         {heard("Sarahlynn")},
         10,
         inserting,
         "call sarah-lynn now",
         {}},
        {"too unlike: inserted at its share of the audio, halves away from zero",
         "one two three four five",
         {heard("Zed", 5, 5.0)},
         10,
         inserting,
         "one two three Zed four five",
         {"Zed"}},
        {"heard at the start",
         "one two",
         {heard("Zed", 5, 0.0)},
         10,
         inserting,
         "Zed one two",
         {"Zed"}},
        {"heard past the end",
         "one two",
         {heard("Zed", 5, 99.0)},
         10,
         inserting,
         "one two Zed",
         {"Zed"}},
        {"a time that is no number counts as the start",
         "one two",
         {heard("Zed", 5, std::numeric_limits<double>::quiet_NaN())},
         10,
         inserting,
         "Zed one two",
         {"Zed"}},
        {"a score under the floor is not inserted",
         "one two",
         {heard("Zed", 0.5f, 1.0)},
         10,
         inserting,
         "one two",
         {}},
        {"an empty transcript is never changed", "", {heard("Zed")}, 10, inserting, "", {}},
        {"longer terms first, and they change what the next one sees",
         "new york is big",
         {heard("Newark", 9), heard("New Yorkers", 1)},
         10,
         {0.6f, 0.97f, false, 0},
         "New Yorkers is big",
         {"New Yorkers"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placement =
            placeBoosterTerms(c.transcript, c.candidates, c.seconds, c.thresholds);
        EXPECT_EQ(placement.text, c.text);
        // The applied list is checked apart from the text, since a term that is already right must
        // leave both untouched.
        EXPECT_EQ(placement.applied, c.applied);
    }
    // Case and punctuation vanish before comparison, and the apostrophe leaves no gap: "Don't"
    // becomes one word, not two.
    EXPECT_EQ(normalizedForBoosting("Don't, STOP!"), "dont stop");
}
