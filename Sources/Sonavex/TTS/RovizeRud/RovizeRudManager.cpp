/*
 * Speaks text or phoneme strings by driving one model store, the front ends and the shared chunk
 * loop. Text passes through resolveFrontend to speakPhonemes, which cuts the phoneme string and
 * hands each piece to runChain; the synthesizeFromPhonemes calls go to runChain directly and are
 * never cut. runChain loads the store itself, picks the voice, encodes the phonemes and runs the
 * pipeline of the store's version, so no call to initialize has to come first. The default voice
 * is the state that requests and setDefaultVoice share, and both reach it through the executor.
 */
#include "Sonavex/TTS/RovizeRud/RovizeRudManager.h"

#include <charconv>
#include <exception>
#include <utility>

#include "Platform/System/HostFacts.h"
#include "Sonavex/Shared/AudioWAV.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudSynthesizer.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudConstants.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "Sonavex/TTS/Shared/ChunkedSynthesis.h"
#include "Sonavex/TTS/Shared/PhonemeChunker.h"

namespace sonavex {

namespace {

// Logged by initialize, which then carries on: the warning refuses nothing.
constexpr const char* knownCrashWarning =
    "This OS build has a known Apple BNNS bug that can intermittently crash Kokoro synthesis "
    "(EXC_BAD_ACCESS in libBNNS) regardless of compute-unit routing. macOS 26.6 fixes it; on "
    "iOS the 26.6 line still crashes. See https://github.com/sonavex/sonavex/issues?q=BNNS";

// Reads the leading "major.minor" of a version without throwing. A part that does not parse stays
// 0: "26.4.1" gives {26, 4}, "26" gives {26, 0} and an empty string gives {0, 0}.
std::pair<int, int> majorAndMinor(const std::string& version) {
    int major = 0;
    int minor = 0;
    const char* end = version.data() + version.size();
    const auto [afterMajor, majorError] = std::from_chars(version.data(), end, major);
    // The end test must come before the dereference, because a version such as "26" leaves
    // afterMajor at the end of the string.
    if (majorError == std::errc() && afterMajor != end && *afterMajor == '.') {
        // The result is not checked, since from_chars leaves minor at 0 when it fails. It stops at
        // the first character that is no digit, so a patch number is ignored.
        std::from_chars(afterMajor + 1, end, minor);
    }
    return {major, minor};
}

}  // namespace

// store_ is declared before englishFrontEnd_ and so is built first; the front end is constructed
// from it, and swapping the two members would hand it an unbuilt pointer. The default voice
// function is qualified because the parameter of the same name hides it.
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
      defaultVoice_(defaultVoice ? std::move(*defaultVoice) : sonavex::defaultVoice(variant)),
      englishFrontEnd_(store_) {}

bool RovizeRudManager::hostHasKnownSynthesisCrash() {
    const auto facts = platform::system::hostFacts();
    if (facts.operatingSystemName != "macOS") {
        return false;
    }
    const auto [major, minor] = majorAndMinor(facts.operatingSystemVersion);
    // The patch number plays no part: 26.4.1 matches as 26.4 does, while 26.3 and 26.6 do not. A
    // version that cannot be read counts as 0.0 and does not match.
    return major == 26 && (minor == 4 || minor == 5);
}

void RovizeRudManager::initialize(const std::optional<std::set<std::string>>& preloadVoices) {
    if (hostHasKnownSynthesisCrash()) {
        logger_.warning(knownCrashWarning);
    }
    store_->loadIfNeeded();
    RovizeRudTextRouting::warmUp(variant_, *store_, englishFrontEnd_);
    // A std::set is walked in sorted order, so voices load by name and not as the caller listed
    // them. If af_a fails, af_b is not tried.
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
    // Goes through the same executor as the read in runChain, so that a request does not read the
    // string while it is being replaced.
    executor_.isolated([&] { defaultVoice_ = std::move(voice); });
}

void RovizeRudManager::cleanup() {
    store_->cleanup();
    englishFrontEnd_.dropPhonemizer();
}

void RovizeRudManager::setMandarinCustomLexicon(MandarinCustomLexicon lexicon) {
    store_->setMandarinCustomLexicon(std::move(lexicon));
}

void RovizeRudManager::setEnglishCustomLexicon(RovizeRudEnglishFrontEnd::CustomLexicon lexicon) {
    englishFrontEnd_.setCustomLexicon(std::move(lexicon));
}

void RovizeRudManager::prepareEnglishFrontend() {
    englishFrontEnd_.prepare();
}

std::string RovizeRudManager::englishPhonemes(std::string_view text) {
    return englishFrontEnd_.phonemes(text);
}

RovizeRudTextRouting::FrontEndResult RovizeRudManager::resolveFrontend(std::string_view text) {
    return RovizeRudTextRouting::resolve(variant_, text, *store_, englishFrontEnd_);
}

std::string RovizeRudManager::phonemes(std::string_view text) {
    return resolveFrontend(text).phonemes;
}

RovizeRudSynthesisResult RovizeRudManager::synthesizeDetailed(
    std::string_view text, const std::optional<std::string>& voice, float speed) {
    auto [normalizedText, phonemes] = resolveFrontend(text);
    return speakPhonemes(std::move(phonemes), std::move(normalizedText), voice, speed, {});
}

// Plans the chunks, runs them through the shared loop and puts the parts back together. The loop
// joins the audio, the state passed from step to step gathers the remaining fields, and the text
// and phonemes of the whole request are set at the end.
RovizeRudSynthesisResult RovizeRudManager::speakPhonemes(std::string phonemes,
                                                         std::optional<std::string> normalizedText,
                                                         const std::optional<std::string>& voice,
                                                         float speed,
                                                         const SynthesisProgressHandler& progress) {
    ChunkPlan<std::string> plan{
        PhonemeChunker::chunk(phonemes, RovizeRudConstants::maxPhonemeLength,
                              PhonemeChunker::defaultBoundaryPunctuation(), true)};
    // With fewer than two chunks the caller's own string is put back, so a short one runs exactly
    // as given, outer blanks included, and an empty plan still runs once. The exception needs a
    // piece to exist: 512 scalars with four blanks at the ends run as the trimmed 508.
    if (plan.chunks.size() < 2) {
        // A string over the limit can still be one piece once the white space at its ends is
        // trimmed: that piece runs, not the string the encoder would refuse.
        const bool trimmedToFit =
            plan.chunks.size() == 1 &&
            RovizeRudVocab::phonemeLength(phonemes) >
                static_cast<std::size_t>(RovizeRudConstants::maxPhonemeLength);
        plan.chunks = {trimmedToFit ? std::move(plan.chunks.front()) : phonemes};
    }
    // The samples join into one recording sized from the plan by the shared loop. The joined ids
    // and durations travel from chunk to chunk as the loop's state, sized before the first chunk
    // runs (a chunk has at most its scalars and the two boundary ids), so that none of them grows
    // by doubling while the chunks' own arrays come and go around it.
    RovizeRudSynthesisResult joined;
    joined.usedFastVocoder = true;
    std::size_t plannedIds = 0;
    // Weights must stay in the order of the chunks, one for each. Chunks of 500 and 120 scalars
    // get the weights 500 and 120 and reserve 502 + 122 = 624 ids.
    for (const std::string& chunk : plan.chunks) {
        const std::size_t scalars = RovizeRudVocab::phonemeLength(chunk);
        plan.weights.push_back(scalars);
        plannedIds += scalars + 2;
    }
    joined.inputIds.reserve(plannedIds);
    joined.predictedDurations.reserve(plannedIds);
    const auto step = [&](const std::string& chunk, RovizeRudSynthesisResult result) {
        // The chunk gets no normalized text, because that text belongs to the whole request and is
        // set after the loop.
        RovizeRudSynthesisResult spoken = runChain(chunk, std::nullopt, voice, speed);
        // The result plays at the first chunk's rate.
        if (result.sampleRate == 0) {
            result.sampleRate = spoken.sampleRate;
        }
        // The samples go to the loop, which joins the audio, and are moved out before spoken
        // itself is given away to the append.
        ChunkAudio audio{std::move(spoken.samples)};
        result.append(std::move(spoken));
        return ChunkStepResult<RovizeRudSynthesisResult>{std::move(audio), std::move(result)};
    };
    auto spoken =
        synthesizeChunks(plan, std::move(joined), step, AudioJoin{}, {.progress = progress});
    RovizeRudSynthesisResult result = std::move(spoken.state);
    result.samples = std::move(spoken.samples);
    // Set after the loop, so that the request's text and uncut phoneme string replace whatever the
    // chunk results left in these fields.
    result.normalizedText = std::move(normalizedText);
    result.phonemes = std::move(phonemes);
    return result;
}

std::vector<std::uint8_t> RovizeRudManager::synthesize(std::string_view text,
                                                       const std::optional<std::string>& voice,
                                                       float speed) {
    return rovizeRudWAV(synthesizeDetailed(text, voice, speed));
}

// Runs one phoneme string in a single pass, without cutting it; speakPhonemes calls it once for
// each chunk.
RovizeRudSynthesisResult RovizeRudManager::runChain(const std::string& phonemes,
                                                    std::optional<std::string> normalizedText,
                                                    const std::optional<std::string>& voice,
                                                    float speed) {
    // Repeated for each chunk, since cleanup may have dropped the models after the previous one.
    store_->loadIfNeeded();
    const RovizeRudVocab vocab = store_->vocabulary();
    // The default name is copied out inside the executor, so the rest of this run keeps one voice
    // even if setDefaultVoice is called meanwhile.
    const std::string name = voice ? *voice : executor_.isolated([&] { return defaultVoice_; });
    // Fetched before the phonemes are encoded, so a bad voice is reported ahead of a string that
    // is too long.
    const auto pack = store_->voicePack(name);
    const std::vector<std::int32_t> ids = vocab.encode(phonemes);
    // The style row follows the phonemes' length, not the ids': unknown scalars still count.
    const auto style = pack->slice(static_cast<int>(RovizeRudVocab::phonemeLength(phonemes)));
    // The store's version decides, not the constructor's argument, which is ignored when a store
    // was passed in.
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

void RovizeRudManager::loadModels() {
    initialize();
}

SynthesizedAudio RovizeRudManager::speakRequest(const SpeechSynthesisRequest& request,
                                                const SynthesisProgressHandler& progress) {
    // Tested before the input kind is looked at, so blank phonemes are refused like blank text,
    // and before a front end or model is touched.
    if (isBlankText(request.text)) {
        throw RovizeRudError::inputProcessingFailed("(empty input)");
    }
    // An empty name becomes no name, which makes runChain fall back to the default voice; passed
    // on as it is, it would be looked up as a voice.
    const std::optional<std::string> voice =
        request.voice.name.empty() ? std::nullopt : std::optional(request.voice.name);
    // The default applies only when the request has no speed; a given value is passed on
    // unchanged.
    const float speed = request.speed.value_or(RovizeRudConstants::defaultSpeed);
    RovizeRudSynthesisResult result;
    if (request.input == SpeechSynthesisRequest::Input::phonemes) {
        result = speakPhonemes(request.text, std::nullopt, voice, speed, progress);
    } else {
        auto [normalizedText, phonemes] = resolveFrontend(request.text);
        result =
            speakPhonemes(std::move(phonemes), std::move(normalizedText), voice, speed, progress);
    }
    // Only the audio and its rate leave here; the ids, durations and phonemes of the result are
    // dropped.
    return {std::move(result.samples), result.sampleRate};
}

std::vector<std::uint8_t> rovizeRudWAV(const RovizeRudSynthesisResult& result) {
    try {
        return AudioWAV::data(result.samples, result.sampleRate, false);
    } catch (const std::exception& error) {
        // Turns the encoder's exception into this synthesizer's own error type and keeps its
        // description.
        throw RovizeRudError::audioConversionFailed(error.what());
    }
}

}  // namespace sonavex
