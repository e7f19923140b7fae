#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseLattice.h"

#include <algorithm>
#include <span>

#include "Platform/Text/UnicodeProperties.h"

namespace sonavex {

namespace {

// A scalar of well-formed UTF-8 and the bytes it takes.
struct Decoded {
    char32_t scalar = 0;
    std::int32_t length = 0;
};

// The first scalar of well-formed UTF-8 that is not empty, read in place: the lattice decodes
// every character of every piece it searches. A sequence cut short by the text's end is one
// U+FFFD, so that nothing is read past it.
Decoded firstDecoded(std::string_view text) {
    const auto byte = [text](std::size_t index) {
        return static_cast<char32_t>(static_cast<unsigned char>(text[index]));
    };
    const char32_t lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1};
    }
    const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (text.size() < length) {
        return {U'\uFFFD', static_cast<std::int32_t>(text.size())};
    }
    if (lead < 0xE0) {
        return {(lead & 0x1F) << 6 | (byte(1) & 0x3F), 2};
    }
    if (lead < 0xF0) {
        return {(lead & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F), 3};
    }
    return {(lead & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F),
            4};
}

}  // namespace

JapaneseLattice::JapaneseLattice(const JapaneseMecabDictionary& dictionary,
                                 const JapaneseUnknownTemplates& templates,
                                 const JapaneseConnectionMargins& margins)
    : dictionary_(dictionary), templates_(templates), margins_(margins) {}

void JapaneseLattice::load(std::string_view piece) {
    // A piece has at most one scalar a byte: the lists grow to that once and are then written
    // in place, with no check of their size at every character.
    if (offsets_.size() <= piece.size()) {
        scalars_.resize(piece.size());
        offsets_.resize(piece.size() + 1);
        infos_.resize(piece.size());
    }
    scalarAt_.assign(piece.size() + 1, -1);
    std::size_t count = 0;
    std::int32_t offset = 0;
    while (static_cast<std::size_t>(offset) < piece.size()) {
        const Decoded decoded = firstDecoded(piece.substr(static_cast<std::size_t>(offset)));
        scalarAt_[static_cast<std::size_t>(offset)] = static_cast<std::int32_t>(count);
        scalars_[count] = decoded.scalar;
        offsets_[count] = offset;
        // Written field by field: a copy of the whole record is made of two overlapping words
        // read back from where it was just built, and the second read waits on both stores, at
        // every character.
        const CharInfo info = dictionary_.charInfo(decoded.scalar);
        CharInfo& slot = infos_[count];
        slot.typeMask = info.typeMask;
        slot.defaultType = info.defaultType;
        slot.length = info.length;
        slot.group = info.group;
        slot.invoke = info.invoke;
        offset += decoded.length;
        ++count;
    }
    scalarAt_[static_cast<std::size_t>(offset)] = static_cast<std::int32_t>(count);
    offsets_[count] = offset;
    scalarCount_ = count;
    runs_.fill({});

    if (nodes_.empty()) {
        nodes_.resize(1);
    }
    nodes_[0] = Node{};
    nodeCount_ = 1;
    firstEnding_.assign(scalarCount_ + 1, -1);
    lastEnding_.assign(scalarCount_ + 1, -1);
    cheapestEnding_.assign(scalarCount_ + 1, -1);
    noteEnding(0, 0);
}

[[gnu::always_inline]] inline void JapaneseLattice::noteEnding(std::size_t boundary,
                                                               std::int32_t node) {
    if (firstEnding_[boundary] < 0) {
        firstEnding_[boundary] = node;
    } else {
        nodes_[static_cast<std::size_t>(lastEnding_[boundary])].nextEnding = node;
    }
    lastEnding_[boundary] = node;
    const std::int32_t cheapest = cheapestEnding_[boundary];
    if (cheapest < 0 || nodes_[static_cast<std::size_t>(node)].cost <
                            nodes_[static_cast<std::size_t>(cheapest)].cost) {
        cheapestEnding_[boundary] = node;
    }
}

void JapaneseLattice::lookUpWords(std::span<const std::uint8_t> bytes) {
    matches_.clear();
    matchStarts_.resize(scalarCount_ + 1);
    for (std::size_t index = 0; index < scalarCount_; ++index) {
        matchStarts_[index] = static_cast<std::int32_t>(matches_.size());
        if (!platform::text::isWhiteSpace(scalars_[index])) {
            dictionary_.system().appendPrefixes(bytes, static_cast<std::size_t>(offsets_[index]),
                                                matches_);
        }
    }
    matchStarts_[scalarCount_] = static_cast<std::int32_t>(matches_.size());
}

void JapaneseLattice::carryEndings(std::size_t from, std::size_t to) {
    if (firstEnding_[to] < 0) {
        firstEnding_[to] = firstEnding_[from];
    } else {
        nodes_[static_cast<std::size_t>(lastEnding_[to])].nextEnding = firstEnding_[from];
    }
    lastEnding_[to] = lastEnding_[from];
    const std::int32_t carried = cheapestEnding_[from];
    const std::int32_t cheapest = cheapestEnding_[to];
    if (cheapest < 0 || (carried >= 0 && nodes_[static_cast<std::size_t>(carried)].cost <
                                             nodes_[static_cast<std::size_t>(cheapest)].cost)) {
        cheapestEnding_[to] = carried;
    }
}

