#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonavex {

// The one failure of the Supertonic-3 synthesizer, its assets and its stages. `what()` is the
// description shown to people; two errors are equal when their case and values are.
class Supertonic3Error : public std::runtime_error {
  public:
    enum class Case {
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

    Case errorCase() const { return case_; }
    // The case's values in the order the maker takes them, integers in decimal.
    const std::vector<std::string>& values() const { return values_; }

    bool operator==(const Supertonic3Error& other) const {
        return case_ == other.case_ && values_ == other.values_;
    }

  private:
    Supertonic3Error(Case errorCase, const std::string& description,
                     std::vector<std::string> values);

    Case case_;
    std::vector<std::string> values_;
};

}  // namespace sonavex
