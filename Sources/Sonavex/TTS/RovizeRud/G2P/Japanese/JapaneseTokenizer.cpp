/*
 * Finds the cheapest way to cut Japanese text into dictionary and unknown words. tokenize first
 * repairs the text and tabulates each scalar's byte offset and character information, then moves
 * left to right: at boundaries that a path reaches it gathers candidates, links each to its
 * cheapest predecessor and files it under the boundary where it ends. The words are then read
 * backwards from the best node at the end of the text. Nodes refer to each other by index into one
 * vector, and the helper caches live for a single call.
 */
#include "Sonavex/TTS/RovizeRud/G2P/Japanese/JapaneseTokenizer.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex {

namespace {

using CharInfo = JapaneseMecabDictionary::CharInfo;
using Entry = JapaneseMecabDictionary::Entry;

// One word placed in the lattice, with start and end as byte offsets into the repaired text. cost
// is the total of the best path up to and including this word, and previous is the index of the
// node before it on that path, -1 for the start node.
struct Node {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t cost = 0;
    std::int64_t rightID = 0;
    std::int64_t featureOffset = -1;
    bool isUnknown = false;
    int charType = 0;
    std::int64_t previous = -1;
};

// A word that could begin at the current position, before a predecessor is chosen; its cost is the
// word's own, not a path total.
struct Candidate {
    std::int64_t byteLength = 0;
    std::int64_t leftID = 0;
    std::int64_t rightID = 0;
    std::int64_t cost = 0;
    std::int64_t featureOffset = 0;
    bool isUnknown = false;
};

std::int64_t utf8Length(char32_t scalar) {
    return scalar < 0x80 ? 1 : scalar < 0x800 ? 2 : scalar < 0x10000 ? 3 : 4;
}

// The scalars of well-formed text with their byte offsets; offsets has one more element, the
// text's length, so that scalar k spans [offsets[k], offsets[k + 1]).
struct ScalarTable {
    std::u32string scalars;
    std::vector<std::int64_t> offsets;
    std::vector<CharInfo> infos;

    ScalarTable(std::string_view text, const JapaneseMecabDictionary& dictionary)
        : scalars(platform::text::unicodeScalars(text)) {
        offsets.reserve(scalars.size() + 1);
        infos.reserve(scalars.size());
        std::int64_t offset = 0;
        for (const char32_t scalar : scalars) {
            offsets.push_back(offset);
            infos.push_back(dictionary.charInfo(scalar));
            offset += utf8Length(scalar);
        }
        offsets.push_back(offset);
    }

    // The scalar index at a byte offset, or -1 inside a scalar.
    std::int64_t indexAt(std::int64_t offset) const {
        // For a one-byte character followed by a three-byte one the offsets are 0, 1, 4: offset 4
        // gives index 2, offset 2 gives -1, and so does an offset past the end.
        const auto found = std::lower_bound(offsets.begin(), offsets.end(), offset);
        return found != offsets.end() && *found == offset ? found - offsets.begin() : -1;
    }
};

// Where the run of scalars carrying one category bit ends. Every scalar inside a run ends at the
// same place, so a run is measured once however many of its positions ask.
class CategoryRuns {
  public:
    explicit CategoryRuns(const ScalarTable& table) : table_(table) {}

    // Returns first itself when that scalar lacks the bit. Only the latest run is remembered;
    // another bit or a position outside it is measured afresh.
    std::size_t endOfRun(std::size_t first, std::uint32_t bit) {
        if (bit != bit_ || first < start_ || first >= end_) {
            start_ = first;
            end_ = first;
            bit_ = bit;
            while (end_ < table_.infos.size() && (table_.infos[end_].typeMask & bit) != 0) {
                ++end_;
            }
        }
        return end_;
    }

  private:
    const ScalarTable& table_;
    std::uint32_t bit_ = 0;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

// The nodes ending at each scalar boundary, in the order they joined, as chains through one
// pool so that a position costs no allocation of its own.
class EndingLists {
  public:
    explicit EndingLists(std::size_t boundaries) : first_(boundaries, -1), last_(boundaries, -1) {}

    bool empty(std::size_t boundary) const { return first_[boundary] < 0; }

    void append(std::size_t boundary, std::int64_t node) {
        const auto link = static_cast<std::int64_t>(links_.size());
        links_.push_back({node, -1});
        if (first_[boundary] < 0) {
            first_[boundary] = link;
        } else {
            links_[static_cast<std::size_t>(last_[boundary])].next = link;
        }
        last_[boundary] = link;
    }

