#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// What a Parakeet transducer family tells the generic bundle loader about itself: static,
// read-only facts, in this order.
//   blankId                 int                               copied into the bundle
//   repo                    Repo                              the family's repository
//   displayName             text                              its name in logs and errors
//   loggerCategory          text                              the category of its logger
//   preprocessorFile        text                              e.g. "Preprocessor.mlmodelc"
//   encoderFile             text                              the int8 form when there are
//                                                             two, else the only one
//   decoderFile             text
//   vocabularyFile          text
//   jointFile               optional text                     none: no separate joint model
//   supportsInt8Encoder     bool                              the encoder comes in int8 and
//                                                             fp32 forms
//   fp32EncoderFile         optional text
// Texts may be anything a std::string_view is made from; the optional ones are
// std::optional<std::string_view> (or convertible to it).
template <typename Description>
concept ParakeetLanguageModelConfig = requires {
    { Description::blankId } -> std::convertible_to<int>;
    { Description::repo } -> std::convertible_to<Repo>;
    { Description::displayName } -> std::convertible_to<std::string_view>;
    { Description::loggerCategory } -> std::convertible_to<std::string_view>;
    { Description::preprocessorFile } -> std::convertible_to<std::string_view>;
    { Description::encoderFile } -> std::convertible_to<std::string_view>;
    { Description::decoderFile } -> std::convertible_to<std::string_view>;
    { Description::vocabularyFile } -> std::convertible_to<std::string_view>;
    { Description::jointFile } -> std::convertible_to<std::optional<std::string_view>>;
    { Description::supportsInt8Encoder } -> std::convertible_to<bool>;
    { Description::fp32EncoderFile } -> std::convertible_to<std::optional<std::string_view>>;
};

// The facts of a description, as values the loader's compiled code reads.
struct ParakeetLanguageModelDescription {
    int blankId = 0;
    Repo repo = Repo::parakeetV3;
    std::string displayName;
    std::string loggerCategory;
    std::string preprocessorFile;
    std::string encoderFile;
    std::string decoderFile;
    std::string vocabularyFile;
    std::optional<std::string> jointFile;
    bool supportsInt8Encoder = false;
    std::optional<std::string> fp32EncoderFile;

    template <ParakeetLanguageModelConfig Description>
    static ParakeetLanguageModelDescription of() {
        const auto text = [](std::optional<std::string_view> value) {
            return value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
        };
        return {
            static_cast<int>(Description::blankId),
            static_cast<Repo>(Description::repo),
            std::string(std::string_view(Description::displayName)),
            std::string(std::string_view(Description::loggerCategory)),
            std::string(std::string_view(Description::preprocessorFile)),
            std::string(std::string_view(Description::encoderFile)),
            std::string(std::string_view(Description::decoderFile)),
            std::string(std::string_view(Description::vocabularyFile)),
            text(Description::jointFile),
            static_cast<bool>(Description::supportsInt8Encoder),
            text(Description::fp32EncoderFile),
        };
    }
};

// A loaded Parakeet transducer bundle, whatever its family: the fields every family has. The
// models are shared references: copies share them, and they go with the last copy.
struct ParakeetLanguageModelBundle {
    // Token id to token text.
    using Vocabulary = std::map<std::int64_t, std::string>;

    std::shared_ptr<platform::ml::MLModel> preprocessor{};
    std::shared_ptr<platform::ml::MLModel> encoder{};
    std::shared_ptr<platform::ml::MLModel> decoder{};
    // None when the family has no separate joint model.
    std::shared_ptr<platform::ml::MLModel> joint{};
    // The configuration the models were loaded with.
    platform::ml::MLModelConfiguration configuration{};
    Vocabulary vocabulary{};
    int blankId = 0;

    // The download-then-load steps for any family, which ParakeetLanguageModels runs with its
    // own description.
    static ParakeetLanguageModelBundle load(
        const ParakeetLanguageModelDescription& description, const std::filesystem::path& folder,
        bool useInt8Encoder, const std::optional<platform::ml::MLModelConfiguration>& configuration,
        const DownloadProgressHandler& progressHandler);
    static std::filesystem::path download(const ParakeetLanguageModelDescription& description,
                                          const std::optional<std::filesystem::path>& to,
                                          bool useInt8Encoder, bool downloadBothEncoders,
                                          bool force,
                                          const DownloadProgressHandler& progressHandler);
    static bool modelsExist(const ParakeetLanguageModelDescription& description,
                            const std::filesystem::path& folder);
    static std::filesystem::path defaultCacheDirectory(
        const ParakeetLanguageModelDescription& description);
    // CPU and Neural Engine, low-precision GPU accumulation allowed.
    static platform::ml::MLModelConfiguration defaultConfiguration();
};

