// The multilingual normaliser's place: its languages' codes, and that it changes no text.

#include <gtest/gtest.h>

#include <utility>

#include "Sonavex/TTS/Shared/NemoTextNormalizer.h"

// The sentence holds "911" and "3pm", which a working normaliser would spell out, so getting it
// back as given shows that the call passes text through in all seven languages.
TEST(NemoTextNormalizerTest, NamesItsLanguagesAndChangesNothing) {
    namespace nemo = sonavex::NemoTextNormalizer;
    const std::pair<const char*, nemo::Language> languages[] = {
        {"en", nemo::Language::english},  {"zh", nemo::Language::mandarin},
        {"ja", nemo::Language::japanese}, {"fr", nemo::Language::french},
        {"es", nemo::Language::spanish},  {"de", nemo::Language::german},
        {"hi", nemo::Language::hindi}};
    for (const auto& [raw, language] : languages) {
        EXPECT_EQ(nemo::languageFromRawValue(raw), language);
        EXPECT_EQ(nemo::rawValue(language), raw);
        EXPECT_EQ(nemo::normalize("Call 911 at 3pm", language), "Call 911 at 3pm");
    }
    // Codes match by exact case: "en" names English, while "EN" gives an empty optional.
    EXPECT_FALSE(nemo::languageFromRawValue("EN"));
    EXPECT_FALSE(nemo::isAvailable());
}