    template <typename Visit>
    void forEach(std::size_t boundary, Visit visit) const {
        // Links are reached by index on every step, so visit may append to another boundary even
        // if the pool reallocates; tokenize does this for white space.
        for (std::int64_t link = first_[boundary]; link >= 0;
             link = links_[static_cast<std::size_t>(link)].next) {
            visit(links_[static_cast<std::size_t>(link)].node);
        }
    }

  private:
    struct Link {
        std::int64_t node;
        std::int64_t next;
    };
    std::vector<std::int64_t> first_;
    std::vector<std::int64_t> last_;
    std::vector<Link> links_;
};

// The unknown-word templates of each category, looked up in "unk.dic" once per call.
class UnknownTemplates {
  public:
    explicit UnknownTemplates(const JapaneseMecabDictionary& dictionary)
        : dictionary_(dictionary), byCategory_(dictionary.categoryNames().size() + 1) {}

    // A category without a name shares the extra last slot and uses the DEFAULT templates. The
    // slots are never resized, so a returned reference holds as long as this object.
    const std::vector<Entry>& of(int category) {
        const auto& names = dictionary_.categoryNames();
        const bool named = category >= 0 && static_cast<std::size_t>(category) < names.size();
        auto& slot = byCategory_[named ? static_cast<std::size_t>(category) : names.size()];
        if (!slot) {
            slot = dictionary_.unknown().entries(
                named ? std::string_view(names[static_cast<std::size_t>(category)])
                      : std::string_view("DEFAULT"));
        }
        return *slot;
    }

  private:
    const JapaneseMecabDictionary& dictionary_;
    // No value means not looked up yet; an empty vector is a lookup that found nothing.
    std::vector<std::optional<std::vector<Entry>>> byCategory_;
};

// The byte lengths of the unknown words the category offers at a scalar, in ascending order,
// written into `lengths`.
void collectUnknownLengths(const ScalarTable& table, CategoryRuns& runs, std::size_t first,
                           int category, std::vector<std::int64_t>& lengths) {
    const CharInfo& info = table.infos[first];
    // Categories from 32 up have no mask bit; both steps below then find nothing and the word is a
    // single scalar.
    const std::uint32_t bit = category < 32 ? 1U << category : 0;
    lengths.clear();
    if (info.group && bit != 0) {
        const std::size_t end = runs.endOfRun(first, bit);
        if (end > first) {
            lengths.push_back(table.offsets[end] - table.offsets[first]);
        }
    }
    for (int count = 1; count <= info.length; ++count) {
        const std::size_t last = first + static_cast<std::size_t>(count) - 1;
        if (last >= table.infos.size() || (table.infos[last].typeMask & bit) == 0) {
            break;
        }
        lengths.push_back(table.offsets[last + 1] - table.offsets[first]);
    }
    if (lengths.empty()) {
        lengths.push_back(table.offsets[first + 1] - table.offsets[first]);
    }
    // The whole run and the counted prefixes can coincide. With three-byte characters, a run of 2
    // and a length of 2, the list is 6, 3, 6 and becomes 3, 6; a repeat would put the same word
    // into the lattice twice.
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
}

}  // namespace

// The dictionary must not be null, since tokenize and dictionary() dereference it unchecked.
JapaneseTokenizer::JapaneseTokenizer(std::shared_ptr<const JapaneseMecabDictionary> dictionary)
    : dictionary_(std::move(dictionary)) {}

std::vector<JapaneseTokenizer::Word> JapaneseTokenizer::tokenize(std::string_view text) const {
    // All offsets below refer to this repaired copy, which can differ in length from the caller's
    // text.
    const std::string repaired = platform::text::repairedUTF8(text);
    if (repaired.empty()) {
        return {};
    }
    const JapaneseMecabDictionary& dictionary = *dictionary_;
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(repaired.data()), repaired.size());
    const ScalarTable table(repaired, dictionary);
    CategoryRuns runs(table);

    // Node 0 is the start of the text, with cost 0 and right ID 0; it never becomes a word.
    std::vector<Node> nodes{Node{}};
    nodes.reserve(2 * table.scalars.size() + 1);
    EndingLists endingAt(table.scalars.size() + 1);
    endingAt.append(0, 0);
    std::vector<Candidate> candidates;
    std::vector<std::int64_t> lengths;
    std::vector<Entry> known;
    UnknownTemplates unknownTemplates(dictionary);

