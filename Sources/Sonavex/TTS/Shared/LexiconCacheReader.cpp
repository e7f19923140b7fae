#include "Sonavex/TTS/Shared/LexiconCacheReader.h"

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Coding/JSON.h"

namespace sonavex {

namespace {

using platform::json::Value;

// Takes the tables as the parser meets them. Depth 1 is inside the top-level object, 2 inside a
// table, 3 inside a pronunciation. The first value of another shape is noted and the rest of
// the text still parsed, so that text that is no JSON at all is told from JSON of the wrong
// shape.
class LexiconReader {
  public:
    using Number = Value::number_integer_t;
    using UnsignedNumber = Value::number_unsigned_t;
    using FloatNumber = Value::number_float_t;

    explicit LexiconReader(const PhonemeTokenSet& allowedTokens) : allowedTokens_(allowedTokens) {}

    LexiconCacheTables tables() && {
        if (problem_) {
            throw LexiconCacheShapeError(*problem_);
        }
        for (const auto& [name, seen] :
             {std::pair{"lower", seenLower_}, std::pair{"caseSensitive", seenCaseSensitive_}}) {
            if (!seen) {
                throw LexiconCacheShapeError(std::string("the member \"") + name + "\" is missing");
            }
        }
        return std::move(tables_);
    }

    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(Number) { return scalar(); }
    bool number_unsigned(UnsignedNumber) { return scalar(); }
    bool number_float(FloatNumber, const std::string&) { return scalar(); }
    bool binary(Value::binary_t&) { return scalar(); }

    bool string(std::string& token) {
        if (skipping()) {
            return true;
        }
        if (depth_ != 3) {
            return scalar();
        }
        if (allowedTokens_.contains(token)) {
            pronunciation_->push_back(std::move(token));
        }
        return true;
    }

    bool start_object(std::size_t) {
        if (!skipping() && !startsSkippedValue()) {
            if (depth_ == 1) {
                table_->clear();
            } else if (depth_ != 0) {
                wrongShape();
            }
        }
        return open();
    }

    bool start_array(std::size_t) {
        if (!skipping() && !startsSkippedValue()) {
            if (depth_ == 2) {
                pronunciation_ = &(*table_)[std::move(word_)];
                pronunciation_->clear();
            } else {
                wrongShape();
            }
        }
        return open();
    }

    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& key) {
        if (skipping()) {
            return true;
        }
        if (depth_ == 1) {
            table_ = nullptr;
            if (key == "lower") {
                table_ = &tables_.lower;
                seenLower_ = true;
            } else if (key == "caseSensitive") {
                table_ = &tables_.caseSensitive;
                seenCaseSensitive_ = true;
            } else {
                // Another member: its value is passed over whatever its shape.
                skipsNextValue_ = true;
            }
        } else if (depth_ == 2) {
            word_ = std::move(key);
        }
        return true;
    }

    [[noreturn]] bool parse_error(std::size_t, const std::string&,
                                  const platform::json::Error& error) {
        throw error;
    }

  private:
    // Inside a value that does not matter: another member's, or anything after a problem.
    bool skipping() const { return problem_.has_value() || skipsUntilDepth_.has_value(); }

    // Whether a container starts as another member's value, to be passed over to its end.
    bool startsSkippedValue() {
        if (!skipsNextValue_) {
            return false;
        }
        skipsNextValue_ = false;
        skipsUntilDepth_ = depth_;
        return true;
    }

    // A value that is neither a table, a pronunciation nor a token where one belongs, unless it
    // is another member's.
    bool scalar() {
        if (skipping()) {
            return true;
        }
        if (skipsNextValue_) {
            skipsNextValue_ = false;
            return true;
        }
        return wrongShape();
    }

    bool wrongShape() {
        if (depth_ == 0) {
            problem_ = "the top level is not an object";
        } else if (depth_ == 3) {
            problem_ = "a pronunciation holds a value that is not a string";
        } else if (depth_ == 2) {
            problem_ = "a word's pronunciation is not an array";
        } else {
            problem_ = std::string("\"") + (table_ == &tables_.lower ? "lower" : "caseSensitive") +
                       "\" is not an object";
        }
        return true;
    }

    bool open() {
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        if (skipsUntilDepth_ && depth_ == *skipsUntilDepth_) {
            skipsUntilDepth_.reset();
        }
        return true;
    }

    const PhonemeTokenSet& allowedTokens_;
    LexiconCacheTables tables_;
    PronunciationLexicon* table_ = nullptr;
    std::vector<std::string>* pronunciation_ = nullptr;
    std::string word_;
    bool seenLower_ = false;
    bool seenCaseSensitive_ = false;
    std::int64_t depth_ = 0;
    bool skipsNextValue_ = false;
    std::optional<std::int64_t> skipsUntilDepth_;
    std::optional<std::string> problem_;
};

}  // namespace

LexiconCacheTables readLexiconCache(std::string_view json, const PhonemeTokenSet& allowedTokens) {
    LexiconReader reader(allowedTokens);
    Value::sax_parse(json, &reader);
    return std::move(reader).tables();
}

}  // namespace sonavex
