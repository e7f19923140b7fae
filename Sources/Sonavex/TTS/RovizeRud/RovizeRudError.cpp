/*
 * Builds the module's errors, one factory per case. Each factory pairs the case with a finished
 * message and a list of the strings that went into it, so a caller can get at them without parsing
 * the message. Factories with more to carry, such as counts, the available voices or the
 * underlying exception, set those fields on a named error before returning it.
 */
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

#include <utility>

namespace sonavex {
namespace {

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t index = 0; index < items.size(); ++index) {
        // The separator goes before every item but the first, so two items give "a, b" and an
        // empty list gives an empty text.
        text += (index == 0 ? "" : ", ") + items[index];
    }
    return text;
}

std::string descriptionOf(const std::exception_ptr& error) {
    try {
        // Rethrowing a null pointer is undefined behaviour, so null skips to the fallback text at
        // the end.
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const std::exception& caught) {
        // Rethrowing is the way to reach the message inside an exception_ptr. The text is copied
        // into the returned string, so it outlives the caught exception.
        return caught.what();
    } catch (...) {
    }
    return "unknown error";
}

}  // namespace

RovizeRudError RovizeRudError::modelNotLoaded(const std::string& name) {
    return {Case::modelNotLoaded,
            "RovizeRud model '" + name + "' not loaded. Call initialize() first.",
            {name}};
}

RovizeRudError RovizeRudError::downloadFailed(const std::string& message) {
    return {Case::downloadFailed, "RovizeRud download failed: " + message, {message}};
}

RovizeRudError RovizeRudError::vocabMissing(const std::filesystem::path& url) {
    return {Case::vocabMissing,
            "RovizeRud vocab.json not found at " + url.string() + ".",
            {url.string()}};
}

RovizeRudError RovizeRudError::vocabParseFailed(const std::filesystem::path& url,
                                                const std::string& detail) {
    // The path comes first in the list and the parse detail second; code that reads the entries by
    // position depends on this order.
    return {Case::vocabParseFailed,
            "RovizeRud vocab.json at " + url.string() + " is malformed: " + detail,
            {url.string(), detail}};
}

RovizeRudError RovizeRudError::voicePackMissing(const std::filesystem::path& url) {
    return {Case::voicePackMissing,
            "RovizeRud voice pack not found at " + url.string() + ".",
            {url.string()}};
}

RovizeRudError RovizeRudError::voiceNotFound(const std::string& voice, RovizeRudVariant variant,
                                             const std::vector<std::string>& available) {
    // The string list holds only the voice and the variant. The available names are joined into
    // the message and also kept whole in availableVoices_.
    RovizeRudError error{Case::voiceNotFound,
                         "RovizeRud voice '" + voice + "' is not available for the " +
                             rawValue(variant) + " variant. Available: " + joined(available),
                         {voice, rawValue(variant)}};
    error.availableVoices_ = available;
    return error;
}

RovizeRudError RovizeRudError::invalidVoicePack(const std::string& detail) {
    return {Case::invalidVoicePack, "RovizeRud voice pack is invalid: " + detail, {detail}};
}

RovizeRudError RovizeRudError::phonemeSequenceTooLong(std::int64_t count) {
    RovizeRudError error{
        Case::phonemeSequenceTooLong,
        "RovizeRud phoneme sequence has " + std::to_string(count) + " characters (max 510).",
        {}};
    error.count_ = count;
    return error;
}

RovizeRudError RovizeRudError::inputProcessingFailed(const std::string& detail) {
    return {Case::inputProcessingFailed, "RovizeRud input processing failed: " + detail, {detail}};
}

RovizeRudError RovizeRudError::acousticFramesExceedCap(std::int64_t frames, std::int64_t cap) {
    RovizeRudError error{Case::acousticFramesExceedCap,
                         "RovizeRud PostAlbert produced T_a=" + std::to_string(frames) +
                             " frames > MAX_FRAMES=" + std::to_string(cap) + ". Chunk the input.",
                         {}};
    // count_ holds frames here, whereas phonemeSequenceTooLong stores characters in it, so its
    // unit depends on the case. With 2100 frames and a cap of 2000 the message reads "T_a=2100
    // frames > MAX_FRAMES=2000".
    error.count_ = frames;
    error.cap_ = cap;
    return error;
}

RovizeRudError RovizeRudError::predictionFailed(const std::string& stage,
                                                std::exception_ptr underlying) {
    // Read before underlying is moved into the error below. A null pointer is accepted and
    // described as "unknown error".
    const std::string description = descriptionOf(underlying);
    RovizeRudError error{Case::predictionFailed,
                         "RovizeRud stage '" + stage + "' failed: " + description,
                         {stage, description}};
    // Keeps the original exception beside its text, so its type is not lost to whoever handles
    // this error.
    error.underlying_ = std::move(underlying);
    return error;
}

RovizeRudError RovizeRudError::unexpectedOutputShape(const std::string& stage,
                                                     const std::string& expected,
                                                     const std::string& got) {
    return {Case::unexpectedOutputShape,
            "RovizeRud stage '" + stage + "' returned unexpected shape (expected " + expected +
                ", got " + got + ").",
            {stage, expected, got}};
}

RovizeRudError RovizeRudError::nonFiniteModelOutput(const std::string& stage,
                                                    const std::string& output) {
    // The finding is the caller's, and the cause in the message is fixed wording, the same for
    // every stage and system. For a bad duration the list is "postAlbert", "duration".
    return {Case::nonFiniteModelOutput,
            "RovizeRud stage '" + stage + "' returned non-finite values in '" + output +
                "'. The CoreML runtime mis-executed the model on this OS (seen on iOS 27 betas, "
                "see Sonavex issue #738).",
            {stage, output}};
}

RovizeRudError RovizeRudError::audioConversionFailed(const std::string& detail) {
    return {Case::audioConversionFailed, "RovizeRud audio conversion failed: " + detail, {detail}};
}

}  // namespace sonavex