    for (std::size_t index = 0; index < table.scalars.size(); ++index) {
        // No path reaches this boundary, so a word starting here could not be used. Skipping it
        // also means that each node made below has a predecessor.
        if (endingAt.empty(index)) {
            continue;
        }
        const std::int64_t start = table.offsets[index];
        if (platform::text::isWhiteSpace(table.scalars[index])) {
            // Nodes ending before the white space are listed again after it, at no cost and
            // without a node for the space, so the next word connects straight to the previous
            // one.
            endingAt.forEach(index, [&](std::int64_t node) { endingAt.append(index + 1, node); });
            continue;
        }
        candidates.clear();
        known.clear();
        dictionary.system().appendEntries(bytes, static_cast<std::size_t>(start), known);
        for (const Entry& entry : known) {
            candidates.push_back({entry.byteLength, entry.leftID, entry.rightID, entry.cost,
                                  entry.featureOffset, false});
        }
        const CharInfo& info = table.infos[index];
        const int category = info.defaultType;
        // Unknown words join in when the dictionary offers nothing here, or beside its words when
        // the character information asks for them.
        if (candidates.empty() || info.invoke) {
            const std::vector<Entry>& templates = unknownTemplates.of(category);
            if (!templates.empty()) {
                collectUnknownLengths(table, runs, index, category, lengths);
                for (const std::int64_t length : lengths) {
                    for (const Entry& entry : templates) {
                        candidates.push_back({length, entry.leftID, entry.rightID, entry.cost,
                                              entry.featureOffset, true});
                    }
                }
            }
        }

        for (const Candidate& candidate : candidates) {
            // An empty key (a damaged trie) would end where this position already passed, and a
            // key ending inside a character is where no path continues or finishes: neither can
            // take part in the result.
            const std::int64_t endIndex = table.indexAt(start + candidate.byteLength);
            if (candidate.byteLength <= 0 || endIndex < 0) {
                continue;
            }
            std::int64_t best = -1;
            std::int64_t bestCost = 0;
            endingAt.forEach(index, [&](std::int64_t previous) {
                const Node& node = nodes[static_cast<std::size_t>(previous)];
                const std::int64_t cost = node.cost + candidate.cost +
                                          dictionary.connectionCost(node.rightID, candidate.leftID);
                // With predecessors at 100 and 120, a word cost of 30 and connections of 50 and
                // 10, the totals are 180 and 160, so the second wins. On a tie the earlier one
                // stays.
                if (best < 0 || cost < bestCost) {
                    best = previous;
                    bestCost = cost;
                }
            });
            nodes.push_back({start, start + candidate.byteLength, bestCost, candidate.rightID,
                             candidate.featureOffset, candidate.isUnknown, category, best});
            endingAt.append(static_cast<std::size_t>(endIndex),
                            static_cast<std::int64_t>(nodes.size()) - 1);
        }
    }

    std::int64_t chosen = -1;
    std::int64_t chosenScore = 0;
    endingAt.forEach(table.scalars.size(), [&](std::int64_t index) {
        // The start node gets here only when the whole text is white space; leaving it out gives
        // an empty result.
        if (index == 0) {
            return;
        }
        const Node& node = nodes[static_cast<std::size_t>(index)];
        // ID 0 stands for the end of the text here, as it does for the start in node 0, so the
        // last word also pays for its connection to the edge.
        const std::int64_t score = node.cost + dictionary.connectionCost(node.rightID, 0);
        if (chosen < 0 || score < chosenScore) {
            chosen = index;
            chosenScore = score;
        }
    });

    std::vector<Word> words;
    // A node's predecessor has a smaller index, so the walk ends at node 0; when nothing was
    // chosen, -1 skips it entirely.
    for (std::int64_t index = chosen; index >= 1;
         index = nodes[static_cast<std::size_t>(index)].previous) {
        const Node& node = nodes[static_cast<std::size_t>(index)];
        Word word;
        word.surface = repaired.substr(static_cast<std::size_t>(node.start),
                                       static_cast<std::size_t>(node.end - node.start));
        // An unknown word's offset came from the unknown-word dictionary and does not refer to the
        // system one, so no feature is read for it.
        if (!node.isUnknown) {
            JapaneseMecabDictionary::Feature feature =
                dictionary.system().feature(node.featureOffset);
            word.pron = std::move(feature.pron);
            word.kana = std::move(feature.kana);
        }
        word.charType = node.charType;
        word.isUnknown = node.isUnknown;
        words.push_back(std::move(word));
    }
    std::reverse(words.begin(), words.end());
    return words;
}

}  // namespace sonavex
