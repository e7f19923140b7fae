/*
 * Moves the tokens of a second decode from the end of the stream's lists to their place in time.
 * The new part is first copied out and filtered, then both lists are cut back, and only then is
 * the insertion point searched, so the search sees earlier tokens alone. Language tags have an id
 * but no timing, so a position among the timings is turned into one among the ids by counting the
 * ids that are no tags.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronRescueMerge.h"

#include <algorithm>
#include <iterator>

#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronBlankSpanTracker.h"

namespace sonavex {

namespace {

constexpr double secondsPerFrame = 0.08;
constexpr double sampleRate = 16000;

std::string spanDescription(const NemotronRescuedSpan& span) {
    return platform::text::fixedDecimal(static_cast<double>(span.samples) / sampleRate, 2) +
           "s span at frame " + std::to_string(span.startFrame);
}

// The position before the id of the timing at `timingIndex`: the smallest index of an id that
// is no language tag with exactly that many such ids before it; the end when there is none.
std::size_t idInsertionIndex(const std::vector<std::int64_t>& ids, std::size_t timingIndex,
                             const std::set<std::int64_t>& languageTags) {
    // With ids {5, tag, 7} and timingIndex 1, the 5 is counted, the tag skipped and index 2
    // returned, so an insertion lands between the tag and the 7.
    std::size_t timed = 0;
    for (std::size_t index = 0; index < ids.size(); ++index) {
        if (languageTags.contains(ids[index])) {
            continue;
        }
        if (timed == timingIndex) {
            return index;
        }
        ++timed;
    }
    return ids.size();
}

}  // namespace

void cutBack(std::vector<std::int64_t>& ids, std::vector<TokenTiming>& timings,
             NemotronTokenListMarks marks) {
    // The minimum keeps resize from growing a list that is already shorter than its mark.
    ids.resize(std::min(ids.size(), marks.ids));
    timings.resize(std::min(timings.size(), marks.timings));
}

NemotronRescueMergeResult mergeRescuedTokens(
    std::vector<std::int64_t>& ids, std::vector<TokenTiming>& timings, NemotronTokenListMarks marks,
    const std::set<std::int64_t>& languageTags,
    const std::function<std::optional<std::string>(std::int64_t)>& pieceOf,
    const NemotronRescuedSpan& span) {
    std::vector<std::int64_t> newIds;
    for (std::size_t index = std::min(marks.ids, ids.size()); index < ids.size(); ++index) {
        if (!languageTags.contains(ids[index])) {
            newIds.push_back(ids[index]);
        }
    }
    const double spanEnd = static_cast<double>(span.endFrame) * secondsPerFrame;
    // Copied out now because cutBack below erases the originals.
    std::vector<TokenTiming> newTimings(
        timings.begin() + static_cast<std::ptrdiff_t>(std::min(marks.timings, timings.size())),
        timings.end());
    for (auto& timing : newTimings) {
        // An endFrame of 50 puts the span's end at 4.0 s, so a timing at 4.4 s becomes 4.0 to 4.08
        // s. Several late timings end up sharing that slot.
        if (timing.startTime > spanEnd) {
            timing.startTime = spanEnd;
            timing.endTime = spanEnd + secondsPerFrame;
        }
    }
    cutBack(ids, timings, marks);

    // One lexical piece is enough to keep all the new ids, punctuation among them. An id without a
    // piece counts as empty text.
    const bool lexical = std::any_of(newIds.begin(), newIds.end(), [&](std::int64_t id) {
        return containsLexicalContent(pieceOf(id).value_or(""));
    });
    if (!lexical) {
        return {false, 0,
                "Blank-span rescue found no lexical content in a " + spanDescription(span)};
    }

    // New ids can come without timings; the span's start then stands in, with a negative start
    // frame raised to 0.
    const double firstStart =
        newTimings.empty()
            ? static_cast<double>(std::max<std::int64_t>(span.startFrame, 0)) * secondsPerFrame
            : newTimings.front().startTime;
    // Strictly later, so an existing token with an equal start stays in front: starts 1.0, 2.0 and
    // 3.0 with a firstStart of 2.0 give the third, timingIndex 2.
    const auto later = std::find_if(timings.begin(), timings.end(), [&](const TokenTiming& timing) {
        return timing.startTime > firstStart;
    });
    const auto timingIndex = static_cast<std::size_t>(std::distance(timings.begin(), later));
    const std::size_t idIndex = idInsertionIndex(ids, timingIndex, languageTags);
    // Inserting into ids leaves the iterator into timings valid, so it can still be used on the
    // next line.
    ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(idIndex), newIds.begin(), newIds.end());
    timings.insert(later, newTimings.begin(), newTimings.end());
    return {true, newIds.size(),
            "Blank-span rescue recovered " + std::to_string(newIds.size()) + " token(s) from a " +
                spanDescription(span)};
}

}  // namespace sonavex
