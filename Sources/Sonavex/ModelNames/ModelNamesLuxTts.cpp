/*
 * Picks the build of LuxTTS and lists its files. A variant passed by the caller wins, then the
 * environment's choice, then "gpu". Nothing is cached here, because the answer may change with the
 * environment between calls.
 */
#include "Sonavex/ModelNames/ModelNamesLuxTts.h"

#include "Platform/System/Environment.h"
#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/Trimming.h"
#include "Sonavex/ModelNames/ModelNamesSupport.h"

namespace sonavex::ModelNames::LuxTts {

namespace {

constexpr const char* variantVariable = "SONAVEX_LUXTTS_VARIANT";

std::string trimmedLowercase(std::string_view text) {
    return platform::text::lowercasedASCII(platform::text::trimmingCharacters(text, " \t\n\r\v\f"));
}

}  // namespace

std::optional<std::string> variantOverride() {
    const auto value = platform::system::environmentValue(variantVariable);
    if (!value) {
        return std::nullopt;
    }
    std::string variant = trimmedLowercase(*value);
    // " ANE " has become "ane" by now and matches; "cpu" matches neither and counts as no choice.
    if (variant == gpuVariant || variant == aneVariant) {
        return variant;
    }
    return std::nullopt;
}

std::string defaultVariant() {
    return variantOverride().value_or(std::string(gpuVariant));
}

std::string textEncoderFile(std::string_view variant) {
    return std::string(variant) + "/TextEncoder.mlmodelc";
}

std::string fmDecoderFile(std::string_view variant) {
    return std::string(variant) + "/FmDecoder.mlmodelc";
}

std::set<std::string> requiredFiles(std::optional<std::string_view> variant) {
    // Only the environment's value is normalised: a caller passing "GPU" gets
    // "GPU/TextEncoder.mlmodelc", in a differently spelled folder.
    const std::string build = variant ? std::string(*variant) : defaultVariant();
    return support::fileSet({textEncoderFile(build), fmDecoderFile(build), vocoder282File,
                             vocoder555File, tokensFile, configFile});
}

}  // namespace sonavex::ModelNames::LuxTts
