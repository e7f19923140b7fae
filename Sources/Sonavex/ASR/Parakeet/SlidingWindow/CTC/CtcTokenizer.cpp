/*
 * Wraps the BPE tokenizer of a CTC model folder and turns failures to load it into
 * CtcTokenizer::Error. Loading checks for the file first, then builds the BPE tokenizer; the
 * encode methods only pass text on to it with different flags.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcTokenizer.h"

#include <utility>

#include "Platform/Errors/Error.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace sonavex {

// Reached through the factories below, each of which fills only the fields that belong to its
// case; the others stay empty or null.
CtcTokenizer::Error::Error(Case errorCase, const std::string& message)
    : std::runtime_error(message), case_(errorCase) {}

CtcTokenizer::Error CtcTokenizer::Error::tokenizerNotFound(std::filesystem::path file) {
    // The message is built while `file` still holds the path; the move comes after. The other
    // factories keep the same order.
    Error error(Case::tokenizerNotFound, "tokenizer.json not found at " + file.string());
    error.path_ = std::move(file);
    return error;
}

CtcTokenizer::Error CtcTokenizer::Error::missingFile(std::string name,
                                                     std::filesystem::path folder) {
    Error error(Case::missingFile, "Missing required file '" + name + "' in " + folder.string());
    error.name_ = std::move(name);
    error.path_ = std::move(folder);
    return error;
}

CtcTokenizer::Error CtcTokenizer::Error::initializationFailed(std::exception_ptr underlying) {
    Error error(Case::initializationFailed,
                "Failed to initialize HuggingFace tokenizer: " +
                    platform::Error::from(underlying).localizedDescription());
    error.underlying_ = std::move(underlying);
    return error;
}

CtcTokenizer::Error CtcTokenizer::Error::applicationSupportNotFound() {
    return Error(Case::applicationSupportNotFound, "Application Support directory not found");
}

CtcTokenizer CtcTokenizer::load(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / "tokenizer.json";
    // Thrown outside the try block, since the catch below would otherwise wrap it as
    // initializationFailed.
    if (!platform::files::fileExists(file)) {
        throw Error::tokenizerNotFound(file);
    }
    try {
        return CtcTokenizer(BpeTokenizer::load(folder));
    } catch (...) {
        // Keeps the original exception, whatever its type, so that callers can rethrow it from
        // underlying().
        throw Error::initializationFailed(std::current_exception());
    }
}

CtcTokenizer CtcTokenizer::load() {
    return load(getCtcModelDirectory());
}

std::filesystem::path CtcTokenizer::getCtcModelDirectory() {
    try {
        return MLModelConfigurationUtils::defaultModelsDirectory(Repo::parakeetCtc110m);
    } catch (const std::runtime_error&) {
        // The user's folders cannot be named (no home folder is known).
        throw Error::applicationSupportNotFound();
    }
}

std::vector<int> CtcTokenizer::encode(std::string_view text) const {
    // The last flag puts the boundary mark in front; it is the only difference from
    // encodeWithoutBoundary.
    return bpeTokenizer_.encode(text, false, true);
}

std::vector<int> CtcTokenizer::encodeWithoutBoundary(std::string_view text) const {
    return bpeTokenizer_.encode(text, false, false);
}

std::vector<std::vector<int>> CtcTokenizer::encodeVariants(std::string_view text) const {
    std::vector<std::vector<int>> variants{encode(text)};
    std::vector<int> withoutBoundary = encodeWithoutBoundary(text);
    // The result holds one or two encodings and is never empty, so equal encodings are not handed
    // out twice.
    if (withoutBoundary != variants.front()) {
        variants.push_back(std::move(withoutBoundary));
    }
    return variants;
}

}  // namespace sonavex
