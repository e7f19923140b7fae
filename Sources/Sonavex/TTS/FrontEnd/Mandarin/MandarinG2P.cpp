/*
 * Turns Mandarin text into a phoneme string. phonemize spells out numbers, normalizes, splits the
 * text into grapheme clusters, segments them, lets the g2pW model replace readings of ambiguous
 * characters, and assembles the segments. Segmentation already supplies a usable reading for those
 * characters, so the model step is optional and its failure is not fatal. Positions passed between
 * the steps count grapheme clusters of the normalized text, not bytes of the input.
 */
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinG2P.h"

#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinAssembly.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinPolyphoneCatalog.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinTextNormalization.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

namespace sonavex {

MandarinG2P::MandarinG2P(MandarinPinyinDict dict, std::shared_ptr<const MandarinJiebaHmm> jiebaHmm,
                         std::shared_ptr<MandarinG2pwModel> g2pw)
    : dict_(std::make_shared<const MandarinPinyinDict>(std::move(dict))),
      jiebaHmm_(std::move(jiebaHmm)),
      g2pw_(std::move(g2pw)) {}

MandarinG2P::MandarinG2P(MandarinPinyinDict dict, MandarinCustomLexicon customLexicon)
    : dict_(std::make_shared<const MandarinPinyinDict>(std::move(dict))),
      customLexicon_(std::move(customLexicon)) {}

const AppLogger& MandarinG2P::logger() {
    static const AppLogger instance("MandarinG2P");
    return instance;
}

// One matching scalar is enough: "GPS导航" gives true, while "GPS 3" and empty text give false.
// U+3007 (〇) is tested by itself because it lies outside the ranges.
bool MandarinG2P::looksLikeHanzi(std::string_view text) {
    for (const char32_t scalar : platform::text::unicodeScalars(text)) {
        if ((scalar >= 0x4E00 && scalar <= 0x9FFF) || (scalar >= 0x3400 && scalar <= 0x4DBF) ||
            (scalar >= 0xF900 && scalar <= 0xFAFF) || (scalar >= 0x20000 && scalar <= 0x2FA1F) ||
            (scalar >= 0x30000 && scalar <= 0x3134F) || scalar == 0x3007) {
            return true;
        }
    }
    return false;
}

MandarinG2P::SegmentResult MandarinG2P::segment(std::span<const std::string> chars) const {
    return MandarinSegmentation::segment(chars, {*dict_, jiebaHmm_.get(), customLexicon_});
}

std::string MandarinG2P::textForPhonemizer(std::string_view text) {
    // Numbers are read out first, so normalizeText works on the spelled words and not on the
    // original digits.
    return MandarinTextNormalization::normalizeText(
        Numbers::readNumbers(text, Numbers::mandarinNumberSpeller()));
}

std::string MandarinG2P::phonemize(std::string_view text) const {
    const std::string normalized = textForPhonemizer(text);
    // Input that was not empty can also end here, when normalization leaves nothing of it.
    if (normalized.empty()) {
        throw RovizeRudError::inputProcessingFailed("(empty input)");
    }
    const std::vector<std::string> chars = platform::text::graphemeClusters(normalized);
    SegmentResult result = segment(chars);
    // This must get the same chars that segment saw, because the targets' charPos values index
    // that list.
    resolvePolyphones(chars, result);
    std::string phonemes = MandarinAssembly::assemble(result.segments, logger());
    if (phonemes.empty()) {
        // The message quotes the caller's text, which may be ill-formed UTF-8, so it is repaired
        // first.
        throw RovizeRudError::inputProcessingFailed(
            "Mandarin G2P produced no phonemes for input '" + platform::text::repairedUTF8(text) +
            "'");
    }
    return phonemes;
}

void MandarinG2P::resolvePolyphones(const std::vector<std::string>& chars,
                                    SegmentResult& result) const {
    if (!g2pw_ || result.targets.empty()) {
        return;
    }
    // Kept parallel to result.targets: entry i belongs to target i, which the loop at the end
    // relies on.
    std::vector<int> positions;
    positions.reserve(result.targets.size());
    for (const auto& target : result.targets) {
        // A position past the model's integers can never be encoded; -1 is skipped alike.
        positions.push_back(target.charPos <=
                                    static_cast<std::size_t>(std::numeric_limits<int>::max())
                                ? static_cast<int>(target.charPos)
                                : -1);
    }
    std::unordered_map<int, std::string> labels;
    try {
        labels = g2pw_->disambiguate(chars, positions);
    } catch (const std::exception& error) {
        // No segment has been touched yet, so returning here leaves the readings chosen by
        // segmentation in place and phonemize carries on.
        logger().warning(std::string("g2pW disambiguation failed (") + error.what() +
                         ") \u2014 falling back to dict pick");
        return;
    }
    for (std::size_t index = 0; index < result.targets.size(); ++index) {
        // Labels are keyed by character position, not by target order. A target without a label
        // keeps its segment as it was.
        const auto label = labels.find(positions[index]);
        if (label != labels.end()) {
            // The segment is replaced in place, without inserting or removing any, so the
            // segmentIdx of later targets stays valid.
            result.segments[result.targets[index].segmentIdx] =
                MandarinSegmentation::BopomofoOverrideSegment{
                    MandarinPolyphoneCatalog::toneDigitForm(label->second)};
        }
    }
}

}  // namespace sonavex
