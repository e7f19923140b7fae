/*
 * Presents a loaded model under the caller's feature names and integer widths. Binding happens
 * once, in the constructor: each side of the model's description is matched against the requested
 * names and types, giving a new description and a translation table. Each evaluation then uses the
 * tables to rename and convert the inputs, runs the wrapped model, and translates its outputs
 * back. The result is itself an MLModel, so its callers get the usual checks, made against the
 * translated description.
 */
#include "Platform/ML/MLModelBinding.h"

#include <limits>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "Platform/ML/MLModelError.h"
#include "Platform/ML/MLMultiArrayLayout.h"

namespace platform::ml {

namespace {

// One input or output under both its names; `callerDataType` is set where the caller's
// integers have the other width.
struct BoundFeature {
    std::string callerName;
    std::string modelName;
    std::optional<MLMultiArrayDataType> callerDataType;
    // Meaningful only when callerDataType is set; the default is not read otherwise.
    MLMultiArrayDataType modelDataType = MLMultiArrayDataType::int32;
};

// Equal types are not a change, so asking for the width a feature already has is refused by bind.
bool isWidthChange(MLMultiArrayDataType from, MLMultiArrayDataType to) {
    using Type = MLMultiArrayDataType;
    return (from == Type::int32 && to == Type::int64) || (from == Type::int64 && to == Type::int32);
}

// A packed copy of integer `source` with the other width. `misfit` says why a value that does
// not fit the narrower width is refused.
template <typename From, typename To, typename Misfit>
std::shared_ptr<MLMultiArray> convertedIntegers(const MLMultiArray& source,
                                                MLMultiArrayDataType targetType, Misfit misfit) {
    // The new array is packed, so its last stride is 1 and the inner loop can write at
    // targetOffset + index; the source is read through its own step because it may be padded.
    auto target = MLMultiArray::make(source.shape(), targetType);
    const auto* from = static_cast<const From*>(source.dataPointer());
    auto* to = static_cast<To*>(target->dataPointer());
    const auto rowLength = source.shape().back();
    const auto step = source.strides().back();
    forEachRow(source.shape(), source.strides(), target->strides(),
               [&](std::int64_t sourceOffset, std::int64_t targetOffset) {
                   for (std::int64_t index = 0; index < rowLength; ++index) {
                       const From value = from[sourceOffset + index * step];
                       // The range check is compiled only for narrowing. For int64 to int32, 5 is
                       // stored as it is, while 3000000000 exceeds 2147483647 and throws; int32 to
                       // int64 always fits.
                       if constexpr (sizeof(To) < sizeof(From)) {
                           if (value < std::numeric_limits<To>::min() ||
                               value > std::numeric_limits<To>::max()) {
                               throw misfit(value);
                           }
                       }
                       to[targetOffset + index] = static_cast<To>(value);
                   }
               });
    return target;
}

template <typename Misfit>
std::shared_ptr<MLMultiArray> withWidth(const MLMultiArray& source, MLMultiArrayDataType targetType,
                                        Misfit misfit) {
    // The source width is inferred from the target, so the source must hold the other integer
    // type. Both uses ensure this by converting only features that bind accepted as a width
    // change.
    if (targetType == MLMultiArrayDataType::int64) {
        return convertedIntegers<std::int32_t, std::int64_t>(source, targetType, misfit);
    }
    return convertedIntegers<std::int64_t, std::int32_t>(source, targetType, misfit);
}

class BoundModel final : public MLModelImplementation {
  public:
    // model_ must be set before bind runs, since a refused binding reads the location from it.
    BoundModel(std::shared_ptr<MLModel> model, const MLModelBinding& binding)
        : model_(std::move(model)) {
        const auto& modelDescription = model_->description();
        std::vector<MLFeatureDescription> inputs;
        std::vector<MLFeatureDescription> outputs;
        inputs_ = bind(modelDescription.inputDescriptionsByName, binding.inputNames,
                       binding.inputDataTypes, "input", inputs);
        outputs_ = bind(modelDescription.outputDescriptionsByName, binding.outputNames,
                        binding.outputDataTypes, "output", outputs);
        std::vector<MLFeatureDescription> states;
        // States keep the model's own names and types, which lets evaluate pass the caller's state
        // straight through.
        for (const auto& [name, state] : modelDescription.stateDescriptionsByName) {
            states.push_back(state);
        }
        description_ = MLModelDescription::withFeatures(std::move(inputs), std::move(outputs),
                                                        std::move(states));
        description_.creatorDefinedMetadata = modelDescription.creatorDefinedMetadata;
    }

    const MLModelDescription& description() const override { return description_; }

