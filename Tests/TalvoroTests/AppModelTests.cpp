/*
 * Runs one whole dictation through the simulated rig and checks what it leaves behind: the field's
 * text, the history entry, the cues, the correction watch and the idle state at the end.
 */
#include "Talvoro/AppModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TalvoroTestSupport/DictationRig.h"

namespace talvorotests {
namespace {

using Capture = talvoro::AppModel::Capture;
using namespace std::chrono_literals;

TEST(AppModelDictationTest, APressSpeechAndReleaseEndInTheTextInTheField) {
    DictationRig rig;
    ASSERT_TRUE(rig.model->hasUsableModel().value());
    rig.dictate("hello world");
    // The field gets a trailing space that the history entry lacks, so the two texts are compared
    // separately.
    EXPECT_EQ(rig.fieldText(), "hello world ");
    ASSERT_EQ(rig.historyEntries().size(), 1u);
    EXPECT_EQ(rig.historyEntries().front().text, "hello world");
    EXPECT_EQ(rig.cues(), (std::vector<std::string>{"Tink", "Pop"}));
    // The watcher looks for the pasted text a moment after the paste.
    rig.advance(300ms);
    const auto watcherLog = rig.logs.messages("learn");
    EXPECT_EQ(std::count(watcherLog.begin(), watcherLog.end(), "Watching a field for corrections"),
              1);
    EXPECT_EQ(rig.model->capture().value(), Capture::idle);
}

}  // namespace
}  // namespace talvorotests
