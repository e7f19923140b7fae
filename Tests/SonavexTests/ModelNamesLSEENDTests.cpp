/*
 * Pins how a training set and a step size turn into model names, folder paths and download lists.
 * The raw step number supplies the duration text, which appears both as the folder and as the end
 * of the file name. The last test crosses all training sets with all steps and checks that the
 * registry, asked through any of the four repositories, returns that same full list.
 */
#include "Sonavex/ModelNames/ModelNamesLSEEND.h"

#include <gtest/gtest.h>

#include <set>

#include "Sonavex/ModelNames/ModelNames.h"

namespace {

namespace LSEEND = sonavex::ModelNames::LSEEND;
using LSEEND::StepSize;
using LSEEND::Variant;
using sonavex::allCases;

TEST(ModelNamesLSEENDTest, StepSizeAcceptsOneToFive) {
    EXPECT_EQ(LSEEND::stepSizeFromRawValue(0), std::nullopt);
    EXPECT_EQ(LSEEND::stepSizeFromRawValue(6), std::nullopt);
    EXPECT_EQ(LSEEND::stepSizeFromRawValue(-1), std::nullopt);
    EXPECT_EQ(LSEEND::stepSizeFromRawValue(3), StepSize::step300ms);
    for (const StepSize step : allCases<StepSize>()) {
        EXPECT_EQ(LSEEND::stepSizeFromRawValue(LSEEND::rawValue(step)), step);
        // The raw value counts hundreds of milliseconds, so appending "00ms" gives the text: 3
        // becomes "300ms".
        EXPECT_EQ(LSEEND::description(step), std::to_string(LSEEND::rawValue(step)) + "00ms");
    }
}

TEST(ModelNamesLSEENDTest, ModelsLiveInTheFolderOfTheirStep) {
    EXPECT_EQ(LSEEND::name(Variant::ami, StepSize::step100ms), "ls_eend_ami_100ms");
    EXPECT_EQ(LSEEND::fileName(Variant::ami, StepSize::step100ms),
              "100ms/ls_eend_ami_100ms.mlmodelc");
    // The file name uses a short form of the training set, "ch" here and "dih2" below, so it can't
    // be built from the enumerator's name.
    EXPECT_EQ(LSEEND::fileName(Variant::callhome, StepSize::step400ms),
              "400ms/ls_eend_ch_400ms.mlmodelc");
    EXPECT_EQ(LSEEND::bundle(Variant::dihard2, StepSize::step200ms),
              std::vector<std::string>{"200ms/ls_eend_dih2_200ms.mlmodelc"});
    EXPECT_EQ(LSEEND::defaultBundle(),
              std::vector<std::string>{"100ms/ls_eend_dih3_100ms.mlmodelc"});
    EXPECT_EQ(LSEEND::description(Variant::dihard3), LSEEND::name(Variant::dihard3));
}

TEST(ModelNamesLSEENDTest, RequiredModelsCoverEveryTrainingSetAtEveryStep) {
    const auto& required = LSEEND::requiredModels();
    // Four training sets times five steps give 20 files; a new case in either enumeration changes
    // this number.
    EXPECT_EQ(required.size(), 20u);
    std::set<sonavex::Repo> repos;
    for (const Variant variant : allCases<Variant>()) {
        for (const StepSize step : allCases<StepSize>()) {
            EXPECT_TRUE(required.contains(LSEEND::fileName(variant, step)));
        }
        repos.insert(LSEEND::repo(variant));
        // Each training set's entry without a variant asks for the whole family.
        EXPECT_EQ(sonavex::ModelNames::getRequiredModelNames(LSEEND::repo(variant), std::nullopt),
                  required);
    }
    // Comparing the collected set with four repositories shows that no two training sets share
    // one.
    EXPECT_EQ(repos, (std::set{sonavex::Repo::lseendAmi, sonavex::Repo::lseendCallHome,
                               sonavex::Repo::lseendDihard2, sonavex::Repo::lseendDihard3}));
}

}  // namespace
