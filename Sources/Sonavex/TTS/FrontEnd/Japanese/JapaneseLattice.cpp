#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseLattice.h"

#include <algorithm>
#include <span>

#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex {

namespace {

std::int32_t utf8LengthOf(char32_t scalar) {
    return scalar < 0x80 ? 1 : scalar < 0x800 ? 2 : scalar < 0x10000 ? 3 : 4;
}

}  // namespace

JapaneseLattice::JapaneseLattice(const JapaneseMecabDictionary& dictionary)
    : dictionary_(dictionary), templates_(dictionary.categoryNames().size() + 1) {}

void JapaneseLattice::load(std::string_view piece) {
    scalars_.clear();
    offsets_.clear();
    infos_.clear();
    scalarAt_.assign(piece.size() + 1, -1);
    std::int32_t offset = 0;
    while (static_cast<std::size_t>(offset) < piece.size()) {
        const char32_t scalar =
            platform::text::firstScalar(piece.substr(static_cast<std::size_t>(offset)));
        scalarAt_[static_cast<std::size_t>(offset)] = static_cast<std::int32_t>(offsets_.size());
        scalars_.push_back(scalar);
        offsets_.push_back(offset);
        infos_.push_back(dictionary_.charInfo(scalar));
        offset = std::min(offset + utf8LengthOf(scalar), static_cast<std::int32_t>(piece.size()));
    }
    scalarAt_[static_cast<std::size_t>(offset)] = static_cast<std::int32_t>(offsets_.size());
    offsets_.push_back(offset);
    runs_.fill({});

    nodes_.clear();
    nodes_.push_back(Node{});
    links_.clear();
    firstLink_.assign(scalars_.size() + 1, -1);
    lastLink_.assign(scalars_.size() + 1, -1);
    noteEnding(0, 0);
}

void JapaneseLattice::noteEnding(std::size_t boundary, std::int32_t node) {
    const auto link = static_cast<std::int32_t>(links_.size());
    links_.push_back({node, -1});
    if (firstLink_[boundary] < 0) {
        firstLink_[boundary] = link;
    } else {
        links_[static_cast<std::size_t>(lastLink_[boundary])].next = link;
    }
    lastLink_[boundary] = link;
}