    // evaluateBatch is not overridden, so a batch on a bound model runs through here one input at
    // a time.
    MLFeatureDictionary evaluate(const MLFeatureProvider& input, MLState* state) const override {
        MLFeatureDictionary modelInputs;
        for (const auto& feature : inputs_) {
            auto value = input.featureValue(feature.callerName);
            if (!value) {
                // An absent input is left out rather than reported, leaving the wrapped model's
                // own checks to decide whether it was required.
                continue;
            }
            // Without a width change the value goes on as it is, sharing the caller's array; a
            // conversion allocates a new one.
            if (feature.callerDataType) {
                value = MLFeatureValue::fromMultiArray(withWidth(
                    *value->multiArrayValue(), feature.modelDataType, [&](std::int64_t misfit) {
                        // The error uses the caller's name, because the model's name may mean
                        // nothing to the caller.
                        return MLModelError::inputTypeMismatch(
                            feature.callerName, std::to_string(misfit) +
                                                    " does not fit the model's " +
                                                    std::string(toString(feature.modelDataType)));
                    }));
            }
            modelInputs.emplace(feature.modelName, std::move(*value));
        }
        const MLDictionaryFeatureProvider provider(std::move(modelInputs));
        // The wrapped model validates again under its own names and types, so a translated request
        // is checked on both sides.
        const auto results =
            state != nullptr ? model_->prediction(provider, *state) : model_->prediction(provider);
        MLFeatureDictionary outputs;
        for (const auto& feature : outputs_) {
            // Every output in the table must be present, since the optional is dereferenced
            // unchecked; the wrapped model's output check has already run.
            auto value = *results->featureValue(feature.modelName);
            if (feature.callerDataType) {
                value = MLFeatureValue::fromMultiArray(withWidth(
                    *value.multiArrayValue(), *feature.callerDataType, [&](std::int64_t misfit) {
                        return MLModelError::invalidOutput(
                            feature.callerName, std::to_string(misfit) + " does not fit " +
                                                    std::string(toString(*feature.callerDataType)));
                    }));
            }
            // Only outputs in the table are copied, so anything else the results hold is dropped.
            outputs.emplace(feature.callerName, std::move(value));
        }
        return outputs;
    }

  private:
    // The caller's view of one side of the model, checked against the binding.
    std::vector<BoundFeature> bind(const std::map<std::string, MLFeatureDescription>& features,
                                   const std::map<std::string, std::string>& names,
                                   const std::map<std::string, MLMultiArrayDataType>& dataTypes,
                                   const std::string& role,
                                   std::vector<MLFeatureDescription>& described) const {
        // The binding maps caller names to model names; turning it round gives a lookup by model
        // name and exposes two callers' names aimed at one feature.
        std::map<std::string, std::string> callerNames;  // the model's name → the caller's
        for (const auto& [callerName, modelName] : names) {
            if (!features.contains(modelName)) {
                throw refused("the model has no " + role + " '" + modelName + "'");
            }
            if (!callerNames.emplace(modelName, callerName).second) {
                throw refused("two " + role + "s are bound to '" + modelName + "'");
            }
        }
        std::vector<BoundFeature> bound;
        std::set<std::string> taken;
        for (const auto& [modelName, feature] : features) {
            const auto renamed = callerNames.find(modelName);
            // Unbound features keep their own names. With model inputs x and y, binding a to x
            // yields a and y, whereas binding y to x makes x claim the name y, and the untouched y
            // is then refused as a duplicate.
            const auto callerName = renamed == callerNames.end() ? modelName : renamed->second;
            if (!taken.insert(callerName).second) {
                throw refused("two " + role + "s would be called '" + callerName + "'");
            }
            auto callerFeature = feature;
            callerFeature.name = callerName;
            BoundFeature boundFeature{callerName, modelName, std::nullopt};
            // Types are looked up by the caller's name, after renaming, not by the model's.
            if (const auto type = dataTypes.find(callerName); type != dataTypes.end()) {
                const auto& constraint = feature.multiArrayConstraint;
                if (!constraint || !isWidthChange(constraint->dataType, type->second)) {
                    throw refused("the " + role + " '" + callerName + "' cannot be read as " +
                                  std::string(toString(type->second)));
                }
                boundFeature.callerDataType = type->second;
                boundFeature.modelDataType = constraint->dataType;
                // Changes the copy only; feature keeps the model's type, which evaluate needs for
                // the conversion.
                callerFeature.multiArrayConstraint->dataType = type->second;
            }
            bound.push_back(std::move(boundFeature));
            described.push_back(std::move(callerFeature));
        }
        // A type request that matched no feature would otherwise be ignored, hiding a misspelt
        // name.
        for (const auto& [callerName, type] : dataTypes) {
            if (!taken.contains(callerName)) {
                throw refused("the model has no " + role + " '" + callerName + "' to read as " +
                              std::string(toString(type)));
            }
        }
        return bound;
    }

    MLModelError refused(const std::string& detail) const {
        return MLModelError::modelLoadFailed(model_->location(),
                                             "cannot bind the model: " + detail);
    }

    std::shared_ptr<MLModel> model_;
    std::vector<BoundFeature> inputs_;
    std::vector<BoundFeature> outputs_;
    MLModelDescription description_;
};

}  // namespace

std::shared_ptr<MLModel> bindModel(std::shared_ptr<MLModel> model, const MLModelBinding& binding) {
    // Both are copied out first because the model pointer is moved away below.
    auto configuration = model->configuration();
    auto location = model->location();
    return std::make_shared<MLModel>(std::make_shared<BoundModel>(std::move(model), binding),
                                     std::move(configuration), std::move(location));
}

}  // namespace platform::ml
