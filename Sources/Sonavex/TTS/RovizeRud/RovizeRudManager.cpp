#include "Sonavex/TTS/RovizeRud/RovizeRudManager.h"

#include <charconv>
#include <exception>
#include <utility>

#include "Platform/System/HostFacts.h"
#include "Sonavex/Shared/AudioWAV.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudSynthesizer.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

namespace sonavex {

namespace {

constexpr const char* knownCrashWarning =
    "This OS build has a known Apple BNNS bug that can intermittently crash Kokoro synthesis "
    "(EXC_BAD_ACCESS in libBNNS) regardless of compute-unit routing. macOS 26.6 fixes it; on "
    "iOS the 26.6 line still crashes. See https://github.com/sonavex/sonavex/issues?q=BNNS";

std::pair<int, int> majorAndMinor(const std::string& version) {
    int major = 0;
    int minor = 0;
    const char* end = version.data() + version.size();
    const auto [afterMajor, majorError] = std::from_chars(version.data(), end, major);
    if (majorError == std::errc() && afterMajor != end && *afterMajor == '.') {
        std::from_chars(afterMajor + 1, end, minor);
    }
    return {major, minor};
}

}  // namespace

RovizeRudManager::RovizeRudManager(RovizeRudVariant variant,
                                   std::optional<std::string> defaultVoice,
                                   std::optional<std::filesystem::path> directory,
                                   RovizeRudComputeUnits computeUnits,
                                   std::shared_ptr<RovizeRudModelStore> modelStore,
                                   RovizeRudVersion version)
    : logger_("RovizeRudManager"),
      store_(modelStore ? std::move(modelStore)
                        : std::make_shared<RovizeRudModelStore>(std::move(directory), computeUnits,
                                                                variant, version)),
      variant_(variant),
      defaultVoice_(defaultVoice ? std::move(*defaultVoice) : sonavex::defaultVoice(variant)) {}

bool RovizeRudManager::hostHasKnownSynthesisCrash() {
    const auto facts = platform::system::hostFacts();
    if (facts.operatingSystemName != "macOS") {
        return false;
    }
    const auto [major, minor] = majorAndMinor(facts.operatingSystemVersion);
    return major == 26 && (minor == 4 || minor == 5);
}

void RovizeRudManager::initialize(const std::optional<std::set<std::string>>& preloadVoices) {
    if (hostHasKnownSynthesisCrash()) {
        logger_.warning(knownCrashWarning);
    }
    store_->loadIfNeeded();
    if (preloadVoices) {
        for (const std::string& voice : *preloadVoices) {
            store_->voicePack(voice);
        }
    }
}

bool RovizeRudManager::isAvailable() {
    return store_->isLoaded();
}

void RovizeRudManager::setDefaultVoice(std::string voice) {
    executor_.isolated([&] { defaultVoice_ = std::move(voice); });
}

void RovizeRudManager::cleanup() {
    store_->cleanup();
}

RovizeRudSynthesisResult RovizeRudManager::runChain(const std::string& phonemes,
                                                    std::optional<std::string> normalizedText,
                                                    const std::optional<std::string>& voice,
                                                    float speed) {
    store_->loadIfNeeded();
    const RovizeRudVocab vocab = store_->vocabulary();
    const std::string name = voice ? *voice : executor_.isolated([&] { return defaultVoice_; });
    const auto pack = store_->voicePack(name);
    const std::vector<std::int32_t> ids = vocab.encode(phonemes);
    // The style row follows the phonemes' length, not the ids': unknown scalars still count.
    const auto style = pack->slice(static_cast<int>(RovizeRudVocab::phonemeLength(phonemes)));
    RovizeRudSynthesisResult result =
        store_->version() == RovizeRudVersion::v3
            ? store_->synthesizeV3(ids, style.styleS, style.styleTimbre, speed)
            : RovizeRudSynthesizer::synthesize(ids, style.styleS, style.styleTimbre, speed,
                                               *store_);
    result.normalizedText = std::move(normalizedText);
    result.phonemes = phonemes;
    return result;
}

RovizeRudSynthesisResult RovizeRudManager::synthesizeFromPhonemesDetailed(
    const std::string& phonemes, const std::optional<std::string>& voice, float speed) {
    return runChain(phonemes, std::nullopt, voice, speed);
}

std::vector<std::uint8_t> RovizeRudManager::synthesizeFromPhonemes(
    const std::string& phonemes, const std::optional<std::string>& voice, float speed) {
    return rovizeRudWAV(synthesizeFromPhonemesDetailed(phonemes, voice, speed));
}

std::vector<std::uint8_t> rovizeRudWAV(const RovizeRudSynthesisResult& result) {
    try {
        return AudioWAV::data(result.samples, result.sampleRate, false);
    } catch (const std::exception& error) {
        throw RovizeRudError::audioConversionFailed(error.what());
    }
}

}  // namespace sonavex
