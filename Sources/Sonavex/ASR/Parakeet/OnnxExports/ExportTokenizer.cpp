#include "Sonavex/ASR/Parakeet/OnnxExports/ExportTokenizer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"

namespace sonavex {

namespace {

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

// Whether the byte begins a UTF-8 character.
bool startsCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// For each text, the longest other text it begins with (or, read from the back, ends with):
// its index, or `none`. A text that comes twice takes the first one's. Following these links
// from a text gives every text it begins (ends) with, longest first. In sorted order a text
// comes after every text it begins with, and the texts between them begin with those too, so
// one pass with the chain so far on a stack finds them all.
std::vector<std::size_t> longestAffixes(const std::vector<std::string_view>& texts,
                                        bool fromTheBack) {
    std::vector<std::size_t> order(texts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
        const auto x = texts[a];
        const auto y = texts[b];
        return fromTheBack
                   ? std::lexicographical_compare(x.rbegin(), x.rend(), y.rbegin(), y.rend())
                   : x < y;
    });
    const auto isAffix = [&](std::size_t affix, std::size_t text) {
        return fromTheBack ? texts[text].ends_with(texts[affix])
                           : texts[text].starts_with(texts[affix]);
    };
    std::vector<std::size_t> longest(texts.size(), none);
    std::vector<std::size_t> chain;
    for (std::size_t place = 0; place < order.size(); ++place) {
        const std::size_t text = order[place];
        if (place > 0 && texts[order[place - 1]] == texts[text]) {
            longest[text] = longest[order[place - 1]];
            continue;
        }
        while (!chain.empty() && !isAffix(chain.back(), text)) {
            chain.pop_back();
        }
        longest[text] = chain.empty() ? none : chain.back();
        chain.push_back(text);
    }
    return longest;
}

}  // namespace

std::vector<BpeTokenizer::Merge> bytePairMerges(const ExportVocabulary& vocabulary) {
    std::vector<std::string_view> texts;
    std::vector<std::int64_t> ids;
    for (const auto& [id, piece] : vocabulary.pieces) {
        texts.emplace_back(piece);
        ids.push_back(id);
    }
    const auto fronts = longestAffixes(texts, false);
    const auto backs = longestAffixes(texts, true);
    // (piece id, left id, right id, merge): sorted, the merges in rank order.
    std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t, BpeTokenizer::Merge>> ranked;
    std::vector<std::size_t> lefts;
    std::vector<std::size_t> rights;
    for (std::size_t piece = 0; piece < texts.size(); ++piece) {
        const std::string_view text = texts[piece];
        // The pieces it begins with, shortest first, and those it ends with, longest first:
        // both in the order of the splits they make.
        lefts.clear();
        for (std::size_t left = fronts[piece]; left != none; left = fronts[left]) {
            lefts.push_back(left);
        }
        std::ranges::reverse(lefts);
        rights.clear();
        for (std::size_t right = backs[piece]; right != none; right = backs[right]) {
            rights.push_back(right);
        }
        auto left = lefts.begin();
        auto right = rights.begin();
        while (left != lefts.end() && right != rights.end()) {
            const std::size_t leftSplit = texts[*left].size();
            const std::size_t rightSplit = text.size() - texts[*right].size();
            if (leftSplit == rightSplit && leftSplit > 0 && leftSplit < text.size() &&
                startsCharacter(text[leftSplit])) {
                ranked.emplace_back(ids[piece], ids[*left], ids[*right],
                                    BpeTokenizer::Merge(texts[*left], texts[*right]));
            }
            if (leftSplit <= rightSplit) {
                ++left;
            }
            if (rightSplit <= leftSplit) {
                ++right;
            }
        }
    }
    std::ranges::sort(ranked, [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a)) <
               std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
    });
    std::vector<BpeTokenizer::Merge> merges;
    merges.reserve(ranked.size());
    for (auto& entry : ranked) {
        merges.push_back(std::move(std::get<3>(entry)));
    }
    return merges;
}

void writeTokenizerFile(const std::filesystem::path& folder, const ExportVocabulary& vocabulary,
                        const std::filesystem::path& vocabularyFile) {
    const auto file = folder / "tokenizer.json";
    std::error_code unknown;
    const auto written = std::filesystem::last_write_time(file, unknown);
    if (!unknown && written >= std::filesystem::last_write_time(vocabularyFile)) {
        return;
    }
    platform::json::Value pieces = platform::json::Value::object();
    for (const auto& [id, piece] : vocabulary.pieces) {
        pieces[piece] = id;
    }
    platform::json::Value merges = platform::json::Value::array();
    for (const auto& [left, right] : bytePairMerges(vocabulary)) {
        merges.push_back(left + " " + right);
    }
    const platform::json::Value tokenizer = {
        {"model", {{"type", "BPE"}, {"unk_token", "<unk>"}, {"vocab", pieces}, {"merges", merges}}},
    };
    platform::files::writeAtomically(file, tokenizer.dump());
}

}  // namespace sonavex