// A Parakeet transducer bundle of the family `Description` describes (preprocessor, encoder,
// decoder, an optional joint model and the token vocabulary), brought into the model cache and
// loaded the way the CTC models are: `download` makes sure the files are there and load,
// `load` loads them through the model hub, which recovers once from a damaged cache by
// fetching the family's folder again.
//
// A family whose encoder comes in two forms loads the int8 one (`encoderFile`) when asked for
// int8 and the fp32 one (`fp32EncoderFile`, or `encoderFile` when it names none) otherwise; the
// log names the form asked for ("int8" or "fp32"), or "default" for a family with one form.
//
// The vocabulary file is a JSON array of token texts (the id is the position) or a JSON object
// from decimal ids to texts (keys that are no such number are skipped; when two keys name one
// id, the text of the key that sorts first is kept). A missing file is reported as
// AsrModelsError::modelNotFound under the name "vocab.json", whatever the family calls it; one
// of another shape, or no JSON at all, as AsrModelsError::loadingFailed.
template <ParakeetLanguageModelConfig Description>
struct ParakeetLanguageModels : ParakeetLanguageModelBundle {
    ParakeetLanguageModels(std::shared_ptr<platform::ml::MLModel> preprocessor,
                           std::shared_ptr<platform::ml::MLModel> encoder,
                           std::shared_ptr<platform::ml::MLModel> decoder,
                           std::shared_ptr<platform::ml::MLModel> joint,
                           platform::ml::MLModelConfiguration configuration, Vocabulary vocabulary,
                           int blankId)
        : ParakeetLanguageModelBundle{std::move(preprocessor),
                                      std::move(encoder),
                                      std::move(decoder),
                                      std::move(joint),
                                      std::move(configuration),
                                      std::move(vocabulary),
                                      blankId} {}

    // The family's logger, made afresh: the engine's default subsystem as it stands now and
    // the description's category.
    static AppLogger logger() { return AppLogger(std::string(description().loggerCategory)); }

    // Loads the models through the model hub from the repository's folder beside `folder`
    // (downloading what is missing, with the hub's recovery) and the vocabulary from `folder`
    // itself. No configuration means defaultConfiguration(). Throws
    // AsrModelsError::loadingFailed when the hub returns without a model the family names, the
    // vocabulary's errors, and the hub's.
    static ParakeetLanguageModels load(
        const std::filesystem::path& folder, bool useInt8Encoder = true,
        const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
        const DownloadProgressHandler& progressHandler = {}) {
        return ParakeetLanguageModels(ParakeetLanguageModelBundle::load(
            description(), folder, useInt8Encoder, configuration, progressHandler));
    }

    // Makes sure the family's files are in the cache and that its models load there, and
    // returns `to` (by default defaultCacheDirectory()). Returns at once when modelsExist(to);
    // `force` first removes whatever is at `to` (a removal failure is thrown) and skips that
    // test. Both encoder forms are fetched only when asked and the family has both.
    static std::filesystem::path download(
        const std::optional<std::filesystem::path>& to = std::nullopt, bool useInt8Encoder = true,
        bool downloadBothEncoders = false, bool force = false,
        const DownloadProgressHandler& progressHandler = {}) {
        return ParakeetLanguageModelBundle::download(description(), to, useInt8Encoder,
                                                     downloadBothEncoders, force, progressHandler);
    }

    // download, neither forced nor with both encoders, then load from the folder it returned.
    static ParakeetLanguageModels downloadAndLoad(
        const std::optional<std::filesystem::path>& to = std::nullopt, bool useInt8Encoder = true,
        const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
        const DownloadProgressHandler& progressHandler = {}) {
        return load(download(to, useInt8Encoder, false, false, progressHandler), useInt8Encoder,
                    configuration, progressHandler);
    }

    // Whether the preprocessor, decoder, an encoder (either form, for a family with two), the
    // joint model when there is one and the vocabulary exist in `folder`; contents are not
    // looked at.
    static bool modelsExist(const std::filesystem::path& folder) {
        return ParakeetLanguageModelBundle::modelsExist(description(), folder);
    }

    // The repository's folder in the engine's models folder; nothing is created.
    static std::filesystem::path defaultCacheDirectory() {
        return ParakeetLanguageModelBundle::defaultCacheDirectory(description());
    }

  private:
    explicit ParakeetLanguageModels(ParakeetLanguageModelBundle bundle)
        : ParakeetLanguageModelBundle(std::move(bundle)) {}

    static const ParakeetLanguageModelDescription& description() {
        static const auto facts = ParakeetLanguageModelDescription::of<Description>();
        return facts;
    }
};

}  // namespace sonavex
