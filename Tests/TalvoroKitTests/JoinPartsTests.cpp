/*
 * Checks how separately transcribed parts are joined into one text, and when the full stop between
 * two of them is taken as false and removed. Each case gives the parts, the pauses after them and
 * the protected terms, and compares the joined text exactly, spaces included. The first test
 * varies one condition at a time around a pair that does run on. The second is about empty parts,
 * which drop out without shifting the pauses of the others.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "TalvoroKit/TextPostProcessor.h"

namespace talvoro::kit {
namespace {

// The spell checker of these tests: ordinary words only, no names.
bool isOrdinaryWord(std::string_view word) {
    // The entries are lower case and matched exactly, so "Tomorrow" counts as ordinary only
    // because it is lower-cased before it is looked up. "mcdonald" and "nasa" are listed so that
    // their lower-case forms are no unknown names, and it is left to their capitals to keep the
    // full stop.
    static const std::set<std::string, std::less<>> known = {
        "tomorrow", "today", "then", "we", "and", "the", "after", "mcdonald", "nasa"};
    return known.contains(word);
}

// One row of either test. The expected text is compared whole, so it also fixes the single space
// put between parts.
struct JoinCase {
    const char* name;
    std::vector<std::string> parts;
    // Seconds, where entry i is the pause after part i. The list may be shorter or longer than the
    // number of gaps: a missing entry counts as a long pause and a surplus one is ignored.
    std::vector<double> pauses;
    std::vector<std::string> protectedTerms;
    std::string expected;
};

// A full stop goes only after a short pause, when the part ends in a single full stop and the next
// begins with a capitalised ordinary word that opens no protected term. A pause of 0.6 is short
// and one of exactly 1.3 is not. In "each gap on the texts as changed" the middle part loses its
// capital at the first gap and its full stop at the second, giving "One then today."
TEST(JoinPartsTests, RemovesAFalseSentenceEndOnlyWhenEveryConditionHolds) {
    // Comparisons such as less-than are false for NaN, so the test for a short pause has to be one
    // that NaN fails. Asking whether the pause is long instead would let it through as short.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const JoinCase cases[] = {
        {"a short pause",
         {"We should meet.", "Tomorrow at ten."},
         {0.6},
         {},
         "We should meet tomorrow at ten."},
        {"a pause of 1.3 s",
         {"We should meet.", "Tomorrow at ten."},
         {1.3},
         {},
         "We should meet. Tomorrow at ten."},
        {"a longer pause",
         {"We should meet.", "Tomorrow at ten."},
         {2.0},
         {},
         "We should meet. Tomorrow at ten."},
        {"no pause entry",
         {"We should meet.", "Tomorrow at ten."},
         {},
         {},
         "We should meet. Tomorrow at ten."},
        {"a pause that is no number",
         {"We should meet.", "Tomorrow at ten."},
         {nan},
         {},
         "We should meet. Tomorrow at ten."},
        {"I", {"Wait.", "I know."}, {0.2}, {}, "Wait. I know."},
        {"I'm", {"Wait.", "I'm here."}, {0.2}, {}, "Wait. I'm here."},
        {"I'll", {"Wait.", "I'll go."}, {0.2}, {}, "Wait. I'll go."},
        {"an acronym", {"Ask.", "NASA knows."}, {0.2}, {}, "Ask. NASA knows."},
        {"a mixed-case name", {"Ask.", "McDonald knows."}, {0.2}, {}, "Ask. McDonald knows."},
        {"a word the spell checker does not know",
         {"Ask.", "Okonkwo knows."},
         {0.2},
         {},
         "Ask. Okonkwo knows."},
        {"the first word of a protected term",
         {"Call.", "Tomorrow Labs now."},
         {0.2},
         {"Tomorrow Labs"},
         "Call. Tomorrow Labs now."},
        {"a protected term matches exactly, case included",
         {"Call.", "Tomorrow now."},
         {0.2},
         {"tomorrow labs"},
         "Call tomorrow now."},
        {"an ellipsis stays", {"Well...", "Then we go."}, {0.2}, {}, "Well... Then we go."},
        {"a question stays", {"Really?", "Then we go."}, {0.2}, {}, "Really? Then we go."},
        {"an exclamation stays", {"Stop!", "Then we go."}, {0.2}, {}, "Stop! Then we go."},
        {"a lower-case next part", {"Fine.", "then we go."}, {0.2}, {}, "Fine. then we go."},
        {"judged on the word inside the quotation mark, only the mark lower-cased",
         {"She said.", "\u201CToday is fine.\u201D"},
         {0.2},
         {},
         "She said \u201CToday is fine.\u201D"},
        // Only the first character passes through lower-casing, here a space.
        {"leading spaces before the first word", {"Go.", "  Then."}, {0.2}, {}, "Go   Then."},
        {"each gap on the texts as changed",
         {"One.", "Then.", "Today."},
         {0.2, 0.2},
         {},
         "One then today."},
        {"only the short gap", {"One.", "Then.", "Today."}, {2.0, 0.2}, {}, "One. Then today."},
    };
    for (const JoinCase& entry : cases) {
        EXPECT_EQ(TextPostProcessor::join(entry.parts, entry.pauses, entry.protectedTerms,
                                          &isOrdinaryWord),
                  entry.expected)
            << entry.name;
    }
}

// A pause belongs to its part by position in the list as given, before empty parts are dropped.
// With "", "We should meet." and "Tomorrow." and pauses of 2.0 and 0.2, the gap that remains is
// the one after the second part, 0.2, so the sentence runs on. When an empty part lies between two
// texts, no single pause describes the gap, and the full stop stays even if both pauses are short.
TEST(JoinPartsTests, EmptyPartsAreDroppedAndTheirGapsCountAsLong) {
    const JoinCase cases[] = {
        {"no parts", {}, {}, {}, ""},
        {"only empty parts", {"", ""}, {0.1}, {}, ""},
        {"a single part comes back unchanged", {"Ends here."}, {0.1}, {}, "Ends here."},
        {"a single part among empty ones", {"", "Ends here.", ""}, {0.1, 0.1}, {}, "Ends here."},
        // The pause after the first part is the long one; the short one followed the dropped
        // part. Matching pauses to the remaining texts by position would have run on here.
        {"the pause of a dropped part is not borrowed",
         {"We should meet.", "", "Tomorrow."},
         {2.0, 0.2},
         {},
         "We should meet. Tomorrow."},
        {"a gap over a dropped part counts as long",
         {"We should meet.", "", "Tomorrow."},
         {0.2, 0.2},
         {},
         "We should meet. Tomorrow."},
        {"pauses stay with their own parts after a drop",
         {"", "We should meet.", "Tomorrow."},
         {2.0, 0.2},
         {},
         "We should meet tomorrow."},
        {"the pause after the last part is never needed",
         {"A.", "Then."},
         {0.5, 0.1, 0.1},
         {},
         "A then."},
    };
    // A dropped part leaves no extra space behind, and the last text keeps its full stop because
    // nothing follows it.
    for (const JoinCase& entry : cases) {
        EXPECT_EQ(TextPostProcessor::join(entry.parts, entry.pauses, entry.protectedTerms,
                                          &isOrdinaryWord),
                  entry.expected)
            << entry.name;
    }
}

}  // namespace
}  // namespace talvoro::kit
