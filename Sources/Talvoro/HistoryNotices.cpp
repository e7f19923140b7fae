/*
 * Builds the sentences that tell the user what happened to the history's files: writes recovered,
 * files left alone, a folder that cannot be used, a second history. The functions keep no state
 * and touch no files; they join counts and paths into text, with NamedPlaces wording the lists of
 * paths. Those that may have nothing to report return none for empty lists, so the caller can skip
 * the notice.
 */
#include "Talvoro/HistoryNotices.h"

#include "Talvoro/NamedPlaces.h"

namespace talvoro::HistoryNotices {

namespace {

// One takes the singular and all other counts the plural, zero included: "1 dictation", "0
// dictations".
std::string dictations(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " dictation" : " dictations");
}

}  // namespace

std::string recovered(const CutShortWrites::Recovered& recovered,
                      const std::vector<std::filesystem::path>& rest) {
    // Chooses singular or plural for both mentions of the writes, so that they agree. It follows
    // the number of writes, not of paths in `rest`.
    const bool one = recovered.writes == 1;
    return "Talvoro recovered " + dictations(recovered.entries) + " from " +
           (one ? std::string("a write of its history that was cut short")
                : std::to_string(recovered.writes) + " writes of its history that were cut short") +
           ". The rest of " + (one ? "the write" : "those writes") + " is kept as " +
           NamedPlaces::inNotice(rest) + ".";
}

std::optional<std::string> leftAsTheyAre(const std::vector<std::filesystem::path>& notOwn,
                                         const std::vector<std::filesystem::path>& otherNames) {
    std::string notice;
    if (!notOwn.empty()) {
        notice =
            "These files beside the history are named as Talvoro's writes of it but are not "
            "your own, so Talvoro left them as they are and did not take them into your "
            "history: " +
            NamedPlaces::inNotice(notOwn) + ".";
    }
    if (!otherNames.empty()) {
        // The space separates this sentence from the one before it, and is left out when this one
        // stands alone. With both lists filled, one notice carries both sentences.
        notice += std::string(notice.empty() ? "" : " ") +
                  "These files beside the history are named as Talvoro's writes of it but are "
                  "second names of files (hard links), so Talvoro left them as they are and did "
                  "not take them into your history: " +
                  NamedPlaces::inNotice(otherNames) + ".";
    }
    if (notice.empty()) {
        return std::nullopt;
    }
    return notice;
}

std::optional<std::string> tooLarge(const std::vector<std::filesystem::path>& writes) {
    if (writes.empty()) {
        return std::nullopt;
    }
    return "These files beside the history are named as Talvoro's writes of it but are larger "
           "than any history (over " +
           std::to_string(CutShortWrites::kLargestWrite >> 20) +
           " MiB), so Talvoro left them as they are, unread: " + NamedPlaces::inNotice(writes) +
           ".";
}

// `why` is set in the middle of the sentence, so it should be a clause without a capital or a
// closing period.
std::string cannotKeep(const std::filesystem::path& folder, const std::string& why) {
    return "Talvoro cannot keep its history in " + folder.string() + ", since " + why + ".";
}

std::string otherHistory(const std::filesystem::path& other, const std::filesystem::path& inUse) {
    return "Another history of yours is in " + other.string() +
           ", which Talvoro does not show: it keeps your history in " + inUse.string() +
           ". \"Delete All History and Recordings…\" deletes that one too.";
}

}  // namespace talvoro::HistoryNotices
