/*
 * Cuts a run of text into words by finding its best-scoring sequence of begin, middle, end and
 * single tags. `segment` splits the text into grapheme clusters, `viterbiStates` scores them left
 * to right against the start, transition and emission tables and then walks back from the better
 * final tag, and `segment` closes a word after each end or single. The tables are only read, and
 * the working arrays are local to the call.
 */
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinJiebaHmm.h"

#include <array>
#include <limits>

#include "Platform/Text/GraphemeClusters.h"

namespace sonavex {

namespace {

using Row = MandarinJiebaHmmTables::Row;

// The enum values double as column and row indices of the tables, so they must keep the order in
// which the tables are stored.
constexpr std::size_t kBegin = static_cast<std::size_t>(JiebaHmmState::begin);
constexpr std::size_t kMiddle = static_cast<std::size_t>(JiebaHmmState::middle);
constexpr std::size_t kEnd = static_cast<std::size_t>(JiebaHmmState::end);
constexpr std::size_t kSingle = static_cast<std::size_t>(JiebaHmmState::single);
constexpr double kNegativeInfinity = -std::numeric_limits<double>::infinity();

// The states that may precede each state; the first of a row wins ties.
constexpr std::array<std::array<std::size_t, 2>, 4> kAllowedPredecessors = {{
    {kEnd, kSingle},    // begin
    {kMiddle, kBegin},  // middle
    {kBegin, kMiddle},  // end
    {kSingle, kEnd},    // single
}};

// The returned reference points into the tables or to a static row, so it stays valid while the
// tables do. A cluster of several scalars has no entry in tables parsed from files, whose keys
// hold one scalar, and gets the unknown row.
const Row& emissionsOf(const MandarinJiebaHmmTables& tables, const std::string& character) {
    static constexpr Row unknown = {
        MandarinJiebaHmmTables::unknownCharLogProb, MandarinJiebaHmmTables::unknownCharLogProb,
        MandarinJiebaHmmTables::unknownCharLogProb, MandarinJiebaHmmTables::unknownCharLogProb};
    const auto entry = tables.emit.find(character);
    return entry == tables.emit.end() ? unknown : entry->second;
}

// The most probable state of each character.
std::vector<std::size_t> viterbiStates(const MandarinJiebaHmmTables& tables,
                                       const std::vector<std::string>& characters) {
    // At least one character is required, since the first and last elements are read without a
    // check; `segment` passes two or more.
    const std::size_t count = characters.size();
    std::vector<Row> scores(count);
    std::vector<std::array<std::size_t, 4>> predecessors(count);

    const Row& first = emissionsOf(tables, characters[0]);
    // A text can open with begin or single but not inside a word, so middle and end start at
    // negative infinity, which no later addition of finite values can lift.
    scores[0] = {tables.start[kBegin] + first[kBegin], kNegativeInfinity, kNegativeInfinity,
                 tables.start[kSingle] + first[kSingle]};
    predecessors[0] = {kBegin, kMiddle, kEnd, kSingle};

    for (std::size_t position = 1; position < count; ++position) {
        const Row& emission = emissionsOf(tables, characters[position]);
        for (std::size_t state = 0; state < 4; ++state) {
            double best = kNegativeInfinity;
            // The first allowed predecessor stands when no candidate exceeds negative infinity, so
            // the walk back still finds a valid index.
            std::size_t bestPredecessor = kAllowedPredecessors[state][0];
            for (std::size_t predecessor : kAllowedPredecessors[state]) {
                // Log probabilities add where probabilities would multiply. For begin with
                // emission -2, a previous end at -5 with transition -0.5 gives -7.5, and a
                // previous single at -4 with transition -1 gives -7, so single is recorded.
                const double candidate = emission[state] + (scores[position - 1][predecessor] +
                                                            tables.trans[predecessor][state]);
                if (candidate > best) {
                    best = candidate;
                    bestPredecessor = predecessor;
                }
            }
            scores[position][state] = best;
            predecessors[position][state] = bestPredecessor;
        }
    }

    std::vector<std::size_t> states(count);
    // The last character must close a word, so only end and single compete, and end wins a tie.
    states[count - 1] = scores[count - 1][kSingle] > scores[count - 1][kEnd] ? kSingle : kEnd;
    // The index is unsigned, so the loop stops at 1 and writes `position - 1`, never counting
    // below zero.
    for (std::size_t position = count - 1; position >= 1; --position) {
        states[position - 1] = predecessors[position][states[position]];
    }
    return states;
}

}  // namespace

std::vector<std::string> MandarinJiebaHmm::segment(std::string_view text) const {
    const std::vector<std::string> characters = platform::text::graphemeClusters(text);
    if (characters.size() <= 1) {
        return characters.empty() ? std::vector<std::string>{}
                                  : std::vector<std::string>{std::string(text)};
    }
    const std::vector<std::size_t> states = viterbiStates(tables_, characters);
    std::vector<std::string> words;
    std::string word;
    for (std::size_t position = 0; position < characters.size(); ++position) {
        word += characters[position];
        // Tags begin, end, single over three characters give two words, the first of two
        // characters and the second of one.
        if (states[position] == kEnd || states[position] == kSingle) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    return words;
}

}  // namespace sonavex
