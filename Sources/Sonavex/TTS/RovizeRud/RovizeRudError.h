#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "Sonavex/Shared/CasedError.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudVariant.h"

namespace sonavex {

// The cases of RovizeRudError, which names them RovizeRudError::Case.
enum class RovizeRudErrorCase {
    modelNotLoaded,
    downloadFailed,
    vocabMissing,
    vocabParseFailed,
    voicePackMissing,
    voiceNotFound,
    invalidVoicePack,
    phonemeSequenceTooLong,
    inputProcessingFailed,
    acousticFramesExceedCap,
    predictionFailed,
    unexpectedOutputShape,
    nonFiniteModelOutput,
    audioConversionFailed,
};

// The one failure of the Kokoro synthesizer, thrown too by the language front ends of
// TTS/FrontEnd that were written for it and by the Kokoro phoneme vocabulary. `what()` is the
// description shown to people. Its values are the case's texts in the order the factory takes
// them: a path as its file-system form, a variant as its raw value, the error wrapped by
// predictionFailed as its description (and so compared). Two errors are equal when their case,
// values, available voices, count and cap are.
class RovizeRudError : public CasedError<RovizeRudErrorCase> {
  public:
    using Case = RovizeRudErrorCase;

    // "RovizeRud model '<name>' not loaded. Call initialize() first."
    static RovizeRudError modelNotLoaded(const std::string& name);
    // "RovizeRud download failed: <message>"
    static RovizeRudError downloadFailed(const std::string& message);
    // "RovizeRud vocab.json not found at <path>."
    static RovizeRudError vocabMissing(const std::filesystem::path& url);
    // "RovizeRud vocab.json at <path> is malformed: <detail>"
    static RovizeRudError vocabParseFailed(const std::filesystem::path& url,
                                           const std::string& detail);
    // "RovizeRud voice pack not found at <path>."
    static RovizeRudError voicePackMissing(const std::filesystem::path& url);
    // "RovizeRud voice '<voice>' is not available for the <variant> variant. Available: " and
    // the available voices joined with ", " (the blank stays when there are none).
    static RovizeRudError voiceNotFound(const std::string& voice, RovizeRudVariant variant,
                                        const std::vector<std::string>& available);
    // "RovizeRud voice pack is invalid: <detail>"
    static RovizeRudError invalidVoicePack(const std::string& detail);
    // "RovizeRud phoneme sequence has <count> characters (max 510)."
    static RovizeRudError phonemeSequenceTooLong(std::int64_t count);
    // "RovizeRud input processing failed: <detail>"
    static RovizeRudError inputProcessingFailed(const std::string& detail);
    // "RovizeRud PostAlbert produced T_a=<frames> frames > MAX_FRAMES=<cap>. Chunk the input."
    static RovizeRudError acousticFramesExceedCap(std::int64_t frames, std::int64_t cap);
    // "RovizeRud stage '<stage>' failed: " and the wrapped error's description.
    static RovizeRudError predictionFailed(const std::string& stage, std::exception_ptr error);
    // "RovizeRud stage '<stage>' returned unexpected shape (expected <expected>, got <got>)."
    static RovizeRudError unexpectedOutputShape(const std::string& stage,
                                                const std::string& expected,
                                                const std::string& got);
    // "RovizeRud stage '<stage>' returned non-finite values in '<output>'. The CoreML runtime
    // mis-executed the model on this OS (seen on iOS 27 betas, see Sonavex issue #738)."
    static RovizeRudError nonFiniteModelOutput(const std::string& stage, const std::string& output);
    // "RovizeRud audio conversion failed: <detail>"
    static RovizeRudError audioConversionFailed(const std::string& detail);

    // voiceNotFound: the available voices; empty otherwise.
    const std::vector<std::string>& availableVoices() const { return availableVoices_; }
    // phonemeSequenceTooLong: the count; acousticFramesExceedCap: the frames; 0 otherwise.
    std::int64_t count() const { return count_; }
    // acousticFramesExceedCap: the cap; 0 otherwise.
    std::int64_t cap() const { return cap_; }
    // predictionFailed: the wrapped error; empty otherwise.
    std::exception_ptr underlyingError() const { return underlying_; }

    bool operator==(const RovizeRudError& other) const {
        return CasedError::operator==(other) && availableVoices_ == other.availableVoices_ &&
               count_ == other.count_ && cap_ == other.cap_;
    }

  private:
    using CasedError::CasedError;

    std::vector<std::string> availableVoices_;
    std::int64_t count_ = 0;
    std::int64_t cap_ = 0;
    std::exception_ptr underlying_;
};

}  // namespace sonavex
