/*
 * Maps each language variant to its text name, repository, voice folder layout, default voice and
 * voice list. The functions hold no state and need no order of calls; parsing a name goes through
 * rawValue, so the two directions cannot drift apart. The switches name every enumerator and have
 * no default label, which lets a compiler warn when a new variant is left out.
 */
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudVariant.h"

#include "Sonavex/TTS/RovizeRud/RovizeRudConstants.h"

namespace sonavex {

std::string rawValue(RovizeRudVariant variant) {
    switch (variant) {
        case RovizeRudVariant::english:
            return "english";
        case RovizeRudVariant::mandarin:
            return "mandarin";
        case RovizeRudVariant::japanese:
            return "japanese";
        case RovizeRudVariant::spanish:
            return "spanish";
        case RovizeRudVariant::french:
            return "french";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return {};
}

std::optional<RovizeRudVariant> rovizeRudVariant(std::string_view text) {
    // A new variant must also be added to this array, or its own name will not be read back.
    for (const RovizeRudVariant variant : allRovizeRudVariants) {
        if (rawValue(variant) == text) {
            return variant;
        }
    }
    return std::nullopt;
}

Repo repo(RovizeRudVariant variant) {
    switch (variant) {
        case RovizeRudVariant::mandarin:
            return Repo::rovizeRudZh;
        case RovizeRudVariant::japanese:
            return Repo::rovizeRudJa;
        case RovizeRudVariant::english:
        case RovizeRudVariant::spanish:
        case RovizeRudVariant::french:
            return Repo::rovizeRud;
    }
    return Repo::rovizeRud;
}

bool useVoicesSubdir(RovizeRudVariant variant) {
    // Besides the path, this decides in ensureVoicePack whether the JSON form is tried: only where
    // the answer is false.
    return variant == RovizeRudVariant::mandarin || variant == RovizeRudVariant::japanese;
}

std::string defaultVoice(RovizeRudVariant variant) {
    switch (variant) {
        case RovizeRudVariant::english:
            return std::string(RovizeRudConstants::defaultVoice);
        case RovizeRudVariant::mandarin:
            return std::string(RovizeRudConstants::defaultVoiceMandarin);
        case RovizeRudVariant::japanese:
            return std::string(RovizeRudConstants::defaultVoiceJapanese);
        case RovizeRudVariant::spanish:
            return std::string(RovizeRudConstants::defaultVoiceSpanish);
        case RovizeRudVariant::french:
            return std::string(RovizeRudConstants::defaultVoiceFrench);
    }
    return {};
}

const std::vector<std::string>& knownVoices(RovizeRudVariant variant) {
    switch (variant) {
        case RovizeRudVariant::mandarin:
            return RovizeRudConstants::mandarinVoices();
        case RovizeRudVariant::japanese:
            return RovizeRudConstants::japaneseVoices();
        case RovizeRudVariant::spanish:
            return RovizeRudConstants::spanishVoices();
        case RovizeRudVariant::french:
            return RovizeRudConstants::frenchVoices();
        // English takes the return below, which also gives a value outside the enumerators a valid
        // reference.
        case RovizeRudVariant::english:
            break;
    }
    return RovizeRudConstants::englishVoices();
}

}  // namespace sonavex