[[gnu::always_inline]] inline JapaneseLattice::Reached JapaneseLattice::cheapestLeft(
    int leftID) const {
    // The first of equally cheap nodes wins.
    const JapaneseMecabDictionary::ConnectionRow row = dictionary_.connectionRow(leftID);
    const auto cheapest = [this](auto costOf) {
        const Left* best = lefts_.data();
        std::int64_t bestCost = best->cost + costOf(best->rightID);
        for (const Left& left : std::span(lefts_).subspan(1)) {
            const std::int64_t cost = left.cost + costOf(left.rightID);
            if (cost < bestCost) {
                best = &left;
                bestCost = cost;
            }
        }
        return Reached{best, bestCost};
    };
    return leftsInsideMatrix_ && !row.costs.empty()
               ? cheapest([&row](std::int32_t right) { return row.costInside(right); })
               : cheapest([&row](std::int32_t right) { return row.cost(right); });
}

[[gnu::always_inline]] inline void JapaneseLattice::addNode(std::size_t index, std::int64_t end,
                                                            const Entry& entry,
                                                            const Reached& reached,
                                                            bool isUnknown) {
    // The storage grows in steps and is then only written: a node is added at every word of
    // every position, so adding one is a check and a store.
    if (nodeCount_ == nodes_.size()) {
        nodes_.resize(2 * nodes_.size());
    }
    const auto node = static_cast<std::int32_t>(nodeCount_++);
    nodes_[static_cast<std::size_t>(node)] = {reached.cost + entry.cost,
                                              offsets_[index],
                                              static_cast<std::int32_t>(end),
                                              entry.rightID,
                                              reached.best->node,
                                              -1,
                                              static_cast<std::uint32_t>(entry.featureOffset),
                                              isUnknown};
    noteEnding(static_cast<std::size_t>(scalarAt_[static_cast<std::size_t>(end)]), node);
}

[[gnu::always_inline]] inline void JapaneseLattice::addWord(std::size_t index,
                                                            std::int64_t byteLength,
                                                            const Entry& entry) {
    // An empty key (a damaged trie) would end where this position already passed, and a key
    // ending inside a character is where no path continues or finishes: neither can take part
    // in the result.
    const std::int64_t end = offsets_[index] + byteLength;
    if (byteLength <= 0 || end >= static_cast<std::int64_t>(scalarAt_.size()) ||
        scalarAt_[static_cast<std::size_t>(end)] < 0) {
        return;
    }
    const Reached reached = cheapestLeft(entry.leftID);
    if (!beatenAtEnd(end, entry.rightID, reached.cost + entry.cost)) {
        addNode(index, end, entry, reached, false);
    }
}

[[gnu::always_inline]] inline bool JapaneseLattice::beatenAtEnd(std::int64_t end,
                                                                std::int32_t rightID,
                                                                std::int64_t cost) const {
    const std::int32_t cheapest =
        cheapestEnding_[static_cast<std::size_t>(scalarAt_[static_cast<std::size_t>(end)])];
    if (cheapest < 0) {
        return false;
    }
    const Node& ending = nodes_[static_cast<std::size_t>(cheapest)];
    return margins_.beaten(rightID, cost, ending.rightID, ending.cost);
}

std::size_t JapaneseLattice::endOfRun(std::size_t first, int category) {
    Run& run = runs_[static_cast<std::size_t>(category)];
    if (first < run.start || first >= run.end) {
        const std::uint32_t bit = 1U << category;
        run.start = first;
        run.end = first;
        while (run.end < scalarCount_ && (infos_[run.end].typeMask & bit) != 0) {
            ++run.end;
        }
    }
    return run.end;
}

void JapaneseLattice::collectUnknownLengths(std::size_t first, int category) {
    const CharInfo& info = infos_[first];
    const std::uint32_t bit = category >= 0 && category < 32 ? 1U << category : 0;
    lengths_.clear();
    if (info.group && bit != 0) {
        const std::size_t end = endOfRun(first, category);
        if (end > first) {
            lengths_.push_back(offsets_[end] - offsets_[first]);
        }
    }
    for (int count = 1; count <= info.length; ++count) {
        const std::size_t last = first + static_cast<std::size_t>(count) - 1;
        if (last >= scalarCount_ || (infos_[last].typeMask & bit) == 0) {
            break;
        }
        lengths_.push_back(offsets_[last + 1] - offsets_[first]);
    }
    if (lengths_.empty()) {
        lengths_.push_back(offsets_[first + 1] - offsets_[first]);
    }
    std::sort(lengths_.begin(), lengths_.end());
    lengths_.erase(std::unique(lengths_.begin(), lengths_.end()), lengths_.end());
}

