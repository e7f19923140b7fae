#pragma once

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/BpeTokenizer.h"

namespace sonavex {

// The CTC keyword-spotting model's tokenizer: the BPE tokenizer of the model's folder, with
// the two encodings vocabulary boosting needs (with and without a leading word boundary).
// Immutable and cheap to copy; copies share their tables.
class CtcTokenizer {
  public:
    // Failures of loading the tokenizer. `what()` is the message shown to people.
    class Error : public std::runtime_error {
      public:
        enum class Case {
            tokenizerNotFound,
            missingFile,
            initializationFailed,
            applicationSupportNotFound
        };

        // "tokenizer.json not found at " + the file's path.
        static Error tokenizerNotFound(std::filesystem::path file);
        // "Missing required file '" + name + "' in " + the folder's path.
        static Error missingFile(std::string name, std::filesystem::path folder);
        // "Failed to initialize HuggingFace tokenizer: " + the underlying error's description.
        static Error initializationFailed(std::exception_ptr underlying);
        // "Application Support directory not found".
        static Error applicationSupportNotFound();

        Case errorCase() const { return case_; }
        // tokenizerNotFound: the missing file; missingFile: the folder.
        const std::filesystem::path& path() const { return path_; }
        // missingFile: the file's name.
        const std::string& name() const { return name_; }
        // initializationFailed: the error the tokenizer's loading threw.
        const std::exception_ptr& underlying() const { return underlying_; }

      private:
        Error(Case errorCase, const std::string& message);

        Case case_;
        std::filesystem::path path_;
        std::string name_;
        std::exception_ptr underlying_;
    };

    explicit CtcTokenizer(BpeTokenizer bpeTokenizer) : bpeTokenizer_(std::move(bpeTokenizer)) {}

    // The tokenizer of the CTC model folder. Throws Error::tokenizerNotFound when the folder
    // holds no "tokenizer.json" (looked at first), and Error::initializationFailed wrapping
    // whatever else made the BPE tokenizer's loading fail.
    static CtcTokenizer load(const std::filesystem::path& folder);

    // `load` from getCtcModelDirectory().
    static CtcTokenizer load();

    // The 110M CTC model's folder in the engine's model cache (Application Support, then
    // "Sonavex", "Models", "parakeet-ctc-110m-coreml"), whatever variant a caller uses.
    // Nothing on disk is created or looked at. Throws Error::applicationSupportNotFound when
    // the user has no Application Support folder.
    static std::filesystem::path getCtcModelDirectory();

    // The ids of the text with the word-boundary mark in front: how a word reads when it
    // starts after a space.
    std::vector<int> encode(std::string_view text) const;
    // The ids of the text as it stands, without the mark in front.
    std::vector<int> encodeWithoutBoundary(std::string_view text) const;
    // The encoding with the boundary, then the one without it when it differs.
    std::vector<std::vector<int>> encodeVariants(std::string_view text) const;

    const BpeTokenizer& bpeTokenizer() const { return bpeTokenizer_; }

  private:
    BpeTokenizer bpeTokenizer_;
};

}  // namespace sonavex
