/*
 * Supplies the voice name list of each variant. Each list is a static local built on the first
 * call, which C++ makes safe across threads, and callers share it through a const reference that
 * stays valid while the program runs. The Mandarin names are mostly generated from two number
 * tables, and the other lists are written out.
 */
#include "Sonavex/TTS/RovizeRud/RovizeRudConstants.h"

#include <array>
#include <cstdio>

namespace sonavex::RovizeRudConstants {
namespace {

// The numbered Mandarin voices, by prefix.
constexpr std::array<int, 55> mandarinFemaleNumbers{
    1,  2,  3,  4,  5,  6,  7,  8,  17, 18, 19, 21, 22, 23, 24, 26, 27, 28, 32,
    36, 38, 39, 40, 42, 43, 44, 46, 47, 48, 49, 51, 59, 60, 67, 70, 71, 72, 73,
    74, 75, 76, 77, 78, 79, 83, 84, 85, 86, 87, 88, 90, 92, 93, 94, 99};
constexpr std::array<int, 45> mandarinMaleNumbers{
    9,  10, 11, 12, 13, 14, 15, 16, 20, 25, 29, 30, 31, 33, 34, 35, 37, 41, 45, 50, 52, 53, 54,
    55, 56, 57, 58, 61, 62, 63, 64, 65, 66, 68, 69, 80, 81, 82, 89, 91, 95, 96, 97, 98, 100};

template <std::size_t count>
void appendNumbered(std::vector<std::string>& voices, const char* prefix,
                    const std::array<int, count>& numbers) {
    for (const int number : numbers) {
        // Numbers are padded to three digits, so 1 becomes "zf_001", the form defaultVoiceMandarin
        // uses. The longest name made here, "zf_100", needs seven bytes with its terminator.
        char name[16];
        std::snprintf(name, sizeof name, "%s_%03d", prefix, number);
        voices.emplace_back(name);
    }
}

}  // namespace

const std::vector<std::string>& englishVoices() {
    // Holds voices of several language prefixes, including every name in the Japanese, Spanish and
    // French lists below. Its zf and zm names are separate from the numbered ones in
    // mandarinVoices.
    static const std::vector<std::string> voices{
        "af_alloy",    "af_aoede",  "af_bella",   "af_heart",      "af_jessica",  "af_kore",
        "af_nicole",   "af_nova",   "af_river",   "af_sarah",      "af_sky",      "am_adam",
        "am_echo",     "am_eric",   "am_fenrir",  "am_liam",       "am_michael",  "am_onyx",
        "am_puck",     "am_santa",  "bf_alice",   "bf_emma",       "bf_isabella", "bf_lily",
        "bm_daniel",   "bm_fable",  "bm_george",  "bm_lewis",      "ef_dora",     "em_alex",
        "em_santa",    "ff_siwis",  "hf_alpha",   "hf_beta",       "hm_omega",    "hm_psi",
        "if_sara",     "im_nicola", "jf_alpha",   "jf_gongitsune", "jf_nezumi",   "jf_tebukuro",
        "jm_kumo",     "pf_dora",   "pm_alex",    "pm_santa",      "zf_xiaobei",  "zf_xiaoni",
        "zf_xiaoxiao", "zf_xiaoyi", "zm_yunjian", "zm_yunxi",      "zm_yunxia",   "zm_yunyang"};
    return voices;
}

const std::vector<std::string>& mandarinVoices() {
    // Filled inside a lambda so the finished list can be const. The order is the three named
    // voices, then the 55 zf names, then the 45 zm names, 103 in all.
    static const std::vector<std::string> voices = [] {
        std::vector<std::string> names{"af_maple", "af_sol", "bf_vale"};
        appendNumbered(names, "zf", mandarinFemaleNumbers);
        appendNumbered(names, "zm", mandarinMaleNumbers);
        return names;
    }();
    return voices;
}

const std::vector<std::string>& japaneseVoices() {
    // Includes defaultVoiceJapanese, as the Spanish and French lists include their defaults; a
    // renamed voice has to change in both places.
    static const std::vector<std::string> voices{"jf_alpha", "jf_gongitsune", "jf_nezumi",
                                                 "jf_tebukuro", "jm_kumo"};
    return voices;
}

const std::vector<std::string>& spanishVoices() {
    static const std::vector<std::string> voices{"ef_dora", "em_alex", "em_santa"};
    return voices;
}

const std::vector<std::string>& frenchVoices() {
    static const std::vector<std::string> voices{"ff_siwis"};
    return voices;
}

}  // namespace sonavex::RovizeRudConstants