void JapaneseLattice::addUnknownWords(std::size_t index,
                                      const JapaneseUnknownTemplates::Category& templates) {
    // Every template is weighed before any is added, and the word of a template that its
    // rival's beats is left out, as is a word that the cheapest of the words already ending
    // where it would end beats (those of the templates before it among them). A template is weighed
    // once for all the lengths in `lengths_`, each a run of whole characters: the words of one
    // length still join their boundary's chain in the templates' order.
    reached_.clear();
    templateCosts_.clear();
    for (const Entry& entry : templates.entries) {
        reached_.push_back(cheapestLeft(entry.leftID));
        templateCosts_.push_back(reached_.back().cost + entry.cost);
    }
    for (std::size_t template_ = 0; template_ < templates.entries.size(); ++template_) {
        if (templates.outdone(template_, templateCosts_)) {
            continue;
        }
        const Entry& entry = templates.entries[template_];
        for (const std::int32_t length : lengths_) {
            const std::int64_t end = offsets_[index] + length;
            if (!beatenAtEnd(end, entry.rightID, templateCosts_[template_])) {
                addNode(index, end, entry, reached_[template_], true);
            }
        }
    }
}

bool JapaneseLattice::appendCheapestPath(std::string_view piece, std::size_t pieceStart,
                                         std::vector<Step>& path) {
    load(piece);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(piece.data()),
                                              piece.size());
    const std::size_t count = scalarCount_;
    lookUpWords(bytes);

    for (std::size_t index = 0; index < count; ++index) {
        if (firstEnding_[index] < 0) {
            continue;
        }
        if (platform::text::isWhiteSpace(scalars_[index])) {
            // No word starts at white space: what ends before it ends after it as well.
            carryEndings(index, index + 1);
            continue;
        }
        // The ids are checked against the matrix here, once for every word that weighs them.
        lefts_.clear();
        std::uint32_t highestRightID = 0;
        for (std::int32_t node = firstEnding_[index]; node >= 0;
             node = nodes_[static_cast<std::size_t>(node)].nextEnding) {
            const Node& left = nodes_[static_cast<std::size_t>(node)];
            lefts_.push_back({left.cost, left.rightID, node});
            highestRightID = std::max(highestRightID, static_cast<std::uint32_t>(left.rightID));
        }
        leftsInsideMatrix_ = highestRightID < dictionary_.leftSize();
        bool known = false;
        for (auto match = static_cast<std::size_t>(matchStarts_[index]);
             match < static_cast<std::size_t>(matchStarts_[index + 1]); ++match) {
            dictionary_.system().forEachEntry(matches_[match],
                                              [this, index, &known](const Entry& entry) {
                                                  known = true;
                                                  addWord(index, entry.byteLength, entry);
                                              });
        }
        const CharInfo& info = infos_[index];
        if (!known || info.invoke) {
            const JapaneseUnknownTemplates::Category& templates = templates_.of(info.defaultType);
            if (!templates.entries.empty()) {
                collectUnknownLengths(index, info.defaultType);
                addUnknownWords(index, templates);
            }
        }
    }

    std::int32_t chosen = -1;
    std::int64_t chosenScore = 0;
    for (std::int32_t index = firstEnding_[count]; index >= 0;
         index = nodes_[static_cast<std::size_t>(index)].nextEnding) {
        if (index == 0) {
            continue;
        }
        const Node& node = nodes_[static_cast<std::size_t>(index)];
        const std::int64_t score = node.cost + dictionary_.connectionCost(node.rightID, 0);
        if (chosen < 0 || score < chosenScore) {
            chosen = index;
            chosenScore = score;
        }
    }
    if (chosen < 0) {
        // Only the start node reaches the end of a piece of white space.
        return firstEnding_[count] >= 0;
    }

    path_.clear();
    for (std::int32_t index = chosen; index >= 1;
         index = nodes_[static_cast<std::size_t>(index)].previous) {
        path_.push_back(index);
    }
    for (auto step = path_.rbegin(); step != path_.rend(); ++step) {
        const Node& node = nodes_[static_cast<std::size_t>(*step)];
        const std::size_t first =
            static_cast<std::size_t>(scalarAt_[static_cast<std::size_t>(node.start)]);
        path.push_back({pieceStart + static_cast<std::size_t>(node.start),
                        pieceStart + static_cast<std::size_t>(node.end), node.featureOffset,
                        infos_[first].defaultType, node.isUnknown});
    }
    return true;
}

void JapaneseLattice::writeWord(const Step& step, std::string_view text,
                                const JapaneseMecabDictionary& dictionary,
                                JapaneseTokenizer::Word& word) {
    word.surface.append(text.substr(step.start, step.end - step.start));
    if (!step.isUnknown) {
        dictionary.system().readInto(step.featureOffset, word.pron, word.kana);
    }
    word.charType = step.charType;
    word.isUnknown = step.isUnknown;
}

}  // namespace sonavex
