/*
 * Builds the file sets of the three language packs on top of one set of stage models, so a renamed
 * stage reaches every pack. Each set is built on first use and then shared by reference.
 */
#include "Sonavex/ModelNames/ModelNamesKokoro.h"

#include <initializer_list>

#include "Sonavex/ModelNames/ModelNamesSupport.h"

namespace sonavex::ModelNames::RovizeRud {

namespace {

// `auto` drops the reference and copies the stage set, so the insert leaves the shared one
// untouched. Seven stages plus the extras make nine names for English and ten for Mandarin.
std::set<std::string> stageModelsWith(std::initializer_list<std::string_view> packFiles) {
    auto names = requiredCoreMLModels();
    names.insert(packFiles.begin(), packFiles.end());
    return names;
}

}  // namespace

const std::set<std::string>& requiredCoreMLModels() {
    static const auto names =
        support::fileSet({albert, postAlbert, alignment, prosody, noise, vocoder, tail});
    return names;
}

const std::set<std::string>& requiredModels() {
    static const auto names = stageModelsWith({vocab, defaultVoiceFile});
    return names;
}

const std::set<std::string>& requiredModelsZh() {
    static const auto names = stageModelsWith({vocab, defaultVoiceFileZh, g2pwModelZh});
    return names;
}

const std::set<std::string>& requiredModelsJa() {
    static const auto names = stageModelsWith({vocab, defaultVoiceFileJa});
    return names;
}

}  // namespace sonavex::ModelNames::RovizeRud
