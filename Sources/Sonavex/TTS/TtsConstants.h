#pragma once

#include <string_view>

// Constants every synthesizer shares.
namespace sonavex::TtsConstants {

// The voice offered when a caller names none.
inline constexpr std::string_view recommendedVoice = "af_heart";

}  // namespace sonavex::TtsConstants
