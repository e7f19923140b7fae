/*
 * Looks up languages, quantizations and voices in the header's fixed tables and converts them to
 * and from the strings used in variant names and voice paths. Parsing walks a table and compares
 * each entry's rawValue with the input, so a spelling is written in one place and both directions
 * agree.
 */
#include "Sonavex/TTS/Supertonic3/Supertonic3Constants.h"

#include <algorithm>

#include "Platform/Text/CaseMapping.h"

namespace sonavex {

namespace Supertonic3Constants {

bool isAvailableLanguage(std::string_view code) {
    return std::ranges::find(availableLanguages, code) != availableLanguages.end();
}

bool isCJKLanguage(std::string_view code) {
    return std::ranges::find(cjkLanguages, code) != cjkLanguages.end();
}

int maxChunkLength(std::string_view language) {
    return isCJKLanguage(language) ? maxChunkLengthCJK : maxChunkLengthLatin;
}

}  // namespace Supertonic3Constants

std::string_view rawValue(Supertonic3Quantization quantization) {
    switch (quantization) {
        case Supertonic3Quantization::int8:
            return "int8";
        case Supertonic3Quantization::int6:
            return "int6";
        case Supertonic3Quantization::int4:
            return "int4";
    }
    // Reached only by a value outside the three enumerators, such as one made by a cast; without
    // it control would run off the end.
    return "int4";
}

std::optional<Supertonic3Quantization> supertonic3Quantization(std::string_view raw) {
    for (const auto quantization : allSupertonic3Quantizations) {
        if (rawValue(quantization) == raw) {
            return quantization;
        }
    }
    return std::nullopt;
}

std::optional<Supertonic3Quantization> Supertonic3VectorEstimator::quantization() const {
    if (const auto* dynamic = std::get_if<Dynamic>(&choice_)) {
        return dynamic->quantization;
    }
    if (const auto* bucketed = std::get_if<AneBucketed>(&choice_)) {
        return bucketed->quantization;
    }
    return std::nullopt;
}

std::optional<std::string> Supertonic3VectorEstimator::downloadVariant() const {
    if (const auto* dynamic = std::get_if<Dynamic>(&choice_)) {
        return "dyn-" + std::string(rawValue(dynamic->quantization));
    }
    // The default choice, bucketed with int4, gives "ane-int4".
    if (const auto* bucketed = std::get_if<AneBucketed>(&choice_)) {
        return "ane-" + std::string(rawValue(bucketed->quantization));
    }
    return std::nullopt;
}

std::string_view rawValue(Supertonic3Voice voice) {
    // Indexed by the enumerator's position, so the names must keep the order of Supertonic3Voice
    // and grow with it: m1 is the sixth enumerator, index 5, and reads "M1".
    static constexpr std::array<std::string_view, 10> names{"F1", "F2", "F3", "F4", "F5",
                                                            "M1", "M2", "M3", "M4", "M5"};
    return names[static_cast<std::size_t>(voice)];
}

std::optional<Supertonic3Voice> supertonic3Voice(std::string_view name) {
    // The raw values are upper case, so "f3" becomes "F3" and matches, while "F6" or an empty name
    // ends in none.
    const std::string upper = platform::text::uppercased(name);
    for (const auto voice : allSupertonic3Voices) {
        if (rawValue(voice) == upper) {
            return voice;
        }
    }
    return std::nullopt;
}

std::string fileName(Supertonic3Voice voice) {
    return "voice_styles/" + std::string(rawValue(voice)) + ".json";
}

}  // namespace sonavex
