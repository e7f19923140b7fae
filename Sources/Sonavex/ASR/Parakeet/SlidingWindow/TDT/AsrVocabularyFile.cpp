#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrVocabularyFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Text/NumberParsing.h"
#include "Sonavex/ASR/Parakeet/AsrModelsError.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"

namespace sonavex {

namespace {

using platform::json::Value;

// A decimal id: an optional sign, then digits only. Keys outside the range of token ids
// (which the models give as 32-bit integers) can name no token and are skipped like any
// other key that is no number.
std::optional<int> tokenIdFromKey(std::string_view key) {
    return platform::text::wholeNumberAllowingPlus<int>(key);
}

// Takes the pieces as the parser meets them, without building the document first: the file is
// an array of pieces indexed from 0, or an object from id texts to pieces, and an object's ids
// are read from its keys one after another, so no key is ever looked up (a vocabulary holds a
// hundred thousand and more). Any other shape is noted, and the rest of the file still parsed,
// so that a file that is no JSON at all is told from one of the wrong shape.
class VocabularyReader {
  public:
    using Number = Value::number_integer_t;
    using UnsignedNumber = Value::number_unsigned_t;
    using FloatNumber = Value::number_float_t;

    // The pieces, or none when the file had another shape.
    std::optional<TokenVocabulary> pieces() && {
        return shape_ == Shape::other ? std::nullopt : std::optional(std::move(vocabulary_));
    }

    bool null() { return otherValue(); }
    bool boolean(bool) { return otherValue(); }
    bool number_integer(Number) { return otherValue(); }
    bool number_unsigned(UnsignedNumber) { return otherValue(); }
    bool number_float(FloatNumber, const std::string&) { return otherValue(); }
    bool binary(Value::binary_t&) { return otherValue(); }

    bool string(std::string& piece) {
        if (depth_ != 1 || shape_ == Shape::other) {
            return otherValue();
        }
        if (shape_ == Shape::array) {
            vocabulary_.emplace(nextId_++, std::move(piece));
        } else if (keyId_) {
            // A later key naming the same id replaces what an earlier one gave it.
            vocabulary_.insert_or_assign(*keyId_, std::move(piece));
        }
        return true;
    }

    bool start_array(std::size_t) { return open(Shape::array); }
    bool start_object(std::size_t) { return open(Shape::object); }
    bool end_array() { return close(); }
    bool end_object() { return close(); }

    bool key(std::string& key) {
        keyId_ = depth_ == 1 ? tokenIdFromKey(key) : std::nullopt;
        return true;
    }

    [[noreturn]] bool parse_error(std::size_t, const std::string&,
                                  const platform::json::Error& error) {
        throw error;
    }

  private:
    enum class Shape { none, array, object, other };

    // A value that is not a piece: the file has another shape.
    bool otherValue() {
        shape_ = Shape::other;
        return true;
    }

    bool open(Shape shape) {
        if (depth_++ == 0) {
            shape_ = shape;
        } else {
            shape_ = Shape::other;
        }
        return true;
    }

    bool close() {
        --depth_;
        return true;
    }

    Shape shape_ = Shape::none;
    std::int64_t depth_ = 0;
    int nextId_ = 0;
    std::optional<int> keyId_;
    TokenVocabulary vocabulary_;
};

}  // namespace

TokenVocabulary readAsrVocabulary(const std::filesystem::path& file) {
    const AppLogger& logger = AsrModels::logger();
    std::error_code ignored;
    if (!std::filesystem::exists(file, ignored)) {
        logger.warning("Vocabulary file not found at " + file.string() +
                       ". Please ensure the vocab file is downloaded with the models.");
        throw AsrModelsError::modelNotFound(file.filename().string(), file);
    }
    std::optional<TokenVocabulary> vocabulary;
    try {
        VocabularyReader reader;
        Value::sax_parse(platform::files::readContents(file), &reader);
        vocabulary = std::move(reader).pieces();
    } catch (const std::exception& error) {
        logger.error("Failed to load or parse vocabulary file at " + file.string() + ": " +
                     error.what());
        throw AsrModelsError::loadingFailed("Vocabulary parsing failed");
    }
    if (!vocabulary) {
        throw AsrModelsError::loadingFailed("Vocabulary file has unexpected format");
    }
    logger.info("Loaded vocabulary with " + std::to_string(vocabulary->size()) + " tokens from " +
                file.string());
    return *std::move(vocabulary);
}

}  // namespace sonavex
