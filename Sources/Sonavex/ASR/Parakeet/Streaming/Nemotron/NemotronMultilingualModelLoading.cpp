/*
 * Loads the encoder and the decode models a variant folder offers, and logs which path they give.
 * Each model goes through the bundle locator, so a first load may compile packages, and some take
 * their compute units from an environment variable. The encoder is mandatory and the rest are
 * optional, with the fused networks tried in order of preference. The batched joint comes last and
 * sets the window width for speculative blank checks. Whether the result can decode at all is
 * answered by hasDecodePath, not here.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualModelLoading.h"

#include <memory>

#include "Platform/Files/FileManager.h"
#include "Platform/System/Environment.h"
#include "Platform/Text/CaseMapping.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronComputeUnitOverride.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronModelBundleLocator.h"

namespace sonavex {

namespace {

namespace fs = std::filesystem;
using platform::ml::MLModel;
using platform::ml::MLModelConfiguration;

constexpr const char* speculativeSwitch = "SONAVEX_ENABLE_SMART_SPECULATIVE";

// Located first (which may compile it), then loaded with the units `unitsVariable` chooses over
// `base`, or with `base` itself without a variable.
std::shared_ptr<MLModel> loadModel(const fs::path& folder, const std::string& stem,
                                   const char* unitsVariable, const MLModelConfiguration& base,
                                   const AppLogger& logger) {
    // Throws when neither form of the model is in the folder, which makes any model loaded
    // directly through here mandatory.
    const fs::path bundle =
        locateModelBundle(folder, stem + ".mlmodelc", stem + ".mlpackage", logger);
    return MLModel::load(bundle,
                         unitsVariable ? computeUnitOverride(unitsVariable, base, logger) : base);
}

// The model when its compiled bundle or its package is in the folder; none otherwise.
std::shared_ptr<MLModel> loadIfPresent(const fs::path& folder, const std::string& stem,
                                       const char* unitsVariable, const MLModelConfiguration& base,
                                       const AppLogger& logger) {
    // Absence has to be settled before loadModel, whose locator would throw. A model that is
    // present but fails to compile or load still throws, so an optional file that is broken is not
    // treated as missing.
    if (!platform::files::fileExists(folder / (stem + ".mlmodelc")) &&
        !platform::files::fileExists(folder / (stem + ".mlpackage"))) {
        return nullptr;
    }
    return loadModel(folder, stem, unitsVariable, base, logger);
}

// Only logs; the models are left as they are. The switch is looked at first, so an explicit "off"
// is reported even when the assets are missing too.
void reportSpeculativeDecoding(const NemotronMultilingualDecodeModels& models,
                               const AppLogger& logger) {
    const auto value = platform::system::environmentValue(speculativeSwitch);
    // The check is true only when a value is set, so dereferencing it below is valid.
    if (speculativeDecodingSwitchedOff(value)) {
        logger.info(std::string("Smart-spec: explicitly disabled via ") + speculativeSwitch + "=" +
                    *value);
        return;
    }
    if (!models.jointNoEncProjBatched) {
        const std::string message =
            "Smart-spec: assets missing (joint_noencproj_batched.mlpackage); falling back to "
            "legacy inner loop";
        // Someone who set the switch expected the assets.
        if (value) {
            logger.warning(message);
        } else {
            logger.info(message);
        }
        return;
    }
    logger.info("Smart-spec: enabled (default-on; assets present; K=" +
                std::to_string(models.jointNoEncProjBatchedK) + ")");
}

}  // namespace

NemotronMultilingualDecodeModels loadMultilingualDecodeModels(const fs::path& folder,
                                                              const MLModelConfiguration& base,
                                                              const AppLogger& logger) {
    NemotronMultilingualDecodeModels models;
    // Loaded first and without a presence test, so a folder lacking an encoder fails before time
    // goes into the other models.
    models.encoder = loadModel(folder, "encoder", "SONAVEX_ENCODER_CU", base, logger);
    // An encoder that declares named states keeps its cache in them, which is how the stateful
    // kind is recognised.
    if (!models.encoder->description().stateDescriptionsByName.empty()) {
        logger.info("Loaded stateful encoder (MLState cache) \u2014 using ANE-resident cache path");
    }
    // The bare networks are loaded whenever present, even if a fused one is found below.
    models.decoder = loadIfPresent(folder, "decoder", "SONAVEX_DECODER_CU", base, logger);
    models.joint = loadIfPresent(folder, "joint", "SONAVEX_JOINT_CU", base, logger);
    // The preferred fused network, as it answers the token directly. When it is found, the other
    // two fused slots stay null, even if the folder holds their files.
    models.decoderJointArgmax =
        loadIfPresent(folder, "decoder_joint_argmax", "SONAVEX_DECODERJOINT_CU", base, logger);
    if (models.decoderJointArgmax) {
        logger.info("Loaded decoder_joint_argmax \u2014 using triple-fusion inner-loop path");
    } else {
        // A null variable name means no unit override: this model loads with the caller's
        // configuration unchanged.
        models.decoderJointNoEncProj =
            loadIfPresent(folder, "decoder_joint_noencproj", nullptr, base, logger);
        if (models.decoderJointNoEncProj) {
            logger.info("Loaded decoder_joint_noencproj \u2014 using B3+B1 inner-loop path");
        }
    }
    if (!models.decoderJointArgmax && !models.decoderJointNoEncProj) {
        models.decoderJoint = loadIfPresent(folder, "decoder_joint", nullptr, base, logger);
        if (models.decoderJoint) {
            logger.info("Loaded decoder_joint \u2014 using merged inner-loop path");
        }
    }
    models.jointNoEncProjBatched =
        loadIfPresent(folder, "joint_noencproj_batched", "SONAVEX_JOINT_BATCHED_CU", base, logger);
    if (models.jointNoEncProjBatched) {
        logger.info("Loaded joint_noencproj_batched \u2014 smart speculative-blank path available");
        // The window width is read from the model itself. If its description does not give one,
        // the struct's default of 8 stays.
        if (const auto width = batchedJointWidth(*models.jointNoEncProjBatched)) {
            models.jointNoEncProjBatchedK = *width;
            logger.info("Smart-spec K = " + std::to_string(*width) +
                        " (from joint_noencproj_batched encoder_proj input shape)");
        }
    }
    // Called after the width is settled, so the K it logs is the one the models carry.
    reportSpeculativeDecoding(models, logger);
    return models;
}

std::optional<std::int64_t> batchedJointWidth(const MLModel& batchedJoint) {
    const auto& inputs = batchedJoint.description().inputDescriptionsByName;
    const auto input = inputs.find("encoder_proj");
    // An input that is missing, or that has no array constraint, tells nothing about the width.
    if (input == inputs.end() || !input->second.multiArrayConstraint) {
        return std::nullopt;
    }
    const auto& shape = input->second.multiArrayConstraint->shape;
    // The width is the second dimension: a shape of [1, 4, 640] gives 4. The size test must come
    // first so that shape[1] exists, and a dimension below 1 is refused because K must be at least
    // 1.
    if (shape.size() < 2 || shape[1] < 1) {
        return std::nullopt;
    }
    return shape[1];
}

// An unset variable leaves speculation on. Only these three spellings switch it off, in any letter
// case: "No" becomes "no" and matches, while "1" does not.
bool speculativeDecodingSwitchedOff(const std::optional<std::string>& value) {
    if (!value) {
        return false;
    }
    const std::string lowered = platform::text::lowercased(*value);
    return lowered == "0" || lowered == "false" || lowered == "no";
}

}  // namespace sonavex
