#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The fixed numbers, languages, vector-estimator choices and voices of the Supertonic-3
// synthesizer. The latent geometry here is only the default of "tts.json": the pipeline reads
// the loaded configuration.
namespace sonavex::Supertonic3Constants {

inline constexpr int sampleRate = 44100;
// Samples per frame before compression.
inline constexpr int baseChunkSize = 512;
// Base chunks per latent frame.
inline constexpr int chunkCompressFactor = 6;
// Latent channels per base chunk: a latent frame has latentDim × chunkCompressFactor channels.
inline constexpr int latentDim = 24;
// The text-to-latent style "style_ttl" is [1, ttlStyleTokens, ttlStyleDim].
inline constexpr int ttlStyleTokens = 50;
inline constexpr int ttlStyleDim = 256;
// The duration style "style_dp" is [1, dpStyleTokens, dpStyleDim].
inline constexpr int dpStyleTokens = 8;
inline constexpr int dpStyleDim = 16;
inline constexpr int textEmbDim = 256;
// Text ids per text: the models' fixed text axis.
inline constexpr int textTFixed = 128;

inline constexpr int defaultTotalSteps = 8;
inline constexpr float defaultSpeed = 1.05f;
inline constexpr float defaultSilenceDuration = 0.05f;

// Chunk lengths in characters: Korean and Japanese characters decompose into several scalars.
inline constexpr int maxChunkLengthLatin = 70;
inline constexpr int maxChunkLengthCJK = 57;

// The languages the text processor accepts, in the order the refusal lists them.
inline constexpr std::array<std::string_view, 32> availableLanguages{
    "en", "ko", "ja", "ar", "bg", "cs", "da", "de", "el", "es", "et", "fi", "fr", "hi", "hr", "hu",
    "id", "it", "lt", "lv", "nl", "pl", "pt", "ro", "ru", "sk", "sl", "sv", "tr", "uk", "vi", "na"};
inline constexpr std::array<std::string_view, 2> cjkLanguages{"ko", "ja"};

// Exact, case-sensitive membership.
bool isAvailableLanguage(std::string_view code);
bool isCJKLanguage(std::string_view code);
// The chunk length for the language: maxChunkLengthCJK for cjkLanguages, else
// maxChunkLengthLatin.
int maxChunkLength(std::string_view language);

}  // namespace sonavex::Supertonic3Constants

namespace sonavex {

// The precision of a quantized vector estimator.
enum class Supertonic3Quantization { int8, int6, int4 };

inline constexpr std::array<Supertonic3Quantization, 3> allSupertonic3Quantizations{
    Supertonic3Quantization::int8, Supertonic3Quantization::int6, Supertonic3Quantization::int4};

// "int8", "int6", "int4".
std::string_view rawValue(Supertonic3Quantization quantization);
// Exactly one of the raw values; anything else is none.
std::optional<Supertonic3Quantization> supertonic3Quantization(std::string_view rawValue);

// Which vector-estimator model runs: one quantized model for any latent length, three quantized
// models of the fixed lengths 128, 256 and 512 for the Neural Engine, or the half-precision
// model for any length.
class Supertonic3VectorEstimator {
  public:
    struct Dynamic {
        Supertonic3Quantization quantization;
        bool operator==(const Dynamic&) const = default;
    };
    struct AneBucketed {
        Supertonic3Quantization quantization;
        bool operator==(const AneBucketed&) const = default;
    };
    struct Fp16Dynamic {
        bool operator==(const Fp16Dynamic&) const = default;
    };

    static Supertonic3VectorEstimator dynamic(Supertonic3Quantization quantization) {
        return Supertonic3VectorEstimator(Dynamic{quantization});
    }
    static Supertonic3VectorEstimator aneBucketed(Supertonic3Quantization quantization) {
        return Supertonic3VectorEstimator(AneBucketed{quantization});
    }
    static Supertonic3VectorEstimator fp16Dynamic() {
        return Supertonic3VectorEstimator(Fp16Dynamic{});
    }
    // aneBucketed(int4).
    static Supertonic3VectorEstimator defaultChoice() {
        return aneBucketed(Supertonic3Quantization::int4);
    }

    bool isDynamic() const { return std::holds_alternative<Dynamic>(choice_); }
    bool isAneBucketed() const { return std::holds_alternative<AneBucketed>(choice_); }
    bool isFp16Dynamic() const { return std::holds_alternative<Fp16Dynamic>(choice_); }
    // The quantization of the dynamic and bucketed choices; none for fp16Dynamic.
    std::optional<Supertonic3Quantization> quantization() const;

    // The repository variant: "dyn-" or "ane-" followed by the quantization's raw value; none
    // for fp16Dynamic.
    std::optional<std::string> downloadVariant() const;

    bool operator==(const Supertonic3VectorEstimator&) const = default;

  private:
    explicit Supertonic3VectorEstimator(std::variant<Dynamic, AneBucketed, Fp16Dynamic> choice)
        : choice_(choice) {}

    std::variant<Dynamic, AneBucketed, Fp16Dynamic> choice_;
};

// The ten preset voices.
enum class Supertonic3Voice { f1, f2, f3, f4, f5, m1, m2, m3, m4, m5 };

inline constexpr std::array<Supertonic3Voice, 10> allSupertonic3Voices{
    Supertonic3Voice::f1, Supertonic3Voice::f2, Supertonic3Voice::f3, Supertonic3Voice::f4,
    Supertonic3Voice::f5, Supertonic3Voice::m1, Supertonic3Voice::m2, Supertonic3Voice::m3,
    Supertonic3Voice::m4, Supertonic3Voice::m5};
inline constexpr Supertonic3Voice defaultSupertonic3Voice = Supertonic3Voice::m1;

// "F1" … "F5", "M1" … "M5".
std::string_view rawValue(Supertonic3Voice voice);
// The name upper-cased, then exactly a raw value ("m1" and "M1" both give m1); else none.
std::optional<Supertonic3Voice> supertonic3Voice(std::string_view name);
// "voice_styles/" + raw value + ".json", the voice's path in the repository.
std::string fileName(Supertonic3Voice voice);

}  // namespace sonavex