std::size_t JapaneseLattice::endOfRun(std::size_t first, int category) {
    Run& run = runs_[static_cast<std::size_t>(category)];
    if (first < run.start || first >= run.end) {
        const std::uint32_t bit = 1U << category;
        run.start = first;
        run.end = first;
        while (run.end < infos_.size() && (infos_[run.end].typeMask & bit) != 0) {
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
        if (last >= infos_.size() || (infos_[last].typeMask & bit) == 0) {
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

const std::vector<JapaneseLattice::Entry>& JapaneseLattice::unknownTemplates(int category) {
    const auto& names = dictionary_.categoryNames();
    const bool named = category >= 0 && static_cast<std::size_t>(category) < names.size();
    auto& slot = templates_[named ? static_cast<std::size_t>(category) : names.size()];
    if (!slot) {
        slot = dictionary_.unknown().entries(
            named ? std::string_view(names[static_cast<std::size_t>(category)])
                  : std::string_view("DEFAULT"));
    }
    return *slot;
}

bool JapaneseLattice::appendCheapestPath(std::string_view piece, std::size_t pieceStart,
                                         std::vector<Step>& path) {
    load(piece);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(piece.data()),
                                              piece.size());
    const std::size_t count = scalars_.size();

    for (std::size_t index = 0; index < count; ++index) {
        if (firstLink_[index] < 0) {
            continue;
        }
        const std::int32_t start = offsets_[index];
        if (platform::text::isWhiteSpace(scalars_[index])) {
            // Appending to the next position's chain may move the links, so each is read anew.
            for (std::int32_t link = firstLink_[index]; link >= 0;
                 link = links_[static_cast<std::size_t>(link)].next) {
                noteEnding(index + 1, links_[static_cast<std::size_t>(link)].node);
            }
            continue;
        }
        candidates_.clear();
        known_.clear();
        dictionary_.system().appendEntries(bytes, static_cast<std::size_t>(start), known_);
        for (const Entry& entry : known_) {
            candidates_.push_back({static_cast<std::int32_t>(entry.byteLength), entry.leftID,
                                   entry.rightID, entry.cost,
                                   static_cast<std::uint32_t>(entry.featureOffset), false});
        }
        const CharInfo& info = infos_[index];
        const int category = info.defaultType;
        if (candidates_.empty() || info.invoke) {
            const std::vector<Entry>& templates = unknownTemplates(category);
            if (!templates.empty()) {
                collectUnknownLengths(index, category);
                for (const std::int32_t length : lengths_) {
                    for (const Entry& entry : templates) {
                        candidates_.push_back({length, entry.leftID, entry.rightID, entry.cost,
                                               static_cast<std::uint32_t>(entry.featureOffset),
                                               true});
                    }
                }
            }
        }

        for (const Candidate& candidate : candidates_) {
            // An empty key (a damaged trie) would end where this position already passed, and a
            // key ending inside a character is where no path continues or finishes: neither can
            // take part in the result.
            const std::int64_t end = static_cast<std::int64_t>(start) + candidate.byteLength;
            if (candidate.byteLength <= 0 || end >= static_cast<std::int64_t>(scalarAt_.size()) ||
                scalarAt_[static_cast<std::size_t>(end)] < 0) {
                continue;
            }
            std::int32_t best = -1;
            std::int64_t bestCost = 0;
            for (std::int32_t link = firstLink_[index]; link >= 0;
                 link = links_[static_cast<std::size_t>(link)].next) {
                const std::int32_t previous = links_[static_cast<std::size_t>(link)].node;
                const Node& node = nodes_[static_cast<std::size_t>(previous)];
                const std::int64_t cost =
                    node.cost + candidate.cost +
                    dictionary_.connectionCost(node.rightID, candidate.leftID);
                if (best < 0 || cost < bestCost) {
                    best = previous;
                    bestCost = cost;
                }
            }
            nodes_.push_back({bestCost, start, static_cast<std::int32_t>(end), candidate.rightID,
                              best, candidate.featureOffset, category, candidate.isUnknown});
            noteEnding(static_cast<std::size_t>(scalarAt_[static_cast<std::size_t>(end)]),
                       static_cast<std::int32_t>(nodes_.size()) - 1);
        }
    }

    std::int32_t chosen = -1;
    std::int64_t chosenScore = 0;
    for (std::int32_t link = firstLink_[count]; link >= 0;
         link = links_[static_cast<std::size_t>(link)].next) {
        const std::int32_t index = links_[static_cast<std::size_t>(link)].node;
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
        return firstLink_[count] >= 0;
    }

    path_.clear();
    for (std::int32_t index = chosen; index >= 1;
         index = nodes_[static_cast<std::size_t>(index)].previous) {
        path_.push_back(index);
    }
    for (auto step = path_.rbegin(); step != path_.rend(); ++step) {
        const Node& node = nodes_[static_cast<std::size_t>(*step)];
        path.push_back({pieceStart + static_cast<std::size_t>(node.start),
                        pieceStart + static_cast<std::size_t>(node.end), node.featureOffset,
                        node.charType, node.isUnknown});
    }
    return true;
}

JapaneseTokenizer::Word JapaneseLattice::word(const Step& step, std::string_view text,
                                              const JapaneseMecabDictionary& dictionary) {
    JapaneseTokenizer::Word word;
    word.surface = std::string(text.substr(step.start, step.end - step.start));
    if (!step.isUnknown) {
        JapaneseMecabDictionary::Feature feature = dictionary.system().feature(step.featureOffset);
        word.pron = std::move(feature.pron);
        word.kana = std::move(feature.kana);
    }
    word.charType = step.charType;
    word.isUnknown = step.isUnknown;
    return word;
}

}  // namespace sonavex
