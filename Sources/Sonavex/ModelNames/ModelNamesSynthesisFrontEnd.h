#pragma once

#include <set>
#include <string>
#include <string_view>

// File names of the grapheme-to-phoneme models that the synthesizers share. A member named
// like a base name with File appended is that base name followed by ".mlmodelc", except the
// vocabulary's, which is JSON.
namespace sonavex::ModelNames {

// The multilingual grapheme-to-phoneme model.
namespace MultilingualG2P {

inline constexpr std::string_view encoder = "MultilingualG2PEncoder";
inline constexpr std::string_view decoder = "MultilingualG2PDecoder";

inline constexpr std::string_view encoderFile = "MultilingualG2PEncoder.mlmodelc";
inline constexpr std::string_view decoderFile = "MultilingualG2PDecoder.mlmodelc";

const std::set<std::string>& requiredModels();

}  // namespace MultilingualG2P

// The English grapheme-to-phoneme model, fetched from the plain Kokoro repository.
namespace G2P {

inline constexpr std::string_view encoder = "G2PEncoder";
inline constexpr std::string_view decoder = "G2PDecoder";
inline constexpr std::string_view vocabulary = "g2p_vocab";

inline constexpr std::string_view encoderFile = "G2PEncoder.mlmodelc";
inline constexpr std::string_view decoderFile = "G2PDecoder.mlmodelc";
inline constexpr std::string_view vocabularyFile = "g2p_vocab.json";

const std::set<std::string>& requiredModels();

}  // namespace G2P

}  // namespace sonavex::ModelNames
