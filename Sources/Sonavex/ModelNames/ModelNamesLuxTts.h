#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

// File names of the LuxTTS synthesizer. Its text encoder and flow-matching decoder come in a
// GPU and a Neural Engine build, each in a folder named after the build; the vocoders are
// shared.
namespace sonavex::ModelNames::LuxTts {

inline constexpr std::string_view gpuVariant = "gpu";
inline constexpr std::string_view aneVariant = "ane";
inline constexpr std::string_view tokensFile = "tokens.txt";
inline constexpr std::string_view configFile = "config.json";
inline constexpr std::string_view vocoder282File = "vocoder/Vocoder282.mlmodelc";
inline constexpr std::string_view vocoder555File = "vocoder/Vocoder555.mlmodelc";

// The build named by the environment variable "SONAVEX_LUXTTS_VARIANT" ("gpu" or "ane", in
// any case, surrounding white space ignored); none when it is unset or names neither. Read
// anew on every call, so a change of the environment takes effect at once.
std::optional<std::string> variantOverride();

// The build asked for by the environment, else "gpu".
std::string defaultVariant();

std::string textEncoderFile(std::string_view variant);
std::string fmDecoderFile(std::string_view variant);

// The six files of a build. A given variant is used exactly as written; none means
// `defaultVariant()`.
std::set<std::string> requiredFiles(std::optional<std::string_view> variant);

}  // namespace sonavex::ModelNames::LuxTts
