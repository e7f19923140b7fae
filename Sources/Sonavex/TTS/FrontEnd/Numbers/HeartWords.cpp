#include "Sonavex/TTS/FrontEnd/Numbers/HeartWords.h"

#include <array>

namespace sonavex::Numbers {

namespace heart_words {
namespace {

// Chinese, simplified and traditional alike (their plurals start so: 你们, 你們), then Japanese.
constexpr auto pronouns = std::to_array<std::string_view>(
    {"我", "你", "您", "他", "她", "它", "咱", "大家", "私", "僕", "俺", "君", "彼", "貴方"});

}  // namespace
}  // namespace heart_words

const std::span<const std::string_view> pronounsAfterHeart = heart_words::pronouns;

}  // namespace sonavex::Numbers
