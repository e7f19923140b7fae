#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Sonavex/Shared/CasedError.h"

namespace sonavex {

// The cases of Supertonic3Error, which names them Supertonic3Error::Case.
enum class Supertonic3ErrorCase {
    modelFileNotFound,
    corruptedModel,
    downloadFailed,
    unsupportedLanguage,
    voiceStyleLoadFailed,
    voiceStyleShapeMismatch,
    unicodeIndexerLoadFailed,
    configLoadFailed,
    textTooLong,
    inferenceFailed,
    invalidTensorShape,
    notInitialized,
    emptyText,
};

// The one failure of the Supertonic-3 synthesizer, its assets and its stages. `what()` is the
// description shown to people; two errors are equal when their case and values are.
class Supertonic3Error : public CasedError<Supertonic3ErrorCase> {
  public:
    using Case = Supertonic3ErrorCase;

    // "Supertonic3 model file not found: <name>"
    static Supertonic3Error modelFileNotFound(const std::string& fileName);
    // "Supertonic3 model appears corrupted: <name> (<reason>)"
    static Supertonic3Error corruptedModel(const std::string& fileName, const std::string& reason);
    // "Supertonic3 download failed: <reason>"
    static Supertonic3Error downloadFailed(const std::string& reason);
    // "Supertonic3 unsupported language '<code>'. Available: en, ko, …, na"
    static Supertonic3Error unsupportedLanguage(const std::string& code);
    // "Supertonic3 voice style load failed at <path>: <reason>"
    static Supertonic3Error voiceStyleLoadFailed(const std::string& path,
                                                 const std::string& reason);
    // "Supertonic3 voice style <key> shape mismatch: expected [1, 50, 256], got [..]"
    static Supertonic3Error voiceStyleShapeMismatch(const std::string& key,
                                                    const std::vector<std::int64_t>& expected,
                                                    const std::vector<std::int64_t>& found);
    // "Supertonic3 unicode_indexer.json load failed: <reason>"
    static Supertonic3Error unicodeIndexerLoadFailed(const std::string& reason);
    // "Supertonic3 tts.json load failed: <reason>"
    static Supertonic3Error configLoadFailed(const std::string& reason);
    // "Supertonic3 input chunk has <length> chars; max chunk length is <maximum>."
    static Supertonic3Error textTooLong(std::int64_t length, std::int64_t maximum);
    // "Supertonic3 <stage> inference failed: <reason>"
    static Supertonic3Error inferenceFailed(const std::string& stage, const std::string& reason);
    // "Supertonic3 <name> tensor shape mismatch: expected <expected>, got <got>"
    static Supertonic3Error invalidTensorShape(const std::string& name, const std::string& expected,
                                               const std::string& got);
    // "Supertonic3 manager has not been initialized. Call initialize() first."
    static Supertonic3Error notInitialized();
    // "Supertonic3 received empty text after normalization."
    static Supertonic3Error emptyText();

  private:
    using CasedError::CasedError;
};

}  // namespace sonavex
