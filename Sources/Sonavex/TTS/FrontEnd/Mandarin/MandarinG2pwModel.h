#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinBertTokenizer.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinPolyphoneCatalog.h"

namespace sonavex {

// The g2pW polyphone model: a BERT classifier that picks, from the context of the whole text,
// one of a character's catalogued bopomofo labels.
//
// Contract: "input_ids", "attention_mask" and "token_type_ids" int32 [1, N] (the encoded text,
// N the maximum length) and "target_position" int32 [1] (the token index of the character) to
// "logits", one score per catalogue label, read in row-major order whatever its element type.
//
// An actor: calls run one at a time; its state never changes after construction, so a shared
// instance serves every copy of the front end.
class MandarinG2pwModel {
  public:
    // A prediction whose tensors do not fit the contract; `what()` is the description.
    class InferenceError : public std::runtime_error {
      public:
        enum class Case { missingOutput, shapeMismatch };

        // "g2pW model output '<name>' is missing"
        static InferenceError missingOutput(const std::string& name);
        // "g2pW shape mismatch: <detail>"
        static InferenceError shapeMismatch(const std::string& detail);

        Case errorCase() const { return case_; }

      private:
        InferenceError(Case errorCase, const std::string& description);
        Case case_;
    };

    // The three encoded arrays of one text, made once per call and fed to every prediction.
    struct EncodedInputs {
        std::shared_ptr<platform::ml::MLMultiArray> inputIds;
        std::shared_ptr<platform::ml::MLMultiArray> attentionMask;
        std::shared_ptr<platform::ml::MLMultiArray> tokenTypeIds;
    };

    MandarinG2pwModel(std::shared_ptr<platform::ml::MLModel> model, MandarinBertTokenizer tokenizer,
                      MandarinPolyphoneCatalog catalog, int maxLength);
    MandarinG2pwModel(const MandarinG2pwModel&) = delete;
    MandarinG2pwModel& operator=(const MandarinG2pwModel&) = delete;

    // The chosen label of each target position: the text is encoded once (its first
    // maxLength - 2 characters), then each target in order that lies among the encoded
    // characters and has candidates runs one prediction. The candidate with the strictly
    // greatest logit wins (the earlier on a tie, the first when none lies inside the logits);
    // a position is recorded only when the winner is a label of the catalogue. The first
    // failing prediction throws (the model runtime's error, or InferenceError); no partial
    // result is returned. No targets: no prediction.
    std::unordered_map<int, std::string> disambiguate(const std::vector<std::string>& chars,
                                                      std::span<const int> targets);

    // One prediction for the character at token `targetPosition`: the logits as floats, in
    // row-major order whatever their element type.
    std::vector<float> runOne(const EncodedInputs& inputs, std::int32_t targetPosition) const;

    // The encoded text as the model's three int32 [1, N] arrays.
    static EncodedInputs makeInputs(const MandarinBertTokenizer::Encoded& encoded);

    // An int32 array of the shape holding the values in order. Throws shapeMismatch ("expected
    // <product> elements for shape [<d0>, <d1>...], got <count>") when the counts differ.
    static std::shared_ptr<platform::ml::MLMultiArray> makeInt32Array(
        std::span<const std::int32_t> values, const platform::ml::MLShape& shape);

    const MandarinPolyphoneCatalog& catalog() const { return catalog_; }
    int maxLength() const { return maxLength_; }

  private:
    std::unordered_map<int, std::string> resolve(const std::vector<std::string>& chars,
                                                 std::span<const int> targets) const;

    platform::concurrency::ActorExecutor executor_;
    const std::shared_ptr<platform::ml::MLModel> model_;
    const MandarinBertTokenizer tokenizer_;
    const MandarinPolyphoneCatalog catalog_;
    const int maxLength_;
};

}  // namespace sonavex
