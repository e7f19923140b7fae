#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/Coding/JSONValue.h"

namespace sonavex {

// One term that vocabulary boosting listens for: the text written into transcripts, other
// forms that stand for it, and its token ids. An immutable value: a changed term is a new one,
// so the lower-cased text made from `text` always agrees with it.
class CustomVocabularyTerm {
  public:
    // A term with empty text and nothing else.
    CustomVocabularyTerm() = default;
    // Stores the values as given, except that a present `minSimilarity` is limited to 0 to 1
    // (not-a-number becomes 0).
    explicit CustomVocabularyTerm(std::string text, std::optional<float> weight = std::nullopt,
                                  std::optional<std::vector<std::string>> aliases = std::nullopt,
                                  std::optional<std::vector<int>> tokenIds = std::nullopt,
                                  std::optional<std::vector<int>> ctcTokenIds = std::nullopt,
                                  std::optional<float> minSimilarity = std::nullopt);

    // The term as it is written into a transcript.
    const std::string& text() const { return text_; }
    // A relative weight carried with the term, never limited.
    std::optional<float> weight() const { return weight_; }
    // Other forms that stand for the term (what it sounds like); a match on one is written as
    // `text`.
    const std::optional<std::vector<std::string>>& aliases() const { return aliases_; }
    // Ids in a recognizer's own vocabulary, carried for callers.
    const std::optional<std::vector<int>>& tokenIds() const { return tokenIds_; }
    // Ids in the CTC spotter model's vocabulary, word-boundary prefix included.
    const std::optional<std::vector<int>>& ctcTokenIds() const { return ctcTokenIds_; }
    // The ids the term is spotted and rescored by: its CTC ids when it has a list of them, even
    // an empty one (an empty list is a choice, not an absence), else its recognizer ids.
    const std::optional<std::vector<int>>& spottingTokenIds() const {
        return ctcTokenIds_ ? ctcTokenIds_ : tokenIds_;
    }
    // The term's own similarity threshold, within 0 to 1.
    std::optional<float> minSimilarity() const { return minSimilarity_; }
    // `text` lower-cased by the Unicode mapping, whatever the locale.
    const std::string& textLowercased() const { return textLowercased_; }

    bool operator==(const CustomVocabularyTerm&) const = default;

  private:
    std::string text_{};
    std::optional<float> weight_{};
    std::optional<std::vector<std::string>> aliases_{};
    std::optional<std::vector<int>> tokenIds_{};
    std::optional<std::vector<int>> ctcTokenIds_{};
    std::optional<float> minSimilarity_{};
    std::string textLowercased_{};
};

// A JSON object with the keys "text" (required), "weight", "aliases", "tokenIds",
// "ctcTokenIds" and "minSimilarity", written in that order and only when present;
// "textLowercased" is never written. Reading takes a missing or null key as absent, ignores
// keys it does not know and fails (platform::json::Error) when a key holds a value of the
// wrong kind or a number the field cannot hold; a read `minSimilarity` is limited as the
// constructor limits it.
void to_json(platform::json::OrderedValue& json, const CustomVocabularyTerm& term);
void from_json(const platform::json::Value& json, CustomVocabularyTerm& term);

}  // namespace sonavex
